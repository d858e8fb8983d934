// Turning a picture in linear light into the display's 16 colours. A grey
// pixel (NearlyGrey in colour.hpp) takes only greys, so that grey stays grey;
// the dithers decide what to choose for, and in which space.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "image/resample.hpp"

namespace image {

enum class Dither {
  kFloydSteinberg,  // serpentine error diffusion in linear light, chosen in its 0.8th power
  kNone,            // the nearest colour of each pixel
  kBayer,           // ordered: a 4 x 4 Bayer matrix picks among a mix of colours
};

// "fs", "none" or "bayer"; false for anything else.
bool ParseDither(const std::string& name, Dither& dither);

enum class Quality {
  kFast,  // the dither alone
  kBest,  // the ordered dither's picture, refined for the eye (image/refine.hpp): slower
};

// "fast" or "best"; false for anything else.
bool ParseQuality(const std::string& name, Quality& quality);

// The most passes of the refinement for Quality::kBest; it stops sooner when
// a pass changes nothing.
constexpr int kBestPasses = 10;

// Colour numbers 0-15, `picture.width` a row, rows top to bottom.
// A dither of kNone is never refined; refined, fs and bayer give the same.
std::vector<uint8_t> Quantise(const LinearImage& picture, Dither dither,
                              Quality quality = Quality::kFast);

}  // namespace image
