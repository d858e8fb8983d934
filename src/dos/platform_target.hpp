// Limits and program-state placement of the DOS target: the DOS text limits
// (a 255-character program path, 67-character directories, 79-character file
// names, "\" and ":" as separators), and program variables in .bss, which the
// start-up code clears before anything else runs.
#pragma once

#include <stdint.h>

namespace platform_target {
constexpr uint16_t kProgramPathLimit = 255;
constexpr uint16_t kDirectoryLimit = 67;
constexpr uint16_t kFileNameLimit = 79;
constexpr char kPathSeparators[] = "\\:";
}  // namespace platform_target

#define WERB_STATE
