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
    const Oklab& k = d.oklab[i];
    d.vl[i / 4][i % 4] = k.l, d.va[i / 4][i % 4] = k.a, d.vb[i / 4][i % 4] = k.b;
    d.square[i / 4][i % 4] = k.l * k.l + k.a * k.a + k.b * k.b;
    d.number[i / 4][i % 4] = i;
  }
  return d;
}

}  // namespace

const float* SrgbToLinearTable() {
  return Table().to_linear;
}

float SrgbToLinear(uint8_t code) {
  return Table().to_linear[code];
}

uint8_t LinearToSrgb(float value) {
  const double v = value <= 0.0f ? 0.0 : value >= 1.0f ? 1.0 : value;
  const double c = v <= 0.0031308 ? v * 12.92 : 1.055 * pow(v, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(lround(c * 255.0));
}

const DisplayColours& Display() {
  static const DisplayColours display = MakeDisplay();
  return display;
}

}  // namespace image
