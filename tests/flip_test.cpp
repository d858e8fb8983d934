// The second quality measure, FLIP, against values worked out by hand.
#include "flip.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "image/colour.hpp"

namespace {

using image::Linear;

Linear Srgb(uint8_t r, uint8_t g, uint8_t b) {
  return Linear{image::SrgbToLinear(r), image::SrgbToLinear(g), image::SrgbToLinear(b)};
}

TEST(Flip, FlatColoursGiveTheirWorkedOutErrors) {
  // A flat image has no features, so the error is the colour pipeline's
  // alone: the HyAB distance of the Hunt-adjusted colours, raised to 0.7
  // and redistributed. Green against blue is the largest difference, 1;
  // black against white is HyAB 100: 0.95 + (100^0.7 - 0.4 c) / (0.6 c)
  // x 0.05, c = 203.30^0.7; 128 against 129 is 0.4125 L*, below the split:
  // 0.95 x 0.4125^0.7 / (0.4 c).
  struct Case {
    Linear a, b;
    double error;
  } cases[] = {
      {Srgb(90, 140, 200), Srgb(90, 140, 200), 0.0},
      {Srgb(0, 255, 0), Srgb(0, 0, 255), 1.0},
      {Srgb(0, 0, 0), Srgb(255, 255, 255), 0.967380},
      {Srgb(128, 128, 128), Srgb(129, 129, 129), 0.029855},
  };
  const int w = 24, h = 20;
  for (const Case& c : cases) {
    const std::vector<Linear> a(w * h, c.a), b(w * h, c.b);
    EXPECT_NEAR(flip::MeanError(a, b, w, h), c.error, 2e-5) << c.error;
    EXPECT_NEAR(flip::MeanError(b, a, w, h), c.error, 2e-5) << c.error << ", turned about";
  }
}

TEST(Flip, SeesAFinePatternThatBlursToTheSameMeanAndNotTheSameImage) {
  // A checkerboard of black and white against the grey of its mean light:
  // at 34 pixels a degree the eye's filters leave the pattern visible, and
  // its edges count as features; against itself it is 0; a flat image
  // shifted by one pixel is the same image.
  const int w = 32, h = 32;
  std::vector<Linear> board(w * h), grey(w * h, Linear{0.5f, 0.5f, 0.5f});
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float v = (x + y) % 2 ? 1.0f : 0.0f;
      board[static_cast<size_t>(y * w + x)] = Linear{v, v, v};
    }
  }
  const double patterned = flip::MeanError(grey, board, w, h);
  EXPECT_GT(patterned, 0.1);
  EXPECT_EQ(flip::MeanError(board, board, w, h), 0.0);
  // Seen from twice as far (68 pixels a degree), the eye blurs the same
  // pattern more: FLIP finds it nearer the grey.
  EXPECT_LT(flip::MeanError(grey, board, w, h, 68.0), patterned);
}

}  // namespace
