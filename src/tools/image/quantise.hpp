// Turning a picture in linear light into the display's 16 colours. Every
// choice of colour is the nearest in Oklab; the dithers decide what to
// choose it for.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "image/resample.hpp"

namespace image {

enum class Dither {
  kFloydSteinberg,  // serpentine error diffusion in linear light, damped
  kNone,            // the nearest colour of each pixel
  kBayer,           // ordered: a 4 x 4 Bayer matrix picks among a mix of colours
};

// "fs", "none" or "bayer"; false for anything else.
bool ParseDither(const std::string& name, Dither& dither);

// How much of each pixel's error Floyd-Steinberg passes on. Below 1 the
// error fades out instead of wandering, so noise in a flat area of nearly
// one display colour leaves it that colour.
constexpr float kErrorDamping = 0.9f;

// Colour numbers 0-15, `picture.width` a row, rows top to bottom.
std::vector<uint8_t> Quantise(const LinearImage& picture, Dither dither);

}  // namespace image
