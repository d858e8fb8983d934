// Model-based halftoning: a picture's colours changed one pixel at a time
// (direct binary search) wherever the change brings the picture nearer its
// source as the eye sees it: both filtered in the eye's opponent channels by
// the narrow part of their blur (17 pixels a degree), the difference
// weighted as CIELAB weighs it.
#pragma once

#include <stdint.h>

#include <vector>

#include "image/resample.hpp"

namespace image {

// Improves `colours` (colour numbers, `picture.width` a row) for `picture`
// in at most `passes` passes over every pixel, fewer when a pass changes
// nothing. A pixel whose source is grey (NearlyGrey) stays on the greys.
void Refine(const LinearImage& picture, std::vector<uint8_t>& colours, int passes);

}  // namespace image
