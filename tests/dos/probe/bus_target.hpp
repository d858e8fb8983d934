// The bus of WERBPROB.COM, a test build of the show: the real instructions of
// the DOS bus, plus a look at the VGA Sequencer's screen-off bit (register 1,
// bit 5) at every display memory write and every poll of the keyboard buffer.
// What it saw is written to REFRESH.TXT when the show sets a text mode.
#pragma once

#include "dos_bus.hpp"

namespace refresh_probe {
void SampleDrawing();
void SampleWaiting();
void ModeSet(uint16_t ax);
}  // namespace refresh_probe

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
  if (segment == 0xA000) refresh_probe::SampleDrawing();
  dos_bus::Write8(segment, offset, value);
}
// Byte by byte, so that every write is sampled.
inline void WriteRun8(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value) {
  for (uint16_t i = 0; i < count; ++i) Write8(segment, static_cast<uint16_t>(offset + i), value);
}
inline uint16_t Read16(uint16_t segment, uint16_t offset) {
  if (segment == 0x0040 && offset == 0x001C) refresh_probe::SampleWaiting();
  return dos_bus::Read16(segment, offset);
}
inline void Write16(uint16_t segment, uint16_t offset, uint16_t value) {
  dos_bus::Write16(segment, offset, value);
}
inline void VideoBios(Registers& r) {
  if (High(r.ax) == 0x00) refresh_probe::ModeSet(r.ax);
  dos_bus::Interrupt<0x10>(r.ax, r.bx, r.cx, r.dx);
}
inline void KeyboardBios(Registers& r) {
  dos_bus::Interrupt<0x16>(r.ax, r.bx, r.cx, r.dx);
}

template <typename Body>
inline void Run(Body&& body) {
  body(Direct{});
}

inline bool PaintRunBytes(SpanDecoder&, const uint8_t*, uint16_t, ColourRowsBlock&) {
  return false;
}

inline const uint8_t* DrawWithinRow(SpanDecoder&, const uint8_t*, const uint8_t*) {
  return nullptr;
}

}  // namespace bus
