// werbpic encode's colour conversion and scaling filter against values worked
// out by hand from their definitions: the sRGB curve (IEC 61966-2-1) and the
// Lanczos-3 kernel sinc(x) sinc(x / 3), widened by the reduction factor.
#include "image/resample.hpp"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "image/colour.hpp"

namespace {

TEST(Srgb, CodesAndLinearLightMatchTheStandardCurve) {
  // Code values to linear light: the straight part below code 11, the
  // power part above.
  const struct {
    uint8_t code;
    float linear;
  } to_linear[] = {{0, 0.0f},         {1, 0.0003035f},   {10, 0.0030353f},  {11, 0.0033465f},
                   {64, 0.0512695f},  {128, 0.2158605f}, {188, 0.5028865f}, {200, 0.5775804f},
                   {254, 0.9911021f}, {255, 1.0f}};
  for (const auto& c : to_linear) {
    EXPECT_NEAR(image::SrgbToLinear(c.code), c.linear, 2e-7f) << int{c.code};
  }
  // Linear light back to the nearest code, clamped to 0 to 1.
  const struct {
    float linear;
    uint8_t code;
  } to_code[] = {{-0.5f, 0},   {0.0f, 0},   {0.001f, 3}, {0.0031308f, 10}, {0.01f, 25},
                 {0.18f, 118}, {0.5f, 188}, {0.9f, 243}, {1.0f, 255},      {2.0f, 255}};
  for (const auto& c : to_code) {
    EXPECT_EQ(image::LinearToSrgb(c.linear), c.code) << c.linear;
  }
}

// An image one row high: grey (linear 0.5029, code 188) with one white pixel
// at `at`. The scaler shows its filter as the light that the white pixel
// adds to each output pixel, (out - grey) / (white - grey).
std::vector<double> ImpulseResponse(int width, int at, const image::SizePlan& plan) {
  image::Image row;
  row.width = width;
  row.height = 1;
  for (int x = 0; x < width; ++x) {
    const uint8_t v = x == at ? 255 : 188;
    row.rgba.insert(row.rgba.end(), {v, v, v, 255});
  }
  const image::LinearImage out = image::Resample(row, plan);
  EXPECT_EQ(out.width, plan.width);
  EXPECT_EQ(out.height, 1);
  const double grey = 0.5028865;
  std::vector<double> weights;
  for (const image::Linear& c : out.pixels) weights.push_back((c.g - grey) / (1.0 - grey));
  return weights;
}

TEST(Resample, AnImpulseShowsTheLanczos3Filter) {
  // Lanczos-3 at the six distances from an output centre to its source
  // pixels, normalised to sum 1: 2.5, 1.5 and 0.5 pixels away (scale 1 with
  // a half-pixel shift), and 5.5 down to 0.5 pixels away at half the size,
  // where the kernel is twice as wide.
  const double shifted[] = {0.024457, -0.135870, 0.611413, 0.611413, -0.135870, 0.024457};
  const double halved[] = {0.003689, 0.015056, -0.033999, -0.066637, 0.135505, 0.446385,
                           0.446385, 0.135505, -0.066637, -0.033999, 0.015056, 0.003689};

  {
    SCOPED_TRACE("scale 1, shifted half a pixel");
    image::SizePlan plan;
    plan.width = 39, plan.height = 1;
    plan.x0 = 0.5, plan.y0 = 0, plan.source_width = 39, plan.source_height = 1;
    // Output x has its centre at x + 0.5 of the source: pixel 20 is 2.5 to
    // the right of output 17's centre and 2.5 to the left of output 22's.
    const std::vector<double> w = ImpulseResponse(40, 20, plan);
    for (int x = 0; x < 39; ++x) {
      const double want = x >= 17 && x <= 22 ? shifted[22 - x] : 0.0;
      EXPECT_NEAR(w[x], want, 2e-4) << "output " << x;
    }
  }
  {
    SCOPED_TRACE("half the size");
    image::SizePlan plan;
    plan.width = 32, plan.height = 1;
    plan.x0 = 0, plan.y0 = 0, plan.source_width = 64, plan.source_height = 1;
    // Output x has its centre at 2x + 0.5 of the source, so pixel 30 lies
    // 5.5, 3.5 and 1.5 pixels right of the centres of outputs 12 to 14 and
    // 0.5, 2.5 and 4.5 left of those of outputs 15 to 17: every other tap,
    // both negative lobes and the third lobe among them.
    const std::vector<double> w = ImpulseResponse(64, 30, plan);
    for (int x = 0; x < 32; ++x) {
      // The tap index of source pixel 30 for output x: 30 - (2x + 0.5) = k - 5.5.
      const int k = 30 - 2 * x + 5;
      const double want = k >= 0 && k < 12 ? halved[k] : 0.0;
      EXPECT_NEAR(w[x], want, 2e-4) << "output " << x;
    }
  }
}

// The scaling split over threads gives the same floats, to the bit, as on
// one: fitted and cropped down, an image copied as it is, and sizes that
// leave a short last piece of rows.
TEST(Resample, GivesTheSameResultOnAnyNumberOfThreads) {
  struct Case {
    int width, height, box;
    bool crop;
  };
  for (const Case& c :
       {Case{300, 900, 64, false}, Case{301, 901, 64, true}, Case{97, 211, 640, false},
        Case{1000, 37, 333, false}, Case{640, 1003, 640, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    image::Image im;
    im.width = c.width;
    im.height = c.height;
    uint32_t seed = 12345;
    for (int i = 0; i < c.width * c.height * 4; ++i) {
      seed = seed * 1664525u + 1013904223u;
      im.rgba.push_back(static_cast<uint8_t>(seed >> 24));
    }
    image::SizeWish wish;
    wish.box_width = c.box;
    wish.crop = c.crop;
    image::SizePlan plan;
    ASSERT_EQ(image::PlanSize(c.width, c.height, wish, plan), "");
    const image::LinearImage one = image::Resample(im, plan, 1);
    ASSERT_EQ(one.pixels.size(), static_cast<size_t>(plan.width) * plan.height);
    for (int threads : {2, 3, 8, 15}) {
      const image::LinearImage many = image::Resample(im, plan, threads);
      ASSERT_EQ(many.pixels.size(), one.pixels.size());
      EXPECT_EQ(
          memcmp(many.pixels.data(), one.pixels.data(), one.pixels.size() * sizeof(image::Linear)),
          0)
          << threads << " threads";
    }
  }
}

}  // namespace
