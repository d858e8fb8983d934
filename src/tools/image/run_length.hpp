// Colour numbers into the bytes of a picture file: the width, high byte
// first, then each row's one-colour stretches as runs of at most 16 pixels.
// No run crosses a row end.
#pragma once

#include <stdint.h>

#include <vector>

namespace image {

// `colours` holds `width` x rows colour numbers (0-15), row by row; `width`
// is 16 to 640 and the rows at most 480.
std::vector<uint8_t> EncodePicture(const std::vector<uint8_t>& colours, int width);

}  // namespace image
