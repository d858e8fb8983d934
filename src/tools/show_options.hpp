// The command line of werbpic show, which werbpic reads and its window
// program werbpic-show reads again.
#pragma once

#include <vector>

#include "options.hpp"

namespace tools {

// Its options: those of the show itself and those of how images become
// pictures (picture_options.hpp).
const std::vector<OptionSpec>& ShowOptionSpecs();

}  // namespace tools
