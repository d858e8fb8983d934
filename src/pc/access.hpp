// One access of the show's code to the modelled PC, as the access log sees
// it, and what sees every access (tests and tracing).
#pragma once

#include <stdint.h>

namespace pc {

enum class AccessKind : uint8_t {
  kOut8,
  kOut16,
  kIn8,
  kRead8,
  kWrite8,
  kRead16,
  kWrite16,
  kVideoBios,
  kKeyboardBios,
};

struct Access {
  AccessKind kind;
  uint16_t where;   // port, or segment for memory accesses; 10h or 16h for BIOS calls
  uint16_t offset;  // memory offset; BX for BIOS calls
  uint16_t value;   // value written or read; AX as passed for BIOS calls
};

class AccessObserver {
 public:
  virtual ~AccessObserver() = default;
  virtual void Observe(const Access& access) = 0;
};

}  // namespace pc
