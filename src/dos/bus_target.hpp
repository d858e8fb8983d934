// The DOS bus: every access is the real instruction (dos_bus.hpp).
#pragma once

#include "dos_bus.hpp"

namespace bus {

inline void Out8(uint16_t port, uint8_t value) {
  dos_bus::Out8(port, value);
}
inline void Out16(uint16_t port, uint16_t value) {
  dos_bus::Out16(port, value);
}
inline uint8_t In8(uint16_t port) {
  return dos_bus::In8(port);
}
inline uint8_t Read8(uint16_t segment, uint16_t offset) {
  return dos_bus::Read8(segment, offset);
}
inline void Write8(uint16_t segment, uint16_t offset, uint8_t value) {
  dos_bus::Write8(segment, offset, value);
}
inline void WriteRun8(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value) {
  dos_bus::WriteRun8(segment, offset, count, value);
}
inline uint16_t Read16(uint16_t segment, uint16_t offset) {
  return dos_bus::Read16(segment, offset);
}
inline void Write16(uint16_t segment, uint16_t offset, uint16_t value) {
  dos_bus::Write16(segment, offset, value);
}
inline void VideoBios(Registers& r) {
  dos_bus::Interrupt<0x10>(r.ax, r.bx, r.cx, r.dx);
}
inline void KeyboardBios(Registers& r) {
  dos_bus::Interrupt<0x16>(r.ax, r.bx, r.cx, r.dx);
}

// Port 3CEh and display memory only, with FS loaded with A000h once for all
// of them: the same accesses as Direct.
struct Video {
  static void Out16(uint16_t port, uint16_t value) { dos_bus::Out16(port, value); }
  static uint8_t Read8(uint16_t, uint16_t offset) { return dos_bus::ReadVideo8(offset); }
  static void Write8(uint16_t, uint16_t offset, uint8_t value) {
    dos_bus::WriteVideo8(offset, value);
  }
  static void WriteRun8(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value) {
    dos_bus::WriteRun8(segment, offset, count, value);
  }
};

template <typename Body>
inline void Run(Body&& body) {
  dos_bus::LoadVideoSegment();
  body(Video{});
}

inline bool PaintRunBytes(SpanDecoder&, const uint8_t*, uint16_t, ColourRowsBlock&) {
  return false;
}

// The stretches of the rows in assembly (draw_within_row.S); the bytes that
// close rows, and rows from 819 on, are the caller's.
extern "C" const uint8_t* WerbDrawWithinRow(SpanDecoder* d, const uint8_t* p, const uint8_t* end);
inline const uint8_t* DrawWithinRow(SpanDecoder& d, const uint8_t* p, const uint8_t* end) {
  return WerbDrawWithinRow(&d, p, end);
}

}  // namespace bus
