// Colour arithmetic for turning ordinary images into pictures: sRGB to linear
// light and back, linear light to Oklab, and the 16 display colours in both.
#pragma once

#include <stdint.h>

#include <array>

namespace image {

struct Linear {
  float r, g, b;
};

struct Oklab {
  float l, a, b;
};

// 8-bit sRGB code value to linear light (0 to 1), through a table.
float SrgbToLinear(uint8_t code);
// Linear light (clamped to 0 to 1) to an 8-bit sRGB code value, rounded.
uint8_t LinearToSrgb(float value);

Oklab ToOklab(const Linear& c);

inline float DistanceSquared(const Oklab& x, const Oklab& y) {
  const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

// The display's 16 colours, in linear light and in Oklab.
struct DisplayColours {
  std::array<Linear, 16> linear;
  std::array<Oklab, 16> oklab;
};
const DisplayColours& Display();

// The display colour nearest to `c` in Oklab, and the squared distance to it.
uint8_t NearestColour(const Oklab& c, float* distance_squared = nullptr);

}  // namespace image
