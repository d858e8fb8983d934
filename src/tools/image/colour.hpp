// Colour arithmetic for turning ordinary images into pictures: sRGB to linear
// light and back, linear light to Oklab, and the 16 display colours in both.
#pragma once

#include <math.h>
#include <stdint.h>
#include <string.h>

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

// The cube root from a guess made of the float's bits (within 4%) and one
// step of Halley's method, which cubes the error: a relative error below
// 1e-4, far below what the eye tells apart in Oklab, at a fraction of
// cbrtf's time. Negative numbers give negative roots.
inline float CubeRoot(float x) {
  const float a = fabsf(x);
  if (a < 1e-30f) return 0.0f;
  uint32_t bits;
  memcpy(&bits, &a, sizeof bits);
  bits = bits / 3 + 0x2A514067u;
  float y;
  memcpy(&y, &bits, sizeof y);
  const float y3 = y * y * y;
  y = y * (y3 + 2.0f * a) / (2.0f * y3 + a);
  return x < 0 ? -y : y;
}

// Linear sRGB to Oklab (Ottosson's matrices); defined beyond 0 to 1 too.
inline Oklab ToOklab(const Linear& c) {
  const float l = CubeRoot(0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b);
  const float m = CubeRoot(0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b);
  const float s = CubeRoot(0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b);
  return Oklab{0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
               1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
               0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

inline float DistanceSquared(const Oklab& x, const Oklab& y) {
  const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

// The display's 16 colours, in linear light and in Oklab.
struct DisplayColours {
  std::array<Linear, 16> linear;
  std::array<Oklab, 16> oklab;
  // The same Oklab values, one array a coordinate, for the nearest-colour
  // search.
  float l[16], a[16], b[16];
};
const DisplayColours& Display();

// The display colour nearest to `c` in Oklab, and the squared distance to it.
inline uint8_t NearestColour(const DisplayColours& d, const Oklab& c,
                             float* distance_squared = nullptr) {
  float distance[16];
  for (int i = 0; i < 16; ++i) {
    const float dl = c.l - d.l[i], da = c.a - d.a[i], db = c.b - d.b[i];
    distance[i] = dl * dl + da * da + db * db;
  }
  // The smallest distance by halves, then the first colour at it.
  auto less = [](float x, float y) { return y < x ? y : x; };
  float least[8];
  for (int i = 0; i < 8; ++i) least[i] = less(distance[i], distance[i + 8]);
  for (int i = 0; i < 4; ++i) least[i] = less(least[i], least[i + 4]);
  for (int i = 0; i < 2; ++i) least[i] = less(least[i], least[i + 2]);
  const float smallest = less(least[0], least[1]);
  uint32_t at = 0;
  for (int i = 0; i < 16; ++i) at |= static_cast<uint32_t>(distance[i] == smallest) << i;
  const uint8_t best = static_cast<uint8_t>(__builtin_ctz(at));
  if (distance_squared != nullptr) *distance_squared = distance[best];
  return best;
}

}  // namespace image
