#include "graphics.hpp"

#include "hardware/bus.hpp"
#include "hardware/fill_span.hpp"

using fill_span::ReadModifyWrite;

void FillSpan(uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour) {
  fill_span::Fill(x1, x2, row, colour);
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
