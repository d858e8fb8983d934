#include "image/quantise.hpp"

#include <math.h>

#include <algorithm>
#include <array>
#include <functional>
#include <system_error>
#include <thread>

#include "image/refine.hpp"

namespace image {

namespace {

// Floyd-Steinberg's bands (see QuantiseFloydSteinberg).
constexpr int kBandRows = 32;
constexpr int kWarmUpRows = 8;

// A colour wanted, the source's plus the error that came to it, is kept
// within -1 to 2 in each channel. It is chosen for as it stands, beyond the
// display's range too: a red that has fallen behind makes a redder choice
// even where the channel is already full. The bound keeps a colour that no
// mix of display colours reaches from piling up error without end.
inline Linear Bounded(Linear c) {
  return Linear{std::clamp(c.r, -1.0f, 2.0f), std::clamp(c.g, -1.0f, 2.0f),
                std::clamp(c.b, -1.0f, 2.0f)};
}

// The greys from dark to light, and the light halfway between neighbours
// in lightness (Oklab's lightness of a grey is the cube root of its light).
constexpr uint8_t kGreys[4] = {0, 8, 7, 15};
struct GreyBounds {
  float bound[3];
  GreyBounds() {
    for (int i = 0; i < 3; ++i) {
      const float mid =
          (CubeRoot(Display().linear[kGreys[i]].g) + CubeRoot(Display().linear[kGreys[i + 1]].g)) /
          2;
      bound[i] = mid * mid * mid;
    }
  }
};

inline float Luminance(const Linear& c) {
  return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

// The grey nearest in lightness to linear light `y`.
inline uint8_t NearestGrey(float y) {
  static const GreyBounds bounds;
  const int i = (y >= bounds.bound[0]) + (y >= bounds.bound[1]) + (y >= bounds.bound[2]);
  return kGreys[i];
}

uint8_t Nearest(const Linear& c) {
  if (NearlyGrey(c)) return NearestGrey(Luminance(c));
  return NearestColour(Display(), ToOklab(c));
}

std::vector<uint8_t> QuantiseNearest(const LinearImage& picture) {
  std::vector<uint8_t> out(picture.pixels.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = Nearest(picture.pixels[i]);
  return out;
}

// Serpentine Floyd-Steinberg: rows alternate direction, and each pixel's
// error (what was wanted, plus what came to it, minus the colour chosen) goes
// 7/16 ahead, 3/16 behind below, 5/16 below and 1/16 ahead below.
//
// The error is carried in linear light, all of it, so an area keeps its
// mean light exactly; the choice is made in linear light raised to kPower
// (in each channel), a space between linear light and the eye's lightness,
// where the nearest colour by plain distance is near to the eye too. The
// colour wanted is held within kLowest to kHighest: a colour that no mix of
// display colours reaches (a saturated yellow, a dark brown) then neither
// piles up error that swings the choice to far colours of another hue (dots
// of green in a yellow, of blue and green in a dark skin), nor makes bands
// of its neighbours. A grey pixel (NearlyGrey) chooses between the two greys
// around its light. Any other pixel's choice is made for the colour wanted
// moved a little (kJitter) by a fixed hash of its place; the error carried
// is that of the colour wanted itself. Without it, the rare dots of a dark
// flat (red in a dark skin) fire all along a row at once, in rows some 16
// pixels apart, which the eye sees as lines.
//
// The picture is dithered in bands of at most kBandRows rows. A band does
// rows `first` to `end` - 1; it starts up to kWarmUpRows earlier and throws
// those rows away: they only bring the error flowing down into `first` near
// what it would be. The bands are fixed by the picture's height alone, so the
// result does not depend on the machine or on how threads are scheduled.
constexpr float kPower = 0.8f;
constexpr float kLowest = -0.07f, kHighest = 1.3f;
constexpr float kJitter = 0.01f;

// x^kPower for x in linear light within kLowest to kHighest, through a
// table; below 0 it is -(-x)^kPower.
struct PowerTable {
  static constexpr int kSteps = 4096;
  static constexpr float kScale = kSteps / (kHighest - kLowest);
  float at[kSteps + 2];
  PowerTable() {
    for (int i = 0; i <= kSteps + 1; ++i) {
      const float x = std::min(kHighest, kLowest + float(i) / kScale);
      at[i] = x < 0 ? -powf(-x, kPower) : powf(x, kPower);
    }
  }
  float operator()(float x) const {
    const float t = (std::clamp(x, kLowest, kHighest) - kLowest) * kScale;
    const int i = static_cast<int>(t);
    return at[i] + (t - static_cast<float>(i)) * (at[i + 1] - at[i]);
  }
};

// The display's colours in the power space, and the search among them.
struct Powered {
  const LinearImage& picture;
  const PowerTable& power;
  std::array<Linear, 16> colours;  // the display's, in the power space
  std::array<Linear, 16> linear;   // the display's in linear light
  ColourSearch search;
  // For each of the three pairs of neighbouring greys (see kGreys), the
  // power-space light halfway between them.
  float grey_middle[3];
  Powered(const LinearImage& p, const PowerTable& table) : picture(p), power(table) {
    std::array<std::array<float, 3>, 16> points{};
    for (size_t k = 0; k < 16; ++k) {
      const Linear& c = Display().linear[k];
      linear[k] = c;
      colours[k] = Linear{power(c.r), power(c.g), power(c.b)};
      points[k] = {colours[k].r, colours[k].g, colours[k].b};
    }
    search = MakeSearch(points);
    for (int i = 0; i < 3; ++i) {
      grey_middle[i] = (colours[kGreys[i]].g + colours[kGreys[i + 1]].g) / 2;
    }
  }
};

struct Band {
  int y = 0;  // the row being done
  int first = 0, end = 0;
  // The errors coming to this row and to the next, with a pixel of margin
  // on either side so that neighbours never need a test.
  std::vector<Linear> here, below;
};

// The lower of the two greys around linear light `y`: 0 to 2 in kGreys.
inline int GreyPair(float y) {
  const DisplayColours& display = Display();
  return (y >= display.linear[kGreys[1]].g) + (y >= display.linear[kGreys[2]].g);
}

// `c` moved by up to kJitter in each channel, by a fixed hash of the pixel's
// place (no random state: the same picture gives the same bytes however it
// is split among threads).
inline Linear Jittered(const Linear& c, int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12, h *= 0x297A2D39u, h ^= h >> 15;
  auto part = [&](int shift) {
    return (static_cast<float>((h >> shift) & 0x3FF) / 1023.0f - 0.5f) * (2 * kJitter);
  };
  return Linear{c.r + part(0), c.g + part(10), c.b + part(20)};
}

inline void DiffusePixel(const Powered& powered, Band& band, int i, uint8_t* out) {
  const LinearImage& picture = powered.picture;
  const int w = picture.width;
  const bool forward = band.y % 2 == 0;
  const int x = forward ? i : w - 1 - i;
  const int step = forward ? 1 : -1;
  const size_t at = static_cast<size_t>(band.y) * static_cast<size_t>(w) + static_cast<size_t>(x);
  const Linear& linear = picture.pixels[at];
  const Linear& carried = band.here[static_cast<size_t>(x + 1)];
  const Linear wanted{std::clamp(linear.r + carried.r, kLowest, kHighest),
                      std::clamp(linear.g + carried.g, kLowest, kHighest),
                      std::clamp(linear.b + carried.b, kLowest, kHighest)};
  const PowerTable& power = powered.power;
  const Linear chosen{power(wanted.r), power(wanted.g), power(wanted.b)};
  uint8_t colour;
  if (NearlyGrey(linear)) {
    const int pair = GreyPair(Luminance(linear));
    colour = kGreys[pair + (Luminance(chosen) >= powered.grey_middle[pair])];
  } else {
    const Linear shaken = Jittered(chosen, x, band.y);
    colour = Nearest(powered.search, shaken.r, shaken.g, shaken.b);
  }
  if (band.y >= band.first) out[at] = colour;
  const Linear& got = powered.linear[colour];
  const float er = wanted.r - got.r;
  const float eg = wanted.g - got.g;
  const float eb = wanted.b - got.b;
  auto give = [&](std::vector<Linear>& line, int column, float share) {
    Linear& c = line[static_cast<size_t>(column + 1)];
    c.r += er * share, c.g += eg * share, c.b += eb * share;
  };
  give(band.here, x + step, 7.0f / 16);
  give(band.below, x - step, 3.0f / 16);
  give(band.below, x, 5.0f / 16);
  give(band.below, x + step, 1.0f / 16);
}

// N bands side by side, pixel by pixel: the processor overlaps their work,
// which within one band waits on each pixel's choice before the next.
template <int N>
void DiffuseBands(const Powered& powered, Band* bands, uint8_t* out) {
  const int width = powered.picture.width;
  for (;;) {
    bool active[N];
    bool any = false;
    for (int b = 0; b < N; ++b) {
      active[b] = bands[b].y < bands[b].end;
      any |= active[b];
      if (active[b]) std::fill(bands[b].below.begin(), bands[b].below.end(), Linear{0, 0, 0});
    }
    if (!any) return;
    for (int i = 0; i < width; ++i) {
      for (int b = 0; b < N; ++b) {
        if (active[b]) DiffusePixel(powered, bands[b], i, out);
      }
    }
    for (int b = 0; b < N; ++b) {
      if (active[b]) std::swap(bands[b].here, bands[b].below), ++bands[b].y;
    }
  }
}

std::vector<uint8_t> QuantiseFloydSteinberg(const LinearImage& picture) {
  std::vector<uint8_t> out(picture.pixels.size());
  static const PowerTable power;
  const Powered powered(picture, power);
  const int count = (picture.height + kBandRows - 1) / kBandRows;
  std::vector<Band> bands(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    // Bands of equal height, give or take a row.
    Band& band = bands[static_cast<size_t>(k)];
    band.first = picture.height * k / count;
    band.end = picture.height * (k + 1) / count;
    band.y = std::max(0, band.first - kWarmUpRows);
    band.here.assign(static_cast<size_t>(picture.width) + 2, Linear{0, 0, 0});
    band.below = band.here;
  }
  // Two bands a thread; the last pair (or the one band left) on this one.
  std::vector<std::thread> threads;
  int k = 0;
  for (; k + 2 < count; k += 2) {
    Band* pair = &bands[static_cast<size_t>(k)];
    try {
      threads.emplace_back(DiffuseBands<2>, std::cref(powered), pair, out.data());
    } catch (const std::system_error&) {
      DiffuseBands<2>(powered, pair, out.data());  // no thread to be had: the same work here
    }
  }
  if (count - k == 2) {
    DiffuseBands<2>(powered, &bands[static_cast<size_t>(k)], out.data());
  } else {
    DiffuseBands<1>(powered, &bands[static_cast<size_t>(k)], out.data());
  }
  for (std::thread& t : threads) t.join();
  return out;
}

// The two greys whose light brackets `y`: choosing the nearer in light of
// them again and again, the error carried on, mixes them in the right
// proportion and never reaches for a farther grey (the nearest in lightness
// of a wanted light that has swung past can be two greys away: dots of
// 555555 in a light grey of AAAAAA and FFFFFF).
struct Bracket {
  uint8_t dark = 0, light = 0;
  float middle = 0;
  explicit Bracket(float y) {
    const DisplayColours& display = Display();
    int i = 0;
    while (i < 2 && y >= display.linear[kGreys[i + 1]].g) ++i;
    dark = kGreys[i], light = kGreys[i + 1];
    middle = (display.linear[dark].g + display.linear[light].g) / 2;
  }
  uint8_t Choose(float wanted) const { return wanted >= middle ? light : dark; }
};

// Ordered dither over a mix: for each pixel, 16 colours are chosen one after
// another so that their mean in linear light comes close to the pixel's
// colour (a grey's of the two greys around it); sorted from dark to light,
// the Bayer matrix picks one of them.
std::vector<uint8_t> QuantiseBayer(const LinearImage& picture) {
  static constexpr uint8_t kBayer[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const DisplayColours& display = Display();
  std::vector<uint8_t> out(picture.pixels.size());
  std::array<uint8_t, 16> mix{};
  Linear last{-1, -1, -1};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const size_t at =
          static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x);
      const Linear& c = picture.pixels[at];
      if (c.r != last.r || c.g != last.g || c.b != last.b) {
        last = c;
        Linear error{0, 0, 0};
        const bool grey = NearlyGrey(c);
        const Bracket greys(Luminance(c));
        for (uint8_t& m : mix) {
          const Linear wanted = Bounded(Linear{c.r + error.r, c.g + error.g, c.b + error.b});
          m = grey ? greys.Choose(Luminance(wanted)) : Nearest(wanted);
          const Linear& got = display.linear[m];
          error.r += c.r - got.r, error.g += c.g - got.g, error.b += c.b - got.b;
        }
        std::stable_sort(mix.begin(), mix.end(), [&](uint8_t a, uint8_t b) {
          return display.oklab[a].l < display.oklab[b].l;
        });
      }
      out[at] = mix[kBayer[y & 3][x & 3]];
    }
  }
  return out;
}

}  // namespace

bool ParseDither(const std::string& name, Dither& dither) {
  if (name == "fs") {
    dither = Dither::kFloydSteinberg;
  } else if (name == "none") {
    dither = Dither::kNone;
  } else if (name == "bayer") {
    dither = Dither::kBayer;
  } else {
    return false;
  }
  return true;
}

bool ParseQuality(const std::string& name, Quality& quality) {
  if (name == "fast") {
    quality = Quality::kFast;
  } else if (name == "best") {
    quality = Quality::kBest;
  } else {
    return false;
  }
  return true;
}

std::vector<uint8_t> Quantise(const LinearImage& picture, Dither dither, Quality quality) {
  switch (dither) {
    case Dither::kNone:
      return QuantiseNearest(picture);
    case Dither::kBayer:
    case Dither::kFloydSteinberg:
      break;
  }
  if (quality == Quality::kBest) {
    // Refined, both dithers start from the ordered one: its regular, fine
    // pattern of a few colours is the nearer start to what the eye finds
    // quietest (diffusion's worms and stray far colours of a flat area are
    // local minima the refinement cannot climb out of).
    std::vector<uint8_t> out = QuantiseBayer(picture);
    Refine(picture, out, kBestPasses);
    return out;
  }
  return dither == Dither::kBayer ? QuantiseBayer(picture) : QuantiseFloydSteinberg(picture);
}

}  // namespace image
