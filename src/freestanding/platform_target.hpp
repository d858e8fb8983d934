// Text limits of a DOS-style platform, for the freestanding compile check.
#pragma once

#include <stdint.h>

namespace platform_target {
constexpr uint16_t kProgramPathLimit = 255;
constexpr uint16_t kDirectoryLimit = 67;
constexpr uint16_t kFileNameLimit = 79;
constexpr char kPathSeparators[] = "\\:";
}  // namespace platform_target

#define WERB_STATE
