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

// The scaled image's colours (plan.width x plan.height) laid into the
// picture that `plan` places them in, colour 0 around them.
std::vector<uint8_t> Place(const std::vector<uint8_t>& colours, const SizePlan& plan);

// The bytes of the picture file of `source` into `picture`. Returns an empty
// string, or why no picture can be made of it. The scaling runs on up to
// `threads` threads; the bytes are the same for any number.
std::string MakePicture(const Image& source, const SizeWish& size, Dither dither,
                        std::vector<uint8_t>& picture, Quality quality = Quality::kFast,
                        int threads = 1);

}  // namespace image
