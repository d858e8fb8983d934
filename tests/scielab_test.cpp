// The quality measure, S-CIELAB, against values worked out by hand.
#include "scielab.hpp"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "image/colour.hpp"

namespace {

using image::Linear;

std::vector<Linear> Flat(int w, int h, Linear c) {
  return std::vector<Linear>(static_cast<size_t>(w) * h, c);
}

double Error(const std::vector<Linear>& a, const std::vector<Linear>& b, int w, int h) {
  return scielab::MeanError(scielab::Prepare(a, w, h), scielab::Prepare(b, w, h));
}

Linear Srgb(uint8_t r, uint8_t g, uint8_t b) {
  return Linear{image::SrgbToLinear(r), image::SrgbToLinear(g), image::SrgbToLinear(b)};
}

TEST(Scielab, FlatColoursAreTheirCielabDistanceApart) {
  // Every filter sums to 1, so a flat colour stays itself, and the error of
  // one flat colour against another is their plain CIELAB distance.
  // #808080 is 0.21586 in linear light: L* = 116 x 0.21586^(1/3) - 16 = 53.585.
  // sRGB red is L*a*b* (53.241, 80.093, 67.203): 117.327 from black.
  struct Case {
    Linear a, b;
    double error;
  } cases[] = {
      {Srgb(0, 0, 0), Srgb(255, 255, 255), 100.0},
      {Srgb(128, 128, 128), Srgb(0, 0, 0), 53.585},
      {Srgb(255, 0, 0), Srgb(0, 0, 0), 117.327},
      {Srgb(90, 140, 200), Srgb(90, 140, 200), 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Error(Flat(40, 30, c.a), Flat(40, 30, c.b), 40, 30), c.error, 0.01);
  }
  const scielab::Lab red = scielab::ToLab(Srgb(255, 0, 0));
  EXPECT_NEAR(red.l, 53.241, 0.005);
  EXPECT_NEAR(red.a, 80.093, 0.005);
  EXPECT_NEAR(red.b, 67.203, 0.005);
}

TEST(Scielab, IdenticalImagesHaveNoError) {
  std::vector<Linear> noise(64 * 48);
  uint32_t state = 7;
  for (Linear& p : noise) {
    state = state * 1664525u + 1013904223u;
    p = Srgb(static_cast<uint8_t>(state >> 24), static_cast<uint8_t>(state >> 16),
             static_cast<uint8_t>(state >> 8));
  }
  EXPECT_EQ(Error(noise, noise, 64, 48), 0.0);
}

TEST(Scielab, FiltersBlurColourFarMoreThanLuminance) {
  // A checkerboard of +1 and -1, filtered, is a checkerboard of amplitude
  // weight x r^2 for the narrowest Gaussian, r being its 1D response to
  // +1, -1, +1, ...; the wider ones leave next to nothing of it.
  // Luminance: s = 0.05 x 17 = 0.85 px, taps exp(-i^2/s^2) out to 3 px:
  //   1, 0.25057, 0.0039411, 0.0000039; sum 1.50903;
  //   r = (1 - 2 x 0.25057 + 2 x 0.0039411 - 2 x 0.0000039) / 1.50903 = 0.33580.
  // Red-green: s = 0.0685 x 17 = 1.1645 px, out to 4 px:
  //   1, 0.47834, 0.052351, 0.0013121, 0.0000075; sum 2.06403;
  //   r = 0.145409 / 2.06403 = 0.070449.
  struct Case {
    const scielab::ChannelFilter& filter;
    double amplitude;
  } cases[] = {
      {scielab::LuminanceFilter(), 1.00327 * 0.33580 * 0.33580},
      {scielab::RedGreenFilter(), 0.616725 * 0.070449 * 0.070449},
  };
  const int w = 64, h = 48;
  for (const Case& c : cases) {
    std::vector<double> plane(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) plane[static_cast<size_t>(y) * w + x] = (x + y) % 2 ? -1 : 1;
    }
    scielab::FilterPlane(plane, w, h, c.filter);
    EXPECT_NEAR(plane[24 * w + 32], c.amplitude, c.amplitude * 2e-3);
    EXPECT_NEAR(plane[24 * w + 33], -c.amplitude, c.amplitude * 2e-3);
  }
  // So a black-and-white checkerboard is far nearer its mean grey than its
  // pixels are, yet not the same.
  std::vector<Linear> checker(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      checker[static_cast<size_t>(y) * w + x] = (x + y) % 2 ? Linear{0, 0, 0} : Linear{1, 1, 1};
    }
  }
  const double e = Error(checker, Flat(w, h, Linear{0.5f, 0.5f, 0.5f}), w, h);
  EXPECT_GT(e, 1.0);
  EXPECT_LT(e, 25.0);
}

}  // namespace
