#include "graphics.hpp"

#include "hardware/bus.hpp"

namespace {

// The words written to port 3CEh to set the Bit Mask (index 08h in the low
// byte, the mask in the high byte): the pixels from k to the end of a byte,
// and the r most significant pixels (r from 1 to 7; none for 0). Their AND
// is the word for the pixels of both.
inline constexpr uint16_t kBitMaskIndex = 0x08;
constexpr uint16_t BitMaskWord(uint8_t mask) {
  return static_cast<uint16_t>(mask << 8 | kBitMaskIndex);
}
inline constexpr uint16_t kLeftMaskWords[8] = {
    BitMaskWord(0xFF), BitMaskWord(0x7F), BitMaskWord(0x3F), BitMaskWord(0x1F),
    BitMaskWord(0x0F), BitMaskWord(0x07), BitMaskWord(0x03), BitMaskWord(0x01)};
inline constexpr uint16_t kRightMaskWords[8] = {
    BitMaskWord(0x00), BitMaskWord(0x80), BitMaskWord(0xC0), BitMaskWord(0xE0),
    BitMaskWord(0xF0), BitMaskWord(0xF8), BitMaskWord(0xFC), BitMaskWord(0xFE)};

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
  SetGc<Io>(0x00, colour);
  const uint16_t left = kLeftMaskWords[x1 % 8];
  Io::Out16(kGcIndexPort, left);

  const uint16_t first = static_cast<uint16_t>(x1 / 8);
  const uint32_t past = x2 + 1u;  // the first pixel after the span
  const uint16_t n = static_cast<uint16_t>(past / 8 - first);
  const uint16_t r = static_cast<uint16_t>(past % 8);
  const uint32_t offset = uint32_t{kBytesPerRow} * row + first;

  // Display memory ends at 65,536 bytes: the registers are programmed as for
  // any span, but bytes from there on do not exist and are neither read nor
  // written, so the span is cut at the end of display memory.
  const bool there = offset < kDisplayMemoryBytes;
  const uint16_t at = static_cast<uint16_t>(offset);

  if (n == 0) {
    Io::Out16(kGcIndexPort, static_cast<uint16_t>(left & kRightMaskWords[r]));
    if (there) ReadModifyWrite<Io>(at);
    return;
  }

  if (there) ReadModifyWrite<Io>(at);
  Io::Out16(kGcIndexPort, BitMaskWord(0xFF));
  const uint32_t room = there ? kDisplayMemoryBytes - offset : 0;
  const uint32_t whole_end = n < room ? n : room;  // whole bytes are at + 1 .. at + n - 1
  if (whole_end > 1) {
    Io::WriteRun8(kVideoSegment, static_cast<uint16_t>(at + 1),
                  static_cast<uint16_t>(whole_end - 1), 0);
  }
  if (r == 0) return;
  Io::Out16(kGcIndexPort, kRightMaskWords[r]);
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
