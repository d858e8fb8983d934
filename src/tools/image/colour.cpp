#include "image/colour.hpp"

#include <math.h>

#include "screen.hpp"

namespace image {

namespace {

double DecodeSrgb(double c) {
  return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

struct SrgbTable {
  float to_linear[256];
  SrgbTable() {
    for (int i = 0; i < 256; ++i) to_linear[i] = static_cast<float>(DecodeSrgb(i / 255.0));
  }
};

const SrgbTable& Table() {
  static const SrgbTable table;
  return table;
}

DisplayColours MakeDisplay() {
  DisplayColours d{};
  for (int i = 0; i < 16; ++i) {
    const pc::Rgb& c = pc::kPalette[i];
    d.linear[i] = Linear{SrgbToLinear(c.r), SrgbToLinear(c.g), SrgbToLinear(c.b)};
    d.oklab[i] = ToOklab(d.linear[i]);
  }
  return d;
}

}  // namespace

float SrgbToLinear(uint8_t code) {
  return Table().to_linear[code];
}

uint8_t LinearToSrgb(float value) {
  const double v = value <= 0.0f ? 0.0 : value >= 1.0f ? 1.0 : value;
  const double c = v <= 0.0031308 ? v * 12.92 : 1.055 * pow(v, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(lround(c * 255.0));
}

Oklab ToOklab(const Linear& c) {
  const float l = cbrtf(0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b);
  const float m = cbrtf(0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b);
  const float s = cbrtf(0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b);
  return Oklab{0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
               1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
               0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

const DisplayColours& Display() {
  static const DisplayColours display = MakeDisplay();
  return display;
}

uint8_t NearestColour(const Oklab& c, float* distance_squared) {
  const DisplayColours& d = Display();
  uint8_t best = 0;
  float best_distance = DistanceSquared(c, d.oklab[0]);
  for (uint8_t i = 1; i < 16; ++i) {
    const float distance = DistanceSquared(c, d.oklab[i]);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  if (distance_squared != nullptr) *distance_squared = best_distance;
  return best;
}

}  // namespace image
