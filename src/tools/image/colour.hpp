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
// The table behind it: 256 values, by code.
const float* SrgbToLinearTable();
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

// Grey to the eye: channels that differ by at most kGreyTolerance of the
// largest (in linear light; two levels of 255 in a mid grey, as the noise of
// a JPEG file has it). A warm or cool grey, #8C8B84 say, is not.
constexpr float kGreyTolerance = 0.05f;
inline bool NearlyGrey(const Linear& c) {
  const float high = fmaxf(c.r, fmaxf(c.g, c.b)), low = fminf(c.r, fminf(c.g, c.b));
  return high - low <= kGreyTolerance * high;
}

inline float DistanceSquared(const Oklab& x, const Oklab& y) {
  const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

// A search for the nearest of 16 points of a three-coordinate space by
// plain distance: the points four to a vector, one vector array a
// coordinate, and each point's squared length.
struct ColourSearch {
  typedef float V __attribute__((vector_size(16)));
  typedef int32_t I __attribute__((vector_size(16)));
  V x[4], y[4], z[4], square[4];
  I number[4];  // 0 to 15
};
ColourSearch MakeSearch(const std::array<std::array<float, 3>, 16>& points);

// The number of the point nearest to (x, y, z), and the squared distance to
// it. The squared distance to point k is |c|^2 - 2 c.k + |k|^2, worked out
// four points at a time in vector registers. Each distance, a float of at
// least 0, orders as its bits do as an integer; with the point's number in
// its lowest four bits, the least integer is the nearest point, and the
// first of equally near ones.
inline uint8_t Nearest(const ColourSearch& s, float cx, float cy, float cz,
                       float* distance_squared = nullptr) {
  using V = ColourSearch::V;
  using I = ColourSearch::I;
  const V x = {cx, cx, cx, cx}, y = {cy, cy, cy, cy}, z = {cz, cz, cz, cz};
  const float length = cx * cx + cy * cy + cz * cz;
  const V zero = {0, 0, 0, 0}, c2 = {length, length, length, length};
  const I high = {~15, ~15, ~15, ~15};
  I key[4];
  for (int i = 0; i < 4; ++i) {
    V distance = c2 + s.square[i] - 2.0f * (x * s.x[i] + y * s.y[i] + z * s.z[i]);
    distance = distance > zero ? distance : zero;
    I bits;
    memcpy(&bits, &distance, sizeof bits);
    key[i] = (bits & high) | s.number[i];
  }
  const I k01 = key[0] < key[1] ? key[0] : key[1];
  const I k23 = key[2] < key[3] ? key[2] : key[3];
  const I k = k01 < k23 ? k01 : k23;
  int32_t least = k[0];
  for (int i = 1; i < 4; ++i) least = k[i] < least ? k[i] : least;
  if (distance_squared != nullptr) {
    const int32_t bits = least & ~15;
    memcpy(distance_squared, &bits, sizeof bits);
  }
  return static_cast<uint8_t>(least & 15);
}

// The display's 16 colours, in linear light and in Oklab.
struct DisplayColours {
  std::array<Linear, 16> linear;
  std::array<Oklab, 16> oklab;
  ColourSearch search;  // of the Oklab values
};
const DisplayColours& Display();

// The display colour nearest to `c` in Oklab, and the squared distance to it.
inline uint8_t NearestColour(const DisplayColours& d, const Oklab& c,
                             float* distance_squared = nullptr) {
  return Nearest(d.search, c.l, c.a, c.b, distance_squared);
}

}  // namespace image
