#include "image/run_length.hpp"

#include <stddef.h>

#include "picture/format.hpp"

namespace image {

std::vector<uint8_t> EncodePicture(const std::vector<uint8_t>& colours, int width) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderBytes + colours.size() / 4);
  out.push_back(static_cast<uint8_t>(width >> 8));
  out.push_back(static_cast<uint8_t>(width & 0xFF));
  const size_t w = static_cast<size_t>(width);
  for (size_t row = 0; row + w <= colours.size(); row += w) {
    size_t x = 0;
    while (x < w) {
      const uint8_t colour = colours[row + x];
      size_t end = x + 1;
      while (end < w && end - x < kMaxRunLength && colours[row + end] == colour) ++end;
      out.push_back(MakeRunByte(colour, static_cast<uint16_t>(end - x)));
      x = end;
    }
  }
  return out;
}

}  // namespace image
