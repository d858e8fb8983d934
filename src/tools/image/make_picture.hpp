// An image into a picture: planned to fit the screen, scaled in linear
// light, dithered to the display's colours and run-length encoded. What
// werbpic encode does with every image, and the page with a dropped one.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "image/image_io.hpp"
#include "image/quantise.hpp"
#include "image/resample.hpp"

namespace image {

// The bytes of the picture file of `source` into `picture`. Returns an empty
// string, or why no picture can be made of it.
std::string MakePicture(const Image& source, const SizeWish& size, Dither dither,
                        std::vector<uint8_t>& picture, Quality quality = Quality::kFast);

}  // namespace image
