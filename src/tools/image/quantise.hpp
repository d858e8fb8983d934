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

// Floyd-Steinberg passes a pixel's error on in full only when the colour
// chosen is at least this far (in Oklab) from the colour wanted; a smaller
// error is passed on scaled by its distance over this one. So noise in an
// area of nearly one display colour dies out instead of wandering until it
// adds up to a stray dot, and the area stays that colour.
constexpr float kCleanDistance = 0.03f;

// Colour numbers 0-15, `picture.width` a row, rows top to bottom.
std::vector<uint8_t> Quantise(const LinearImage& picture, Dither dither);

}  // namespace image
