// The freestanding compile check of the show's code builds against the DOS
// target's limits and program-state placement.
#pragma once

#include "../dos/platform_target.hpp"
