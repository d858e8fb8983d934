// werbpic encode's parts: reading images, planning the size, scaling in
// linear light, the dithers, and the run-length coding, whose pictures the
// show itself must draw exactly as they were quantised.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "control/show.hpp"
#include "image/image_io.hpp"
#include "image/make_picture.hpp"
#include "image/quantise.hpp"
#include "image/resample.hpp"
#include "image/run_length.hpp"
#include "png_writer.hpp"
#include "scielab.hpp"
#include "screen.hpp"
#include "support/show_folder.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using image::Dither;
using image::Image;
using image::Linear;
using image::LinearImage;

Bytes B(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// A small deterministic pseudo-random source.
struct Random {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    return state;
  }
};

LinearImage Flat(int w, int h, Linear c) {
  LinearImage im;
  im.width = w, im.height = h;
  im.pixels.assign(static_cast<size_t>(w) * h, c);
  return im;
}

Image RgbaImage(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Image im;
  im.width = w, im.height = h;
  for (int i = 0; i < w * h; ++i) im.rgba.insert(im.rgba.end(), {r, g, b, a});
  return im;
}

LinearImage Unscaled(const Image& im) {
  image::SizePlan plan;
  EXPECT_EQ(image::PlanSize(im.width, im.height, {640, false, false, false}, plan), "");
  EXPECT_EQ(plan.width, im.width);
  return image::Resample(im, plan);
}

double MeanLinear(const std::vector<uint8_t>& colours, int channel) {
  double sum = 0;
  for (uint8_t c : colours) {
    const Linear& l = image::Display().linear[c];
    sum += channel == 0 ? l.r : channel == 1 ? l.g : l.b;
  }
  return sum / static_cast<double>(colours.size());
}

// --- run-length coding ---------------------------------------------------

TEST(EncodePicture, MaximalRunsThatNeverCrossARowEnd) {
  struct Case {
    const char* what;
    int width;
    std::vector<uint8_t> colours;
    Bytes bytes;
  };
  std::vector<uint8_t> two_rows_of_one(34, 1), alternating(16), wide(640, 15), stretch(40, 7);
  for (int i = 0; i < 16; ++i) alternating[i] = static_cast<uint8_t>(i % 2 ? 9 : 0);
  stretch[16] = 0;  // 16 of colour 7, one of 0, 23 of colour 7
  Bytes wide_bytes = {0x02, 0x80};
  wide_bytes.insert(wide_bytes.end(), 40, 0xFF);
  const std::vector<Case> cases = {
      {"one full run", 16, std::vector<uint8_t>(16, 3), {0x00, 0x10, 0x3F}},
      {"20 of one colour: 16 + 4", 20, std::vector<uint8_t>(20, 5), {0x00, 0x14, 0x5F, 0x53}},
      {"the same colour on two rows is split at the row end",
       17,
       two_rows_of_one,
       {0x00, 0x11, 0x1F, 0x10, 0x1F, 0x10}},
      {"single pixels",
       16,
       alternating,
       {0x00, 0x10, 0x00, 0x90, 0x00, 0x90, 0x00, 0x90, 0x00, 0x90, 0x00, 0x90, 0x00, 0x90, 0x00,
        0x90, 0x00, 0x90}},
      {"a full-width row of colour 15", 640, wide, wide_bytes},
      {"a stretch broken by one pixel", 40, stretch, {0x00, 0x28, 0x7F, 0x00, 0x7F, 0x76}},
      {"no rows", 16, {}, {0x00, 0x10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image::EncodePicture(c.colours, c.width), c.bytes) << c.what;
  }
}

// The show draws exactly the quantised colours, for narrow, wide, short and
// full-height pictures and every dither.
TEST(EncodePicture, TheShowDrawsExactlyTheQuantisedPicture) {
  struct Case {
    int width, height;
    Dither dither;
  };
  const std::vector<Case> cases = {
      {16, 1, Dither::kFloydSteinberg},
      {33, 7, Dither::kNone},
      {640, 480, Dither::kFloydSteinberg},
      {100, 480, Dither::kBayer},
      {640, 3, Dither::kBayer},
  };
  Random random{12345};
  for (const Case& c : cases) {
    LinearImage im = Flat(c.width, c.height, {0, 0, 0});
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // A smooth ramp with noise, and stretches of flat colour that make
        // long runs.
        Linear& p = im.pixels[static_cast<size_t>(y) * c.width + x];
        if ((x / 37 + y / 23) % 3 == 0) {
          p = image::Display().linear[(x / 37) % 16];
        } else {
          const float n = (random.Next() % 1000) / 4000.0f;
          p = Linear{float(x) / c.width, float(y) / c.height * 0.8f + n, 0.5f - n};
        }
      }
    }
    const std::vector<uint8_t> colours = image::Quantise(im, c.dither);
    front::ShowFolder folder;
    ASSERT_TRUE(folder.Put(1, image::EncodePicture(colours, c.width)));
    const front::ShowRecord record = front::RecordShow(folder, {front::kKeyEsc});
    EXPECT_EQ(record.exit_code, ExitEscape);
    ASSERT_EQ(record.screens.size(), 1u);
    const std::vector<uint8_t>& screen = record.screens[0];
    int wrong = 0;
    for (int y = 0; y < pc::kScreenHeight; ++y) {
      for (int x = 0; x < pc::kScreenWidth; ++x) {
        const uint8_t want =
            x < c.width && y < c.height ? colours[static_cast<size_t>(y) * c.width + x] : 0;
        wrong += screen[static_cast<size_t>(y) * pc::kScreenWidth + x] != want;
      }
    }
    EXPECT_EQ(wrong, 0) << c.width << " x " << c.height;
  }
}

// --- size ------------------------------------------------------------------

TEST(PlanSize, FitsIntoTheScreenCentredOrAtTheTopLeft) {
  struct Case {
    int width, height;
    image::SizeWish wish;
    int want_width, want_height;  // of the scaled image
    int picture_width, left, top;
  };
  constexpr image::SizeWish kCentred{640, false, true, true};
  constexpr image::SizeWish kAsToday{640, false, false, false};
  const std::vector<Case> cases = {
      // Centred and enlarged, as image viewers show them.
      {640, 480, kCentred, 640, 480, 640, 0, 0},
      {1280, 960, kCentred, 640, 480, 640, 0, 0},
      {320, 240, kCentred, 640, 480, 640, 0, 0},                       // small: enlarged to fit
      {3000, 4000, kCentred, 360, 480, 640, 140, 0},                   // portrait
      {1920, 1080, kCentred, 640, 360, 640, 0, 60},                    // 16:9
      {5000, 200, kCentred, 640, 26, 640, 0, 227},                     // panorama
      {10, 10, kCentred, 480, 480, 640, 80, 0},                        // tiny
      {16, 2000, kCentred, 4, 480, 640, 318, 0},                       // narrower than 16
      {320, 240, {640, false, false, true}, 320, 240, 640, 160, 120},  // --no-enlarge
      {800, 600, {320, false, true, true}, 320, 240, 640, 160, 120},   // --width 320
      // --top-left --no-enlarge: the picture as wide as the image.
      {640, 480, kAsToday, 640, 480, 640, 0, 0},
      {300, 200, kAsToday, 300, 200, 300, 0, 0},
      {1000, 250, kAsToday, 640, 160, 640, 0, 0},
      {100, 1000, kAsToday, 48, 480, 48, 0, 0},
      {16, 2000, kAsToday, 4, 480, 16, 6, 0},  // centred in 16
      {10, 10, kAsToday, 10, 10, 16, 3, 0},
      {100, 5000, {640, true, false, false}, 100, 480, 100, 0, 0},  // crop keeps the width
      {1280, 1200, {640, true, false, false}, 640, 480, 640, 0, 0},
      {800, 600, {320, true, false, false}, 320, 480, 320, 0, 0},
      {200, 100, {320, false, false, false}, 200, 100, 200, 0, 0},
      {200, 100, {320, false, true, false}, 320, 160, 320, 0, 0},  // --top-left alone
  };
  for (const Case& c : cases) {
    image::SizePlan plan;
    const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) + " in " +
                             std::to_string(c.wish.box_width);
    ASSERT_EQ(image::PlanSize(c.width, c.height, c.wish, plan), "") << what;
    EXPECT_EQ(plan.width, c.want_width) << what;
    EXPECT_EQ(plan.height, c.want_height) << what;
    EXPECT_EQ(plan.picture_width, c.picture_width) << what;
    EXPECT_EQ(plan.left, c.left) << what;
    EXPECT_EQ(plan.top, c.top) << what;
    // The part used lies inside the image and is centred.
    EXPECT_GE(plan.x0, 0) << what;
    EXPECT_LE(plan.x0 + plan.source_width, c.width) << what;
    EXPECT_LE(plan.y0 + plan.source_height, c.height) << what;
    EXPECT_NEAR(plan.x0 * 2 + plan.source_width, c.width, 1.0) << what;
  }
}

TEST(Resample, ScalesInLinearLightAndCopiesWhatItNeedNotScale) {
  // One-pixel black and white stripes halved are half the light: linear
  // 0.5, not the sRGB code 128 (linear 0.22) that averaging codes gives.
  Image stripes = RgbaImage(1280, 960, 0, 0, 0, 255);
  for (int y = 0; y < 960; ++y) {
    for (int x = 1; x < 1280; x += 2) {
      uint8_t* p = &stripes.rgba[(static_cast<size_t>(y) * 1280 + x) * 4];
      p[0] = p[1] = p[2] = 255;
    }
  }
  image::SizePlan plan;
  ASSERT_EQ(image::PlanSize(1280, 960, {}, plan), "");
  const LinearImage half = image::Resample(stripes, plan);
  ASSERT_EQ(half.width, 640);
  ASSERT_EQ(half.height, 480);
  for (int x : {100, 101, 320, 500}) {
    EXPECT_NEAR(half.pixels[240 * 640 + x].g, 0.5f, 0.01f) << x;
  }

  // A picture that fits is copied pixel for pixel; transparency is
  // composited over black in linear light.
  Image small = RgbaImage(20, 2, 255, 255, 255, 255);
  small.rgba[4 * 1 + 3] = 0;    // pixel 1 transparent
  small.rgba[4 * 2 + 3] = 128;  // pixel 2 half covered
  small.rgba[4 * 3 + 0] = 10;   // pixel 3 dark red component
  const LinearImage same = Unscaled(small);
  EXPECT_EQ(same.pixels[0].r, 1.0f);
  EXPECT_EQ(same.pixels[1].r, 0.0f);
  EXPECT_NEAR(same.pixels[2].r, 128 / 255.0f, 1e-6f);
  EXPECT_NEAR(same.pixels[3].r, 0.0030353f, 2e-7f);  // code 10 in linear light
}

// --- colour ------------------------------------------------------------------

using image::Quality;

// Every way of quantising: each dither, fast and refined.
struct Way {
  Dither dither;
  Quality quality;
};
const Way kWays[] = {{Dither::kFloydSteinberg, Quality::kFast},
                     {Dither::kFloydSteinberg, Quality::kBest},
                     {Dither::kBayer, Quality::kFast},
                     {Dither::kBayer, Quality::kBest},
                     {Dither::kNone, Quality::kFast}};

std::string Name(const Way& way) {
  return "dither " + std::to_string(int(way.dither)) + ", quality " +
         std::to_string(int(way.quality));
}

TEST(Quantise, APictureOfDisplayColoursStaysItselfInEveryWay) {
  // Blocks of all 16 colours, 5 x 3 pixels each, with sharp edges between.
  LinearImage blocks = Flat(40, 6, {0, 0, 0});
  std::vector<uint8_t> expected(blocks.pixels.size());
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 40; ++x) {
      const uint8_t colour = static_cast<uint8_t>((x / 5 + 8 * (y / 3)) % 16);
      expected[static_cast<size_t>(y * 40 + x)] = colour;
      blocks.pixels[static_cast<size_t>(y * 40 + x)] = image::Display().linear[colour];
    }
  }
  for (const Way& way : kWays) {
    EXPECT_EQ(image::Quantise(blocks, way.dither, way.quality), expected) << Name(way);
  }
}

TEST(Quantise, GreyStaysOnTheFourGreys) {
  // A ramp from black to white, flat greys between the display's, and a
  // grey with the noise of a JPEG file (a level or two in each channel).
  Image ramp = RgbaImage(256, 24, 0, 0, 0, 255);
  for (size_t i = 0; i < ramp.rgba.size(); i += 4) {
    const uint8_t v = static_cast<uint8_t>((i / 4) % 256);
    ramp.rgba[i] = ramp.rgba[i + 1] = ramp.rgba[i + 2] = v;
  }
  std::vector<LinearImage> greys = {Unscaled(ramp), Unscaled(RgbaImage(64, 30, 128, 128, 128, 255)),
                                    Unscaled(RgbaImage(64, 30, 40, 40, 40, 255)),
                                    Unscaled(RgbaImage(64, 30, 200, 200, 200, 255))};
  Image noisy = RgbaImage(64, 30, 0, 0, 0, 255);
  Random random{3};
  for (size_t i = 0; i < noisy.rgba.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c)
      noisy.rgba[i + c] = static_cast<uint8_t>(127 + random.Next() % 3);
  }
  greys.push_back(Unscaled(noisy));

  for (const Way& way : kWays) {
    for (const LinearImage& grey : greys) {
      for (uint8_t c : image::Quantise(grey, way.dither, way.quality)) {
        ASSERT_TRUE(c == 0 || c == 8 || c == 7 || c == 15) << Name(way) << ": colour " << int(c);
      }
    }
  }
  // Refined, a flat grey takes only the two greys around its light: no dots
  // of black in a mid-grey, none of 555555 in a light one.
  struct Around {
    size_t grey;
    uint8_t dark, light;
  };
  const Around around[] = {{1, 8, 7}, {2, 0, 8}, {3, 7, 15}};
  for (const Way& way : kWays) {
    if (way.quality != Quality::kBest) continue;
    for (const Around& a : around) {
      for (uint8_t c : image::Quantise(greys[a.grey], way.dither, way.quality)) {
        ASSERT_TRUE(c == a.dark || c == a.light)
            << Name(way) << ": grey " << a.grey << ", colour " << int(c);
      }
    }
  }
  // Without dither, each grey is the grey nearest in lightness: #808080 is
  // AAAAAA (lightness 0.60 against 0.45 and 0.74), #404040 is 555555.
  EXPECT_EQ(image::Quantise(greys[1], Dither::kNone)[0], 7);
  EXPECT_EQ(image::Quantise(greys[2], Dither::kNone)[0], 8);
}

TEST(Quantise, DithersKeepTheMeanLightOfAnArea) {
  // Colours that mixes of display colours reach: a light pink, a dark grey,
  // a very dark blue and half brown (AA5500), half yellow (FFFF55).
  const Linear& brown = image::Display().linear[6];
  const Linear& yellow = image::Display().linear[14];
  const std::vector<Linear> colours = {
      {0.9f, 0.7f, 0.6f},
      {0.2f, 0.2f, 0.2f},
      {0.02f, 0.02f, 0.1f},
      {(brown.r + yellow.r) / 2, (brown.g + yellow.g) / 2, (brown.b + yellow.b) / 2}};
  auto lightness = [](double r, double g, double b) {
    return 116 * cbrt(0.2126 * r + 0.7152 * g + 0.0722 * b) - 16;
  };
  for (const Way& way : kWays) {
    if (way.dither == Dither::kNone) continue;
    for (const Linear& c : colours) {
      const std::vector<uint8_t> out = image::Quantise(Flat(128, 128, c), way.dither, way.quality);
      const double r = MeanLinear(out, 0), g = MeanLinear(out, 1), b = MeanLinear(out, 2);
      if (way.quality == Quality::kFast) {
        // The ordered dither mixes 16 colours a pixel: its means lie on a
        // coarser grid.
        const double tolerance = way.dither == Dither::kBayer ? 0.035 : 0.01;
        EXPECT_NEAR(r, c.r, tolerance) << Name(way);
        EXPECT_NEAR(g, c.g, tolerance) << Name(way);
        EXPECT_NEAR(b, c.b, tolerance) << Name(way);
      } else {
        // Refined, the pattern is quieter at the price of a little of the
        // mean's exact colour, as the eye's blur rewards; its lightness stays.
        EXPECT_NEAR(lightness(r, g, b), lightness(c.r, c.g, c.b), 2.5) << Name(way);
      }
    }
  }
}

double DeltaE(const Linear& x, const Linear& y) {
  const scielab::Lab a = scielab::ToLab(x), b = scielab::ToLab(y);
  return sqrt((a.l - b.l) * (a.l - b.l) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b));
}

Linear MeanOf(const std::vector<uint8_t>& colours, int w, int x0, int y0, int size) {
  double sum[3] = {0, 0, 0};
  for (int y = y0; y < y0 + size; ++y) {
    for (int x = x0; x < x0 + size; ++x) {
      const Linear& l = image::Display().linear[colours[static_cast<size_t>(y * w + x)]];
      sum[0] += l.r, sum[1] += l.g, sum[2] += l.b;
    }
  }
  const double n = double(size) * size;
  return Linear{float(sum[0] / n), float(sum[1] / n), float(sum[2] / n)};
}

TEST(Quantise, FlatColoursKeepTheirHueWithoutBands) {
  // Saturated and dark flats that no mix of display colours reaches
  // exactly: the default's mean of the dithered area is at least as near
  // the colour as the nearest single display colour is (a yellow does not
  // turn green, an orange is not striped olive), and every block of 16 x 16
  // pixels has nearly the mean of the whole (no band or stripe).
  const uint32_t flats[] = {0xFFFF00, 0xFF8000, 0xFFD700, 0xFF00FF, 0xC68642,
                            0x292420, 0x0B1026, 0x3B2219, 0xD2B48C, 0x800000};
  const int size = 128;
  for (uint32_t rgb : flats) {
    const Image flat =
        RgbaImage(size, size, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255);
    const LinearImage picture = Unscaled(flat);
    const Linear& c = picture.pixels[0];
    double nearest = 1e9;
    for (const Linear& d : image::Display().linear) nearest = std::min(nearest, DeltaE(c, d));
    for (const Way& way : kWays) {
      if (way.dither != Dither::kFloydSteinberg || way.quality != Quality::kFast) continue;
      const std::vector<uint8_t> out = image::Quantise(picture, way.dither, way.quality);
      const Linear mean = MeanOf(out, size, 0, 0, size);
      char name[16];
      snprintf(name, sizeof name, "#%06X", rgb);
      EXPECT_LE(DeltaE(c, mean), nearest + 0.5) << Name(way) << ", " << name;
      double farthest = 0;
      for (int y = 0; y < size; y += 16) {
        for (int x = 0; x < size; x += 16)
          farthest = std::max(farthest, DeltaE(MeanOf(out, size, x, y, 16), mean));
      }
      EXPECT_LT(farthest, 6.0) << Name(way) << ", " << name;
    }
  }
}

TEST(Quantise, RareDotsOfAFlatAreNotGatheredInRows) {
  // Dark flats whose mix holds a few dots of colours other than its two
  // main ones (red and brown in a dark skin, blue in a night sky): those
  // dots lie scattered, not lined up in a few rows that the eye sees as
  // stripes. Counted: the rows that hold at least one such dot, against the
  // rows that as many dots thrown at random would touch.
  const uint32_t flats[] = {0x292420, 0x2E2A26, 0x1E2428, 0x3B2219, 0x0B1026, 0x8D5524};
  const int w = 256, h = 192;
  for (uint32_t rgb : flats) {
    const Image flat = RgbaImage(w, h, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255);
    const std::vector<uint8_t> out =
        image::Quantise(Unscaled(flat), Dither::kFloydSteinberg, Quality::kFast);
    std::array<int, 16> count{};
    for (uint8_t c : out) ++count[c];
    std::array<int, 16> order{};
    for (int k = 0; k < 16; ++k) order[static_cast<size_t>(k)] = k;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      return count[static_cast<size_t>(a)] > count[static_cast<size_t>(b)];
    });
    auto rare = [&](uint8_t c) { return c != order[0] && c != order[1]; };
    int dots = 0, rows = 0;
    for (int y = 0; y < h; ++y) {
      int here = 0;
      for (int x = 0; x < w; ++x) here += rare(out[static_cast<size_t>(y * w + x)]);
      dots += here, rows += here > 0;
    }
    char name[16];
    snprintf(name, sizeof name, "#%06X", rgb);
    if (dots < h) continue;  // too few to line up in a way that shows
    const double scattered = h * (1 - pow(1 - 1.0 / h, dots));
    EXPECT_GE(rows, 0.6 * scattered) << name << ": " << dots << " rare dots in " << rows
                                     << " rows (scattered: " << scattered << ")";
  }
}

TEST(Quantise, ABrownTakesNoDotsOfGreen) {
  // #8D5524 lies between the brown, the dark grey and black; the green
  // (0x00AA00) is of another hue: hardly a dot of it, at most 1 in 1000.
  const int w = 256, h = 192;
  const Image flat = RgbaImage(w, h, 0x8D, 0x55, 0x24, 255);
  const std::vector<uint8_t> out =
      image::Quantise(Unscaled(flat), Dither::kFloydSteinberg, Quality::kFast);
  const Linear green = image::Display().linear[2];
  ASSERT_LT(green.r, 0.01f);
  ASSERT_GT(green.g, 0.3f);
  ASSERT_LT(green.b, 0.01f);
  const auto greens = std::count(out.begin(), out.end(), uint8_t{2});
  EXPECT_LE(greens, w * h / 1000) << greens << " dots of green";
}

TEST(Quantise, ASmoothRampStaysDitheredAlongItsWholeLength) {
  // Hues from green through light green to cyan, none of them a display
  // colour: no stretch of the ramp may become one flat colour.
  LinearImage ramp = Flat(320, 32, {0, 0, 0});
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 320; ++x) {
      const float t = x / 319.0f;
      ramp.pixels[static_cast<size_t>(y * 320 + x)] = {0.12f + 0.1f * t, 0.75f, 0.2f + 0.5f * t};
    }
  }
  for (const Way& way : kWays) {
    if (way.dither == Dither::kNone) continue;
    const std::vector<uint8_t> out = image::Quantise(ramp, way.dither, way.quality);
    for (int x0 = 0; x0 < 320; x0 += 16) {
      bool mixed = false;
      for (int y = 0; y < 32 && !mixed; ++y) {
        for (int x = x0; x < x0 + 16; ++x)
          mixed |= out[static_cast<size_t>(y * 320 + x)] != out[0 + static_cast<size_t>(x0)];
      }
      EXPECT_TRUE(mixed) << Name(way) << ": columns " << x0 << " to " << x0 + 15 << " are flat";
    }
  }
}

TEST(Quantise, TheSameInputGivesTheSameColours) {
  // A picture of many colours, tall enough for several bands of threads.
  LinearImage picture = Flat(203, 150, {0, 0, 0});
  Random random{5};
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const float x = static_cast<float>(i % 203) / 203, y = static_cast<float>(i / 203) / 150;
    const float noise = static_cast<float>(random.Next() % 100) / 2000;
    picture.pixels[i] = {x * x + noise, y, 0.5f * (1 - x) + noise};
  }
  for (const Way& way : kWays) {
    EXPECT_EQ(image::Quantise(picture, way.dither, way.quality),
              image::Quantise(picture, way.dither, way.quality))
        << Name(way);
  }
}

TEST(Quantise, TransparentPartsBecomeColourZero) {
  const Image clear = RgbaImage(32, 4, 255, 255, 255, 0);
  for (const Way& way : kWays) {
    const std::vector<uint8_t> out = image::Quantise(Unscaled(clear), way.dither, way.quality);
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0)) << Name(way);
  }
}

// Error diffusion goes left to right along even rows and right to left along
// odd ones. A row under exact display colours gets no error from above; in
// it two neighbouring pixels of a dark grey, a little nearer black than the
// dark grey display colour, on black: the one done first becomes black, and
// its error, going on along the row, lifts the other to the dark grey.
TEST(Quantise, ErrorDiffusionRunsSerpentine) {
  const int w = 24, x0 = 11;
  const Linear dark{0.035f, 0.035f, 0.035f};
  for (int rows_above : {0, 1, 2, 3}) {
    // Rows of black, white and black again above: exact colours.
    LinearImage picture = Flat(w, rows_above + 1, {0, 0, 0});
    for (int x = 0; x < w; ++x) {
      if (rows_above >= 2) picture.pixels[static_cast<size_t>(w + x)] = {1, 1, 1};
    }
    const size_t at = static_cast<size_t>(rows_above * w + x0);
    picture.pixels[at] = picture.pixels[at + 1] = dark;
    const std::vector<uint8_t> out = image::Quantise(picture, Dither::kFloydSteinberg);
    const bool forward = rows_above % 2 == 0;
    EXPECT_EQ(out[forward ? at : at + 1], 0) << "row " << rows_above;
    EXPECT_EQ(out[forward ? at + 1 : at], 8) << "row " << rows_above;
    for (size_t i = 0; i < out.size(); ++i) {
      if (i == at || i == at + 1) continue;
      EXPECT_EQ(out[i], picture.pixels[i].r > 0.5f ? 15 : 0) << "pixel " << i;
    }
  }
}

// The same image and options give the same bytes, on every machine and in
// every release that keeps the method: a small image's picture file, byte
// for byte, in every way.
TEST(MakePicture, ASmallImageGivesTheseBytes) {
  // 16 x 3: hues across, light down, and a grey in the last column.
  Image small;
  small.width = 16, small.height = 3;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint8_t v = static_cast<uint8_t>(60 + 70 * y);
      if (x == 15) {
        small.rgba.insert(small.rgba.end(), {v, v, v, 255});
      } else {
        small.rgba.insert(small.rgba.end(), {static_cast<uint8_t>(17 * x), v,
                                             static_cast<uint8_t>(255 - 17 * x), 255});
      }
    }
  }
  struct Case {
    Way way;
    Bytes bytes;
  };
  const Case cases[] = {
      {{Dither::kFloydSteinberg, Quality::kFast},
       {0x00, 0x10, 0x91, 0x10, 0x90, 0x11, 0x80, 0x50, 0x80, 0x40, 0x60, 0x40, 0x60, 0xC1,
        0x00, 0x92, 0x30, 0x10, 0x70, 0x30, 0x80, 0x70, 0x60, 0x70, 0x60, 0xC0, 0x60, 0xC0,
        0x80, 0xB0, 0x31, 0xB0, 0x32, 0x70, 0xA0, 0x70, 0x20, 0xE0, 0x70, 0xE1, 0x70}},
      {{Dither::kFloydSteinberg, Quality::kBest},
       {0x00, 0x10, 0x94, 0x80, 0x90, 0x80, 0x60, 0x10, 0x80, 0xC0, 0x40, 0xC0, 0x60, 0x00,
        0x90, 0x30, 0x90, 0x30, 0x80, 0x50, 0x30, 0xC0, 0x80, 0x30, 0xC0, 0x60, 0xC0, 0x20,
        0xC0, 0x80, 0x33, 0x20, 0xB0, 0x21, 0xA0, 0x20, 0xA0, 0xC0, 0xA0, 0xC0, 0xE0, 0x70}},
      {{Dither::kBayer, Quality::kFast},
       {0x00, 0x10, 0x12, 0x90, 0x00, 0x80, 0x10, 0x50, 0x80, 0x50, 0x40, 0x50,
        0x40, 0x60, 0x40, 0x80, 0x30, 0x90, 0x30, 0x90, 0x30, 0x60, 0x30, 0x60,
        0x30, 0x60, 0x70, 0x60, 0x70, 0x60, 0xA0, 0x80, 0x30, 0xB0, 0x90, 0x31,
        0xA0, 0x20, 0x70, 0x20, 0xA0, 0x60, 0xA0, 0x60, 0xE0, 0x60, 0x70}},
      {{Dither::kBayer, Quality::kBest},
       {0x00, 0x10, 0x94, 0x80, 0x90, 0x80, 0x60, 0x10, 0x80, 0xC0, 0x40, 0xC0, 0x60, 0x00,
        0x90, 0x30, 0x90, 0x30, 0x80, 0x50, 0x30, 0xC0, 0x80, 0x30, 0xC0, 0x60, 0xC0, 0x20,
        0xC0, 0x80, 0x33, 0x20, 0xB0, 0x21, 0xA0, 0x20, 0xA0, 0xC0, 0xA0, 0xC0, 0xE0, 0x70}},
      {{Dither::kNone, Quality::kFast},
       {0x00, 0x10, 0x95, 0x52, 0x42, 0x60, 0xC1, 0x80, 0x93, 0x33, 0x70, 0x63, 0xC1, 0x70, 0x36,
        0x73, 0xA0, 0xE2, 0x70}},
  };
  for (const Case& c : cases) {
    Bytes picture;
    // At its own size at the top left: the bytes of the dither alone.
    ASSERT_EQ(
        image::MakePicture(small, {640, false, false, false}, c.way.dither, picture, c.way.quality),
        "")
        << Name(c.way);
    std::string listed;
    for (uint8_t b : picture) {
      char hex[8];
      snprintf(hex, sizeof hex, "0x%02X, ", b);
      listed += hex;
    }
    EXPECT_EQ(picture, c.bytes) << Name(c.way) << ": " << listed;
  }
}

// --- reading images -------------------------------------------------------

std::string Read(const Bytes& bytes, Image& im) {
  return image::ReadImage(bytes, im);
}

TEST(ReadImage, NetpbmFormats) {
  struct Case {
    const char* what;
    Bytes bytes;
    int width, height;
    Bytes rgba;
  };
  const std::vector<Case> cases = {
      {"P3 plain colour",
       B("P3\n# a comment\n2 1\n255\n255 0 0  0 0 255\n"),
       2,
       1,
       {255, 0, 0, 255, 0, 0, 255, 255}},
      {"P6 raw colour", B("P6 1 1 255\n\x10\x20\x30"), 1, 1, {0x10, 0x20, 0x30, 255}},
      {"P5 16-bit grey",
       B(std::string("P5\n2 1\n65535\n\xff\xff\x80\x00", 18)),
       2,
       1,
       {255, 255, 255, 255, 128, 128, 128, 255}},
      {"P2 plain grey, maxval 15", B("P2 2 1 15 15 0"), 2, 1, {255, 255, 255, 255, 0, 0, 0, 255}},
      {"P1 plain bitmap: 1 is black",
       B("P1\n3 1\n0 1 0"),
       3,
       1,
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"P4 raw bitmap",
       B("P4\n3 1\n\x40"),
       3,
       1,
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"P7 RGB_ALPHA",
       B("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE "
         "RGB_ALPHA\nENDHDR\n\x01\x02\x03\x80"),
       1,
       1,
       {1, 2, 3, 0x80}},
      {"P7 GRAYSCALE_ALPHA",
       B("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n\x40\xff"),
       1,
       1,
       {0x40, 0x40, 0x40, 255}},
  };
  for (const Case& c : cases) {
    Image im;
    ASSERT_EQ(Read(c.bytes, im), "") << c.what;
    EXPECT_EQ(im.width, c.width) << c.what;
    EXPECT_EQ(im.height, c.height) << c.what;
    EXPECT_EQ(im.rgba, c.rgba) << c.what;
  }
}

TEST(ReadImage, BrokenOrHugeFilesAreRefusedWithAReason) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message_part;
  };
  Bytes huge_bmp = B("BM");
  huge_bmp.resize(54, 0);
  huge_bmp[14] = 40;                         // BITMAPINFOHEADER
  huge_bmp[18] = 0x40, huge_bmp[19] = 0x9C;  // width 40,000
  huge_bmp[22] = 0x40, huge_bmp[23] = 0x9C;  // height 40,000
  const std::vector<Case> cases = {
      {"pixels cut short", B("P6\n2 2\n255\n\x01\x02\x03"), "cut short"},
      {"plain pixels cut short", B("P3 2 1 255 1 2 3 4"), "cut short"},
      {"no pixels", B("P6\n0 1\n255\n"), "no pixels"},
      {"maxval 0", B(std::string("P5\n1 1\n0\n\0", 11)), "maxval"},
      {"a sample above maxval", B("P3 1 1 100 101 0 0"), "above maxval"},
      {"too many pixels", B("P5\n60000 60000\n255\n"), "more than"},
      {"a PAM header without its size", B("P7\nWIDTH 1\nENDHDR\n"), "lacks"},
      {"a PAM header line unknown",
       B("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nCOLOUR 3\nENDHDR\n\x01"), "unknown"},
      {"a BMP too large, refused from its header", huge_bmp, "more than"},
      {"a PNG cut short", B("\x89PNG\r\n\x1a\n\0\0"), "PNG"},
      {"a JPEG cut short", B("\xff\xd8\xff\xe0"), "JPEG"},
      {"a GIF cut short", B("GIF89a\x01"), "GIF"},
      // A frame that giflib refuses with an error it has no text for.
      {"a GIF with a broken frame",
       B(std::string("GIF89a\x14\x00\x06\x00\xf2\x00\x00\xff\x00\x00\xcc\x00\x33\x99\x00\x66"
                     "\x66\x00\x99\x33\x00\xcc\x00\x00\xff\xff\xff\xff\x00\x00\x00\x21\xf9\x04"
                     "\x00\x00\x00\x00\x00\x21\xff\x0b"
                     "maIgeMagick\x0dgamma=0.45455\x00"
                     "\x2c\xff\x48\xaa\xae\x6b\x02\xce\x00\x3b",
                     84)),
       "GIF"},
      {"something else", B("hello"), "not an image"},
      {"nothing", B(""), "not an image"},
  };
  for (const Case& c : cases) {
    Image im;
    const std::string error = Read(c.bytes, im);
    EXPECT_NE(error.find(c.message_part), std::string::npos) << c.what << ": \"" << error << "\"";
  }
}

// A smooth colour gradient as a baseline JPEG of good quality, in memory.
Bytes GradientJpeg(int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &data, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      row[x * 3 + 0] = static_cast<uint8_t>(x * 255 / width);
      row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / height);
      row[x * 3 + 2] = static_cast<uint8_t>(128 + 60 * sin(x * 0.05));
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(data, data + size);
  free(data);
  return out;
}

// A JPEG decodes at the least of 1/8, 1/4, 1/2 and its full size that the
// least scale allows, tells its full size then, and the smaller image is the
// larger one averaged.
TEST(ReadImage, JpegDecodesAsSmallAsTheLeastScaleAllows) {
  const Bytes jpeg = GradientJpeg(256, 160);
  Image full;
  ASSERT_EQ(image::ReadImage(jpeg, full), "");
  ASSERT_EQ(full.width, 256);
  struct Case {
    double least;  // < 0: no least scale given
    int width, height;
  };
  for (const Case& c : {Case{-1, 256, 160}, Case{0, 256, 160}, Case{1, 256, 160}, Case{2, 256, 160},
                        Case{0.9, 256, 160}, Case{0.51, 256, 160}, Case{0.5, 128, 80},
                        Case{0.45, 128, 80}, Case{0.3, 128, 80}, Case{0.25, 64, 40},
                        Case{0.2, 64, 40}, Case{0.125, 32, 20}, Case{0.01, 32, 20}}) {
    SCOPED_TRACE("least scale " + std::to_string(c.least));
    image::ReadOptions options;
    int asked_width = 0, asked_height = 0;
    if (c.least >= 0) {
      options.least_scale = [&](int width, int height) {
        asked_width = width, asked_height = height;
        return c.least;
      };
    }
    Image im;
    ASSERT_EQ(image::ReadImage(jpeg, im, options), "");
    EXPECT_EQ(im.width, c.width);
    EXPECT_EQ(im.height, c.height);
    if (c.least >= 0) {
      EXPECT_EQ(asked_width, 256);
      EXPECT_EQ(asked_height, 160);
    }
    EXPECT_EQ(im.FullWidth(), 256);
    EXPECT_EQ(im.FullHeight(), 160);
    const int f = 256 / im.width;
    double worst = 0;
    for (int y = 0; y < im.height; ++y) {
      for (int x = 0; x < im.width; ++x) {
        for (int k = 0; k < 3; ++k) {
          double sum = 0;
          for (int dy = 0; dy < f; ++dy) {
            for (int dx = 0; dx < f; ++dx) {
              sum += full.rgba[((static_cast<size_t>(y) * f + dy) * 256 + x * f + dx) * 4 + k];
            }
          }
          const double got = im.rgba[(static_cast<size_t>(y) * im.width + x) * 4 + k];
          worst = std::max(worst, fabs(got - sum / (f * f)));
        }
      }
    }
    EXPECT_LE(worst, 8.0);
  }
}

TEST(ReadImage, BmpAndPngGiveTheSamePixels) {
  // 3 x 2 pixels, 24-bit, rows stored bottom up and padded to 4 bytes.
  const uint8_t top[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const uint8_t bottom[3][3] = {{10, 20, 30}, {40, 50, 60}, {255, 255, 255}};
  Bytes bmp = {'B', 'M', 70,   0,    0, 0, 0,    0,    0, 0, 54, 0, 0, 0, 40, 0, 0,  0,
               3,   0,   0,    0,    2, 0, 0,    0,    1, 0, 24, 0, 0, 0, 0,  0, 16, 0,
               0,   0,   0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0,  0, 0, 0, 0,  0, 0,  0};
  for (const auto* row : {bottom, top}) {
    for (int x = 0; x < 3; ++x) bmp.insert(bmp.end(), {row[x][2], row[x][1], row[x][0]});
    bmp.insert(bmp.end(), 3, 0);
  }
  Image from_bmp;
  ASSERT_EQ(Read(bmp, from_bmp), "");

  std::vector<uint8_t> rgb;
  for (const auto* row : {top, bottom}) {
    for (int x = 0; x < 3; ++x) rgb.insert(rgb.end(), row[x], row[x] + 3);
  }
  char* data = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&data, &size);
  ASSERT_EQ(pc::WritePng(memory, rgb.data(), 3, 2), "");
  fclose(memory);
  Image from_png;
  ASSERT_EQ(Read(Bytes(data, data + size), from_png), "");
  free(data);

  EXPECT_EQ(from_bmp.width, 3);
  EXPECT_EQ(from_bmp.height, 2);
  EXPECT_EQ(from_bmp.rgba, from_png.rgba);
  EXPECT_EQ(from_png.rgba[0], 255);
  EXPECT_EQ(from_png.rgba[4 * 3 + 0], 10);
}

}  // namespace
