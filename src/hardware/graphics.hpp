// Planar drawing in video mode 12h through the Graphics Controller: span
// fill, pixel plot, and the return to plain processor writes.
#pragma once

#include <stdint.h>

#include "hardware/pc_addresses.hpp"

constexpr uint16_t kBytesPerRow = 80;

// Pixels x1 to x2 inclusive of `row` take `colour`, with linear addressing (a
// span past column 639 goes on at the start of the next row). Needs Enable
// Set/Reset at 0Fh. Bytes that would lie past the end of display memory do
// not exist: the span is cut there.
void FillSpan(uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour);

// Pixel (x, y) takes `colour`; leaves Enable Set/Reset at 0Fh.
void PlotPixel(uint16_t x, uint16_t y, uint8_t colour);

// Bit Mask FFh and Enable Set/Reset 0: plain processor writes again.
void RestoreGraphicsController();
