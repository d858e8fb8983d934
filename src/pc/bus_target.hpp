// The Linux bus: every access goes to the modelled PC.
#pragma once

#include "machine.hpp"
#include "quick_draw.hpp"

namespace bus {

inline void Out8(uint16_t port, uint8_t value) {
  pc::gMachine.Out8(port, value);
}
inline void Out16(uint16_t port, uint16_t value) {
  pc::gMachine.Out16(port, value);
}
inline uint8_t In8(uint16_t port) {
  return pc::gMachine.In8(port);
}
inline uint8_t Read8(uint16_t segment, uint16_t offset) {
  return pc::gMachine.Read8(segment, offset);
}
inline void Write8(uint16_t segment, uint16_t offset, uint8_t value) {
  pc::gMachine.Write8(segment, offset, value);
}
inline uint16_t Read16(uint16_t segment, uint16_t offset) {
  return pc::gMachine.Read16(segment, offset);
}
inline void Write16(uint16_t segment, uint16_t offset, uint16_t value) {
  pc::gMachine.Write16(segment, offset, value);
}
inline void WriteRun8(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value) {
  for (uint16_t i = 0; i < count; ++i) {
    pc::gMachine.Write8(segment, static_cast<uint16_t>(offset + i), value);
  }
}
inline void VideoBios(Registers& r) {
  pc::gMachine.VideoBios(r.ax, r.bx, r.cx, r.dx);
}
inline void KeyboardBios(Registers& r) {
  pc::gMachine.KeyboardBios(r.ax, r.bx, r.cx, r.dx);
}

// The accesses without the bookkeeping at their ends: for a stretch that
// begins with nothing to attend to (Machine::Attending), in which no access
// can give the machine anything to attend to.
struct Unattended {
  static void Out16(uint16_t port, uint16_t value) {
    pc::gMachine.Out16<pc::Bookkeeping::kNone>(port, value);
  }
  static uint8_t Read8(uint16_t segment, uint16_t offset) {
    return pc::gMachine.Read8<pc::Bookkeeping::kNone>(segment, offset);
  }
  static void Write8(uint16_t segment, uint16_t offset, uint8_t value) {
    pc::gMachine.Write8<pc::Bookkeeping::kNone>(segment, offset, value);
  }
  static void WriteRun8(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value) {
    pc::gMachine.WriteRun8Unattended(segment, offset, count, value);
  }
};

// Out of line, so that the unattended stretch has its caller to itself.
template <typename Body>
[[gnu::noinline, gnu::cold]] void RunAttended(Body& body) {
  body(Direct{});
}

// Port 3CEh and display memory set nothing for the end of an access to see,
// so a stretch of them that starts unattended stays so.
template <typename Body>
inline void Run(Body&& body) {
  if (pc::gMachine.Attending()) [[unlikely]] {
    RunAttended(body);
  } else {
    body(Unattended{});
  }
}

inline bool PaintRunBytes(SpanDecoder& d, const uint8_t* bytes, uint16_t count,
                          ColourRowsBlock& end) {
  return pc::PaintRunBytes(d, bytes, count, end);
}

inline const uint8_t* DrawWithinRow(SpanDecoder&, const uint8_t*, const uint8_t*) {
  return nullptr;
}

}  // namespace bus
