/*
 * Packs rows of colour numbers into run bytes, writing through a raw pointer into a worst-case
 * buffer that is trimmed afterwards.
 */
#include "image/run_length.hpp"

#include <stddef.h>

#include "picture/format.hpp"

namespace image {

std::vector<uint8_t> EncodePicture(const std::vector<uint8_t>& colours, int width) {
  const size_t w = static_cast<size_t>(width);
  // Rounds down, so an incomplete last row is dropped.
  const size_t rows = colours.size() / w;
  // At most one byte a pixel.
  std::vector<uint8_t> out(kHeaderBytes + rows * w);
  uint8_t* p = out.data();
  *p++ = static_cast<uint8_t>(width >> 8);
  *p++ = static_cast<uint8_t>(width & 0xFF);
  for (const uint8_t* row = colours.data(); row < colours.data() + rows * w; row += w) {
    size_t x = 0;
    while (x < w) {
      const uint8_t colour = row[x];
      // In one row, 40 equal pixels become runs of 16, 16 and 8.
      const size_t limit = x + kMaxRunLength < w ? x + kMaxRunLength : w;
      size_t end = x + 1;
      while (end < limit && row[end] == colour) ++end;
      *p++ = MakeRunByte(colour, static_cast<uint16_t>(end - x));
      x = end;
    }
  }
  out.resize(static_cast<size_t>(p - out.data()));
  return out;
}

}  // namespace image
