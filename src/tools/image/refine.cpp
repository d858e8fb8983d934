#include "image/refine.hpp"

#include <math.h>

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>

namespace image {

namespace {

// The eye's opponent channels (luminance, red-green, blue-yellow) of linear
// sRGB: XYZ (D65) through Zhang and Wandell's opponent matrix.
constexpr float kToOpponent[3][3] = {{0.2661311f, 0.6019198f, 0.0006255f},
                                     {-0.1250065f, 0.0376647f, -0.1332591f},
                                     {-0.0803195f, -0.3314731f, 0.4490367f}};

// The narrow part of the eye's filter of each channel, a Gaussian
// exp(-d^2 / s^2) with s in pixels at 17 pixels a degree, and its weight.
constexpr float kSpread[3] = {0.05f * 17, 0.0685f * 17, 0.0920f * 17};
constexpr float kWeight[3] = {1.00327f, 0.616725f, 0.567885f};

// CIELAB's form at the colour of linear sRGB `c`: Q = J^T J, J taking small
// changes of the opponent channels to changes of L*, a* and b* there.
std::array<float, 9> FormAt(const Linear& c) {
  // sRGB to XYZ (D65), and the opponent matrix's inverse (opponent to XYZ).
  static constexpr double kXyz[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                                        {0.2126729, 0.7151522, 0.0721750},
                                        {0.0193339, 0.1191920, 0.9503041}};
  static const std::array<double, 9> back = [] {
    constexpr double m[3][3] = {
        {0.279, 0.720, -0.107}, {-0.449, 0.290, -0.077}, {0.086, -0.590, 0.501}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    std::array<double, 9> inv{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
        inv[static_cast<size_t>(i * 3 + j)] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
      }
    }
    return inv;
  }();
  const double white[3] = {0.9504700, 1.0, 1.0888300};
  const double rgb[3] = {std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f)};
  double slope[3];
  for (int r = 0; r < 3; ++r) {
    const double t = (kXyz[r][0] * rgb[0] + kXyz[r][1] * rgb[1] + kXyz[r][2] * rgb[2]) / white[r];
    constexpr double kLinearBelow = 216.0 / 24389.0;
    slope[r] = (t > kLinearBelow ? 1.0 / (3.0 * cbrt(t * t)) : 24389.0 / 3132.0) / white[r];
  }
  // J = D diag(slope) back, D the rows (0, 116, 0), (500, -500, 0), (0, 200, -200).
  constexpr double kD[3][3] = {{0, 116, 0}, {500, -500, 0}, {0, 200, -200}};
  double j[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      double sum = 0;
      for (int m = 0; m < 3; ++m) sum += kD[r][m] * slope[m] * back[static_cast<size_t>(m * 3 + k)];
      j[r][k] = sum;
    }
  }
  std::array<float, 9> q{};
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      double sum = 0;
      for (int r = 0; r < 3; ++r) sum += j[r][a] * j[r][b];
      q[static_cast<size_t>(a * 3 + b)] = static_cast<float>(sum);
    }
  }
  return q;
}

std::vector<float> Kernel1D(float s, int radius) {
  std::vector<float> k(static_cast<size_t>(2 * radius + 1));
  float sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    sum += k[static_cast<size_t>(i + radius)] = expf(-static_cast<float>(i * i) / (s * s));
  }
  for (float& v : k) v /= sum;
  return k;
}

int Radius(float s) {
  return std::max(1, static_cast<int>(ceilf(2.5f * s)));
}

// `plane` filtered by the separable kernel k x k, edges mirrored.
void Blur(std::vector<float>& plane, int w, int h, const std::vector<float>& k) {
  const int r = static_cast<int>(k.size() / 2);
  auto mirror = [](int i, int n) {
    while (i < 0 || i >= n) i = i < 0 ? -1 - i : 2 * n - 1 - i;
    return i;
  };
  std::vector<float> row(static_cast<size_t>(w + 2 * r));
  std::vector<float> across(plane.size());
  for (int y = 0; y < h; ++y) {
    const float* src = &plane[static_cast<size_t>(y) * w];
    for (int i = 0; i < w + 2 * r; ++i) row[static_cast<size_t>(i)] = src[mirror(i - r, w)];
    float* dst = &across[static_cast<size_t>(y) * w];
    for (int x = 0; x < w; ++x) {
      float sum = 0;
      for (size_t j = 0; j < k.size(); ++j) sum += k[j] * row[static_cast<size_t>(x) + j];
      dst[x] = sum;
    }
  }
  for (int y = 0; y < h; ++y) {
    float* dst = &plane[static_cast<size_t>(y) * w];
    std::fill(dst, dst + w, 0.0f);
    for (int j = -r; j <= r; ++j) {
      const float kj = k[static_cast<size_t>(j + r)];
      const float* src = &across[static_cast<size_t>(mirror(y + j, h)) * w];
      for (int x = 0; x < w; ++x) dst[x] += kj * src[x];
    }
  }
}

// The rows of a band of the parallel passes: at least twice the farthest
// reach of a change (6 rows), so that the bands done at once stay apart.
constexpr int kBandRows = 24;

// The blocks whose mean error counts (see Refine), and how much.
constexpr int kBlock = 8;
constexpr float kMeanWeight = 2.0f;
// The least Delta E (of the model: the narrow filters alone) by which a
// pixel's form is divided.
constexpr float kSmallest = 3.5f;

// f(0), f(1) and f(2), side by side.
template <typename F>
void EachChannel(const F& f) {
  std::thread others[2];
  for (int d = 1; d < 3; ++d) {
    try {
      others[d - 1] = std::thread(f, d);
    } catch (const std::system_error&) {
      f(d);
    }
  }
  f(0);
  for (std::thread& t : others) {
    if (t.joinable()) t.join();
  }
}

struct Cross {
  int radius;
  std::vector<float> k;  // (2 radius + 1)^2, row by row
};

}  // namespace

void Refine(const LinearImage& picture, std::vector<uint8_t>& colours, int passes) {
  const int w = picture.width, h = picture.height;
  const size_t n = picture.pixels.size();
  if (n == 0 || passes <= 0) return;
  const DisplayColours& display = Display();
  float palette[16][3];
  for (int k = 0; k < 16; ++k) {
    const Linear& c = display.linear[k];
    for (int d = 0; d < 3; ++d) {
      palette[k][d] = kToOpponent[d][0] * c.r + kToOpponent[d][1] * c.g + kToOpponent[d][2] * c.b;
    }
  }
  std::vector<float> kernel[3];
  for (int d = 0; d < 3; ++d) {
    kernel[d] = Kernel1D(kSpread[d], Radius(kSpread[d]));
    for (float& v : kernel[d]) v *= sqrtf(kWeight[d]);  // the weight shared by the two passes
  }
  // K_dc = h_d * h_c: how a change of channel c at one pixel moves the
  // filtered channel d's gradient around it, times the pixel's form Q_dc.
  // Gaussians compose: s^2 adds.
  Cross cross[3][3];
  int reach[3] = {0, 0, 0};
  for (int d = 0; d < 3; ++d) {
    for (int c = 0; c < 3; ++c) {
      // The discrete kernels convolved (at spreads near a pixel a Gaussian
      // of the summed spread is too rough for the swaps' fine balance),
      // cut off where a Gaussian of the summed spread would end.
      const float s = sqrtf(kSpread[d] * kSpread[d] + kSpread[c] * kSpread[c]);
      const int r = Radius(s);
      const std::vector<float> kd = Kernel1D(kSpread[d], Radius(kSpread[d]));
      const std::vector<float> kc = Kernel1D(kSpread[c], Radius(kSpread[c]));
      const int rd = Radius(kSpread[d]), rc = Radius(kSpread[c]);
      std::vector<float> one(static_cast<size_t>(2 * r + 1), 0.0f);
      for (int i = -rd; i <= rd; ++i) {
        for (int j = -rc; j <= rc; ++j) {
          if (i + j >= -r && i + j <= r) {
            one[static_cast<size_t>(i + j + r)] +=
                kd[static_cast<size_t>(i + rd)] * kc[static_cast<size_t>(j + rc)];
          }
        }
      }
      const float gain = kWeight[d] * kWeight[c];
      Cross& x = cross[d][c];
      x.radius = r;
      x.k.resize(static_cast<size_t>((2 * r + 1) * (2 * r + 1)));
      for (int i = 0; i <= 2 * r; ++i) {
        for (int j = 0; j <= 2 * r; ++j) {
          x.k[static_cast<size_t>(i * (2 * r + 1) + j)] =
              gain * one[static_cast<size_t>(i)] * one[static_cast<size_t>(j)];
        }
      }
      reach[d] = std::max(reach[d], r);
    }
  }
  // The kernels at offsets 0 and at each neighbour's: the cost of changing
  // a pixel by delta, beside the gradient, is delta^T (Q o K(0)) delta.
  static constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                         {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  float at_offset[9][9];  // [offset, 8 the pixel itself][d * 3 + c]
  for (int o = 0; o < 9; ++o) {
    const int ox = o < 8 ? kOffsets[o][0] : 0, oy = o < 8 ? kOffsets[o][1] : 0;
    for (int d = 0; d < 3; ++d) {
      for (int c = 0; c < 3; ++c) {
        const Cross& x = cross[d][c];
        const int span = 2 * x.radius + 1;
        at_offset[o][d * 3 + c] = x.k[static_cast<size_t>((x.radius + oy) * span + x.radius + ox)];
      }
    }
  }

  // The source, filtered, and CIELAB's form at each pixel: how much an error
  // of the filtered channels there counts, taken at the source's colour
  // (blurred, so that neighbours' forms differ little even at sharp edges).
  // CIELAB's cube roots make errors in the dark, and in a channel that is
  // nearly empty (the blue of a brown), count for more.
  std::vector<float> source[3], error[3], gradient[3];
  EachChannel([&](int d) {
    source[d].resize(n);
    for (size_t i = 0; i < n; ++i) {
      const Linear& c = picture.pixels[i];
      source[d][i] = kToOpponent[d][0] * c.r + kToOpponent[d][1] * c.g + kToOpponent[d][2] * c.b;
    }
    Blur(source[d], w, h, kernel[d]);
  });
  std::vector<float> rgb[3];
  const std::vector<float> smooth = Kernel1D(kSpread[2], Radius(kSpread[2]));
  EachChannel([&](int d) {
    rgb[d].resize(n);
    for (size_t i = 0; i < n; ++i) {
      const Linear& c = picture.pixels[i];
      rgb[d][i] = d == 0 ? c.r : d == 1 ? c.g : c.b;
    }
    Blur(rgb[d], w, h, smooth);
  });
  std::vector<std::array<float, 9>> lab_form(n);
  for (size_t i = 0; i < n; ++i) lab_form[i] = FormAt(Linear{rgb[0][i], rgb[1][i], rgb[2][i]});
  std::vector<std::array<float, 9>> form = lab_form;  // as weighed in this pass (see below)
  // The colours each pixel may take (bit k for colour k): a grey pixel only
  // the two greys around its light (a farther grey, a dot of black in a
  // mid-grey, is a dot the eye sees), any other pixel any colour.
  std::vector<uint16_t> allowed(n, 0xffff);
  for (size_t i = 0; i < n; ++i) {
    const Linear& c = picture.pixels[i];
    if (!NearlyGrey(c)) continue;
    static constexpr uint8_t kGreys[4] = {0, 8, 7, 15};
    const float y = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    int g = 0;
    while (g < 2 && y >= Display().linear[kGreys[g + 1]].g) ++g;
    allowed[i] = static_cast<uint16_t>(1u << kGreys[g] | 1u << kGreys[g + 1]);
  }
  auto may = [&](size_t at, uint8_t k) { return (allowed[at] >> k & 1) != 0; };

  // delta^T (Q o K(o)) delta: o 8 for the pixel itself.
  // A swap's part: delta^T ((Q_a + Q_b) o (K(0) - K(o))) delta.
  float swap_kernel[8][9];
  for (int o = 0; o < 8; ++o) {
    for (int k = 0; k < 9; ++k) swap_kernel[o][k] = at_offset[8][k] - at_offset[o][k];
  }
  auto quadratic = [](const float* m, const float* delta) {
    return m[0] * delta[0] * delta[0] + m[4] * delta[1] * delta[1] + m[8] * delta[2] * delta[2] +
           (m[1] + m[3]) * delta[0] * delta[1] + (m[2] + m[6]) * delta[0] * delta[2] +
           (m[5] + m[7]) * delta[1] * delta[2];
  };

  // The gradient moved by a change of the pixel at (x, y) from `from` to
  // `to`, the pixel's form being `q`.
  auto apply = [&](int x, int y, uint8_t from, uint8_t to, const std::array<float, 9>& q) {
    for (int d = 0; d < 3; ++d) {
      for (int c = 0; c < 3; ++c) {
        const float dc = q[static_cast<size_t>(d * 3 + c)] * (palette[to][c] - palette[from][c]);
        const Cross& k = cross[d][c];
        const int kr = k.radius, span = 2 * kr + 1;
        const int ya = std::max(0, y - kr), yb = std::min(h - 1, y + kr);
        const int xa = std::max(0, x - kr), xb = std::min(w - 1, x + kr);
        for (int yy = ya; yy <= yb; ++yy) {
          float* row = &gradient[d][static_cast<size_t>(yy) * w];
          const float* kk = &k.k[static_cast<size_t>((yy - y + kr) * span + xa - x + kr)];
          for (int i = 0; i <= xb - xa; ++i) row[xa + i] += dc * kk[i];
        }
      }
    }
  };

  // One visit of every pixel of rows `first` to `end` - 1: the best of
  // changing its colour and swapping it with a neighbour's, when that
  // lowers the cost. Returns the number of changes.
  // The mean error of blocks of kBlock x kBlock pixels, on two grids half a
  // block apart. The eye's narrow filters alone would trade the mean colour
  // of an area for a quieter pattern (its wider filters, which see the
  // mean, are too wide to follow pixel by pixel); so each block's mean
  // error, unfiltered, adds to the cost as if every pixel of it had that
  // error, kMeanWeight times.
  const int blocks_across = w / kBlock + 2, blocks_down = h / kBlock + 2;
  struct Grid {
    int offset;
    std::vector<float> sum;    // 3 a block: the error summed, opponent channels
    std::vector<float> count;  // pixels in the block
  };
  Grid grids[2] = {{0, {}, {}}, {kBlock / 2, {}, {}}};
  for (Grid& g : grids) {
    g.sum.assign(static_cast<size_t>(blocks_across * blocks_down * 3), 0.0f);
    g.count.assign(static_cast<size_t>(blocks_across * blocks_down), 0.0f);
  }
  auto block = [&](const Grid& g, int x, int y) {
    return static_cast<size_t>(((y + g.offset) / kBlock) * blocks_across + (x + g.offset) / kBlock);
  };
  for (Grid& g : grids) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) g.count[block(g, x, y)] += 1;
    }
  }
  // The change of the blocks' cost when the pixel at (x, y) changes by
  // `delta` (opponent channels) from colour a to b, and the change itself.
  auto block_cost = [&](const std::array<float, 9>& q, const Grid& g, size_t b,
                        const float* delta) {
    const float* e = &g.sum[b * 3];
    const float n = g.count[b];
    float linear = 0, square = 0;
    for (int d = 0; d < 3; ++d) {
      const float* row = &q[static_cast<size_t>(d * 3)];
      linear += delta[d] * (row[0] * e[0] + row[1] * e[1] + row[2] * e[2]);
      square += delta[d] * (row[0] * delta[0] + row[1] * delta[1] + row[2] * delta[2]);
    }
    return (2 * linear / n + square / n) * (kMeanWeight / 2);
  };
  auto move_blocks = [&](int x, int y, uint8_t from, uint8_t to) {
    for (Grid& g : grids) {
      float* e = &g.sum[block(g, x, y) * 3];
      for (int d = 0; d < 3; ++d) e[d] += palette[to][d] - palette[from][d];
    }
  };

  auto scan = [&](int first, int end) {
    size_t changed = 0;
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t at = static_cast<size_t>(y) * w + x;
        const uint8_t now = colours[at];
        const float g[3] = {gradient[0][at], gradient[1][at], gradient[2][at]};
        float dot[16];
        for (int k = 0; k < 16; ++k) {
          dot[k] = palette[k][0] * g[0] + palette[k][1] * g[1] + palette[k][2] * g[2];
        }
        // The blocks' errors through this pixel's form (see block_cost).
        float formed[2][3], count[2];
        for (int gi = 0; gi < 2; ++gi) {
          const size_t b = block(grids[gi], x, y);
          const float* e = &grids[gi].sum[b * 3];
          count[gi] = grids[gi].count[b];
          for (int d = 0; d < 3; ++d) {
            const float* row = &form[at][static_cast<size_t>(d * 3)];
            formed[gi][d] = row[0] * e[0] + row[1] * e[1] + row[2] * e[2];
          }
        }
        float own[9];  // Q o K(0) at this pixel
        for (size_t k = 0; k < 9; ++k) own[k] = form[at][k] * at_offset[8][k];
        float best = 0;
        int choice = -1, partner = -1;
        for (int k = 0; k < 16; ++k) {
          if (k == now || !may(at, static_cast<uint8_t>(k))) continue;
          float delta[3];
          for (int d = 0; d < 3; ++d) delta[d] = palette[k][d] - palette[now][d];
          float cost = 2 * (dot[k] - dot[now]) + quadratic(own, delta);
          float square = 0;
          for (int d = 0; d < 3; ++d) {
            const float* row = &form[at][static_cast<size_t>(d * 3)];
            square += delta[d] * (row[0] * delta[0] + row[1] * delta[1] + row[2] * delta[2]);
          }
          for (int gi = 0; gi < 2; ++gi) {
            const float linear =
                delta[0] * formed[gi][0] + delta[1] * formed[gi][1] + delta[2] * formed[gi][2];
            cost += (2 * linear / count[gi] + square / count[gi]) * (kMeanWeight / 2);
          }
          if (cost < best) best = cost, choice = k;
        }
        for (int o = 0; o < 8; ++o) {
          const int nx = x + kOffsets[o][0], ny = y + kOffsets[o][1];
          if (nx < 0 || nx >= w || ny < first || ny >= end) continue;
          const size_t there = static_cast<size_t>(ny) * w + nx;
          const uint8_t other = colours[there];
          if (other == now) continue;
          if (!may(at, other) || !may(there, now)) continue;
          const float away = palette[other][0] * gradient[0][there] +
                             palette[other][1] * gradient[1][there] +
                             palette[other][2] * gradient[2][there];
          const float back = palette[now][0] * gradient[0][there] +
                             palette[now][1] * gradient[1][there] +
                             palette[now][2] * gradient[2][there];
          float delta[3], back_delta[3];
          for (int d = 0; d < 3; ++d) {
            delta[d] = palette[other][d] - palette[now][d];
            back_delta[d] = -delta[d];
          }
          // Each pixel's own change, and their overlap (delta and -delta).
          float both[9];
          for (size_t k = 0; k < 9; ++k)
            both[k] = (form[at][k] + form[there][k]) * swap_kernel[o][k];
          float cost = 2 * (dot[other] - dot[now]) + 2 * (back - away) + quadratic(both, delta);
          for (const Grid& grid : grids) {
            const size_t here_block = block(grid, x, y), there_block = block(grid, nx, ny);
            if (here_block == there_block) continue;
            cost += block_cost(form[at], grid, here_block, delta) +
                    block_cost(form[there], grid, there_block, back_delta);
          }
          if (cost < best) best = cost, choice = other, partner = o;
        }
        if (choice < 0) continue;
        ++changed;
        const uint8_t to = static_cast<uint8_t>(choice);
        colours[at] = to;
        apply(x, y, now, to, form[at]);
        move_blocks(x, y, now, to);
        if (partner >= 0) {
          const int nx = x + kOffsets[partner][0], ny = y + kOffsets[partner][1];
          const size_t there = static_cast<size_t>(ny) * w + nx;
          colours[there] = now;
          apply(nx, ny, to, now, form[there]);
          move_blocks(nx, ny, to, now);
        }
      }
    }
    return changed;
  };

  for (int pass = 0; pass < passes; ++pass) {
    // The blocks' errors and the gradient of the cost at every pixel,
    // worked out afresh.
    for (Grid& g : grids) {
      std::fill(g.sum.begin(), g.sum.end(), 0.0f);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const size_t at = static_cast<size_t>(y) * w + x;
          const Linear& c = picture.pixels[at];
          float* e = &g.sum[block(g, x, y) * 3];
          for (int d = 0; d < 3; ++d) {
            e[d] += palette[colours[at]][d] -
                    (kToOpponent[d][0] * c.r + kToOpponent[d][1] * c.g + kToOpponent[d][2] * c.b);
          }
        }
      }
    }
    EachChannel([&](int d) {
      error[d].resize(n);
      for (size_t i = 0; i < n; ++i) error[d][i] = palette[colours[i]][d];
      Blur(error[d], w, h, kernel[d]);
      for (size_t i = 0; i < n; ++i) error[d][i] -= source[d][i];
    });
    // The measure is the mean of each pixel's Delta E, not of its square:
    // each pixel's form is divided by its Delta E of the last pass (at least
    // kSmallest), so that the squared cost of this pass is, near there, the
    // sum of the Delta Es. (Squared errors favour patterns that keep the
    // exact mean but are coarser; the eye and the mean Delta E favour the
    // finest pattern, even at a slightly different mean.)
    for (size_t i = 0; i < n; ++i) {
      const std::array<float, 9>& q = lab_form[i];
      float square = 0;
      for (int d = 0; d < 3; ++d) {
        for (int c = 0; c < 3; ++c)
          square += error[d][i] * q[static_cast<size_t>(d * 3 + c)] * error[c][i];
      }
      const float scale = 1.0f / std::max(sqrtf(std::max(square, 0.0f)), kSmallest);
      for (size_t k = 0; k < 9; ++k) form[i][k] = q[k] * scale;
    }
    EachChannel([&](int d) {
      gradient[d].resize(n);
      for (size_t i = 0; i < n; ++i) {
        const float* q = &form[i][static_cast<size_t>(d * 3)];
        gradient[d][i] = q[0] * error[0][i] + q[1] * error[1][i] + q[2] * error[2][i];
      }
      Blur(gradient[d], w, h, kernel[d]);
    });
    // Bands of kBandRows rows: first the even ones side by side, then the
    // odd ones. A change moves the gradient at most `reach` rows away, and a
    // swap stays within its band, so the bands done together never touch
    // the same values: the result is the same however the threads run.
    const int bands = (h + kBandRows - 1) / kBandRows;
    std::vector<size_t> changes(static_cast<size_t>(bands), 0);
    for (int parity = 0; parity < 2; ++parity) {
      std::vector<std::thread> threads;
      for (int b = parity; b < bands; b += 2) {
        auto work = [&, b] {
          changes[static_cast<size_t>(b)] = scan(b * kBandRows, std::min(h, (b + 1) * kBandRows));
        };
        if (b + 2 >= bands) {
          work();  // the last on this thread
          continue;
        }
        try {
          threads.emplace_back(work);
        } catch (const std::system_error&) {
          work();
        }
      }
      for (std::thread& t : threads) t.join();
    }
    size_t changed = 0;
    for (size_t c : changes) changed += c;
    if (changed == 0) break;
  }
}

}  // namespace image
