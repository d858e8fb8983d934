// Limits and program-state placement of the Linux target.
#pragma once

#include <stdint.h>

namespace platform_target {
// Linux paths are cut nowhere short of what the kernel takes: a cut path
// would name a different file. A name longer than the kernel's limit fails to
// open (DOS code 3) rather than being shortened.
constexpr uint16_t kProgramPathLimit = 4096;
constexpr uint16_t kDirectoryLimit = 4096;
constexpr uint16_t kFileNameLimit = 4200;
constexpr char kPathSeparators[] = "/";
}  // namespace platform_target

// Every program variable of the show lives in one section, which the
// platform start-up zeroes, as the DOS start-up clears the data area.
#define WERB_STATE __attribute__((section("werb_state")))
