#include "graphics.hpp"

#include "hardware/bus.hpp"

namespace {

// The r most significant bits of a byte, r from 1 to 7.
inline uint8_t RightMask(uint16_t r) {
  return static_cast<uint8_t>(0xFF00u >> r);
}

template <typename Io>
inline void SetGc(uint8_t index, uint8_t value) {
  Io::Out16(kGcIndexPort, static_cast<uint16_t>(value << 8 | index));
}

// One read of the byte followed by one write of any value to it: the latches
// then hold the byte, so the pixels outside the Bit Mask keep their colours.
template <typename Io>
inline void ReadModifyWrite(uint16_t offset) {
  const uint8_t value = Io::Read8(kVideoSegment, offset);
  Io::Write8(kVideoSegment, offset, value);
}

template <typename Io>
inline void FillSpanThrough(uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour) {
  const uint16_t first = static_cast<uint16_t>(x1 / 8);
  const uint16_t end = static_cast<uint16_t>((x2 + 1u) / 8);
  const uint16_t n = static_cast<uint16_t>(end - first);
  const uint32_t offset = uint32_t{kBytesPerRow} * row + first;

  // Display memory ends at 65,536 bytes: the registers are programmed as for
  // any span, but bytes from there on do not exist and are neither read nor
  // written, so the span is cut at the end of display memory.
  const uint32_t room = offset < kDisplayMemoryBytes ? kDisplayMemoryBytes - offset : 0;
  const uint16_t at = static_cast<uint16_t>(offset);

  SetGc<Io>(0x00, colour);
  const uint8_t left = static_cast<uint8_t>(0xFFu >> (x1 % 8));
  SetGc<Io>(0x08, left);

  const uint16_t r = static_cast<uint16_t>((x2 + 1u) % 8);
  if (n == 0) {
    SetGc<Io>(0x08, static_cast<uint8_t>(left & RightMask(r)));
    if (room > 0) ReadModifyWrite<Io>(at);
    return;
  }

  if (room > 0) ReadModifyWrite<Io>(at);
  SetGc<Io>(0x08, 0xFF);
  const uint32_t whole_end = n < room ? n : room;  // whole bytes are at + 1 .. at + n - 1
  if (whole_end > 1) {
    Io::WriteRun8(kVideoSegment, static_cast<uint16_t>(at + 1),
                  static_cast<uint16_t>(whole_end - 1), 0);
  }
  if (r == 0) return;
  SetGc<Io>(0x08, RightMask(r));
  if (n < room) ReadModifyWrite<Io>(static_cast<uint16_t>(at + n));
}

}  // namespace

void FillSpan(uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour) {
  bus::Run([=](auto io) { FillSpanThrough<decltype(io)>(x1, x2, row, colour); });
}

void PlotPixel(uint16_t x, uint16_t y, uint8_t colour) {
  const uint16_t columns = bus::Read16(kBiosDataSegment, kBdaScreenColumns);
  // 16-bit arithmetic: the offset wraps at 65,536.
  const uint16_t offset = static_cast<uint16_t>(uint32_t{y} * columns + x / 8u);
  const uint8_t mask = static_cast<uint8_t>(0x80u >> (x % 8));
  bus::Out8(kGcIndexPort, 0x00);
  bus::Out8(kGcDataPort, colour);
  bus::Out8(kGcIndexPort, 0x01);
  bus::Out8(kGcDataPort, 0x0F);
  bus::Out8(kGcIndexPort, 0x08);
  bus::Out8(kGcDataPort, mask);
  ReadModifyWrite<bus::Direct>(offset);
}

void RestoreGraphicsController() {
  bus::Out8(kGcDataPort, 0xFF);  // index 8 is still selected: the Bit Mask
  bus::Out8(kGcIndexPort, 0x01);
  bus::Out8(kGcDataPort, 0x00);
}
