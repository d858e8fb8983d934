/*
 * Converts between 8-bit sRGB codes and linear light, and prepares the 16 palette colours for
 * nearest-colour searches. The code table and the display colours are each built once, on first
 * use, then shared read-only. Building the display takes the palette through that table, then to
 * Oklab, then into packed vectors.
 */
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
  std::array<std::array<float, 3>, 16> points{};
  for (int i = 0; i < 16; ++i) {
    const pc::Rgb& c = pc::kPalette[i];
    d.linear[i] = Linear{SrgbToLinear(c.r), SrgbToLinear(c.g), SrgbToLinear(c.b)};
    d.oklab[i] = ToOklab(d.linear[i]);
    // NearestColour passes l, a, b in this same order; the two must agree.
    points[i] = {d.oklab[i].l, d.oklab[i].a, d.oklab[i].b};
  }
  d.search = MakeSearch(points);
  return d;
}

}  // namespace

ColourSearch MakeSearch(const std::array<std::array<float, 3>, 16>& points) {
  ColourSearch s{};
  for (int i = 0; i < 16; ++i) {
    const std::array<float, 3>& k = points[static_cast<size_t>(i)];
    // Point 6 lands in vector 1, lane 2; `number` keeps the 6 for Nearest to merge into its key.
    s.x[i / 4][i % 4] = k[0], s.y[i / 4][i % 4] = k[1], s.z[i / 4][i % 4] = k[2];
    s.square[i / 4][i % 4] = k[0] * k[0] + k[1] * k[1] + k[2] * k[2];
    s.number[i / 4][i % 4] = i;
  }
  return s;
}

const float* SrgbToLinearTable() {
  return Table().to_linear;
}

float SrgbToLinear(uint8_t code) {
  return Table().to_linear[code];
}

uint8_t LinearToSrgb(float value) {
  // Clamping first keeps the rounded result within 0 to 255, so the cast cannot wrap. 0.5 becomes
  // about 0.7354, times 255 is 187.52, giving 188.
  const double v = value <= 0.0f ? 0.0 : value >= 1.0f ? 1.0 : value;
  const double c = v <= 0.0031308 ? v * 12.92 : 1.055 * pow(v, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(lround(c * 255.0));
}

const DisplayColours& Display() {
  static const DisplayColours display = MakeDisplay();
  return display;
}

}  // namespace image
