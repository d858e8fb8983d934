// The recording bus of the tests: every access of the show's code to the
// modelled PC, with the Graphics Controller registers as they stood right
// after it. Attaches itself to pc::gMachine for its lifetime.
#pragma once

#include <stdint.h>

#include <ostream>
#include <vector>

#include "machine.hpp"

namespace werbtest {

struct LoggedAccess {
  pc::Access access;
  uint8_t set_reset;
  uint8_t enable_set_reset;
  uint8_t bit_mask;
};

class AccessLog : public pc::AccessObserver {
 public:
  AccessLog() { pc::gMachine.SetObserver(this); }
  ~AccessLog() override { pc::gMachine.SetObserver(nullptr); }
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  void Observe(const pc::Access& access) override {
    entries.push_back(LoggedAccess{access, pc::gMachine.SetReset(), pc::gMachine.EnableSetReset(),
                                   pc::gMachine.BitMask()});
  }
  void Clear() { entries.clear(); }

  // The accesses alone, for comparing with a literal sequence.
  std::vector<pc::Access> Accesses() const {
    std::vector<pc::Access> out;
    for (const LoggedAccess& e : entries) out.push_back(e.access);
    return out;
  }
  // Accesses of one kind to display memory (segment A000h).
  std::vector<LoggedAccess> VideoMemory(pc::AccessKind kind) const {
    std::vector<LoggedAccess> out;
    for (const LoggedAccess& e : entries) {
      if (e.access.kind == kind && e.access.where == pc::kVideoSegment) out.push_back(e);
    }
    return out;
  }

  std::vector<LoggedAccess> entries;
};

}  // namespace werbtest

namespace pc {
// Readable failures: "Out16 3CEh 0 1F08h".
inline void PrintTo(const Access& a, std::ostream* os) {
  static const char* const kNames[] = {"Out8",   "Out16",   "In8",       "Read8",       "Write8",
                                       "Read16", "Write16", "VideoBios", "KeyboardBios"};
  *os << kNames[static_cast<int>(a.kind)] << ' ' << std::hex << std::uppercase << a.where << "h "
      << a.offset << "h " << a.value << 'h';
}
inline bool operator==(const Access& a, const Access& b) {
  return a.kind == b.kind && a.where == b.where && a.offset == b.offset && a.value == b.value;
}
}  // namespace pc
