// Room left for allocations under the process's own limits (ulimit -v,
// ulimit -d), for the libraries that end the program when an allocation
// fails instead of reporting it: asked before they are given an image.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

namespace image {

// Whether `bytes` more can be allocated within RLIMIT_AS and RLIMIT_DATA,
// as far as the process's present size tells. True where there is no
// limit, or the size cannot be read.
inline bool RoomFor(uint64_t bytes) {
  rlimit as{}, data{};
  const bool as_limited = getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY;
  const bool data_limited = getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY;
  if (!as_limited && !data_limited) return true;
  FILE* f = fopen("/proc/self/statm", "re");
  if (f == nullptr) return true;
  unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data_pages = 0;
  const int got = fscanf(f, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib,
                         &data_pages);
  fclose(f);
  if (got != 6) return true;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const auto fits = [&](uint64_t limit, uint64_t used) {
    return used <= limit && bytes <= limit - used;
  };
  if (as_limited && !fits(as.rlim_cur, size * page)) return false;
  if (data_limited && !fits(data.rlim_cur, data_pages * page)) return false;
  return true;
}

}  // namespace image
