// Limits and program-state placement of the Linux target.
#pragma once

#include <stdint.h>

namespace platform_target {
// Linux paths are not cut where a cut could name a different file. The
// program's path and its directory hold PATH_MAX (4096) plus one more name
// (255) and a separator: a longer path has a directory of more than 4096
// characters, and so has the part of it that these texts keep, so a picture
// name built from either is too long to open and fails with DOS code 3
// rather than naming some other, shorter directory.
constexpr uint16_t kProgramPathLimit = 4352;
constexpr uint16_t kDirectoryLimit = 4352;
constexpr uint16_t kFileNameLimit = 4400;
constexpr char kPathSeparators[] = "/";
}  // namespace platform_target

// Every program variable of the show lives in one section, which the
// platform start-up zeroes, as the DOS start-up clears the data area.
#define WERB_STATE __attribute__((section("werb_state")))
