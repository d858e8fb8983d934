// Fitting an image to the screen: which part of it is used and how large
// the picture becomes, then the scaling itself, in linear light, with a
// Lanczos-3 filter widened by the reduction factor. Images are made smaller,
// never larger.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "image/colour.hpp"
#include "image/image_io.hpp"

namespace image {

// Linear light, composited over black, three floats a pixel.
struct LinearImage {
  int width = 0;
  int height = 0;
  std::vector<Linear> pixels;
};

struct SizeWish {
  int box_width = 640;  // the widest picture wanted (16 to 640)
  bool crop = false;    // fill the box and cut off what is over, instead of fitting
};

struct SizePlan {
  int width = 0, height = 0;  // of the picture
  // The part of the image that becomes the picture, in image pixels.
  double x0 = 0, y0 = 0, source_width = 0, source_height = 0;
};

// Plans the picture for an image of `width` x `height`. Returns an empty
// string, or why no picture can be made.
std::string PlanSize(int width, int height, const SizeWish& wish, SizePlan& plan);

// The planned part of `source`, scaled to the planned size, in linear light
// and composited over black.
LinearImage Resample(const Image& source, const SizePlan& plan);

}  // namespace image
