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

// Q = J^T J, J taking small changes of the opponent channels to changes of
// L*, a* and b* at a grey: J = D diag(1 / Xn, 1, 1 / Zn) M^-1, with D rows
// (0, 116, 0), (500, -500, 0), (0, 200, -200) and M the opponent matrix,
// leaving out the slope of the cube root, which each pixel's weight brings.
// The cost of an error e of the three filtered channels is e^T Q e; the
// channels are far from independent in CIELAB.
constexpr float kQ[3][3] = {{151513.0f, 532507.8f, 115151.9f},
                            {532507.8f, 2118641.0f, 466524.5f},
                            {115151.9f, 466524.5f, 235094.5f}};

// The luminance Y of the colour whose opponent channels are `o`.
float LuminanceOf(const float o[3]) {
  static const std::array<float, 3> row = [] {
    const float(&a)[3][3] = kToOpponent;
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    // The inverse takes the opponent channels back to linear RGB.
    std::array<double, 9> inv{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
        inv[static_cast<size_t>(i * 3 + j)] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
      }
    }
    // Linear RGB = inv * o; Y = 0.2126729 R + 0.7151522 G + 0.0721750 B.
    const double y[3] = {0.2126729, 0.7151522, 0.0721750};
    std::array<float, 3> r{};
    for (int c = 0; c < 3; ++c) {
      r[static_cast<size_t>(c)] = static_cast<float>(y[0] * inv[static_cast<size_t>(c)] +
                                                     y[1] * inv[static_cast<size_t>(3 + c)] +
                                                     y[2] * inv[static_cast<size_t>(6 + c)]);
    }
    return r;
  }();
  return row[0] * o[0] + row[1] * o[1] + row[2] * o[2];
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
  // filtered channel d's gradient around it. Gaussians compose: s^2 adds.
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
      const float gain = kWeight[d] * kWeight[c] * kQ[d][c];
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
  // The cost of changing a pixel from colour a to b, beside the gradient:
  // delta^T H delta with H_dc = Q_dc sum(h_d h_c) = K_dc(0).
  float self[16][16];
  for (int a = 0; a < 16; ++a) {
    for (int b = 0; b < 16; ++b) {
      float delta[3], sum = 0;
      for (int d = 0; d < 3; ++d) delta[d] = palette[b][d] - palette[a][d];
      for (int d = 0; d < 3; ++d) {
        for (int c = 0; c < 3; ++c) {
          const Cross& x = cross[d][c];
          sum += delta[d] * delta[c] * x.k[static_cast<size_t>(x.radius * (2 * x.radius + 2))];
        }
      }
      self[a][b] = sum;
    }
  }

  // The source, filtered, and each pixel's weight: the square of L*'s
  // slope against luminance there (errors in the dark count for more).
  std::vector<float> source[3], error[3], gradient[3];
  EachChannel([&](int d) {
    source[d].resize(n);
    for (size_t i = 0; i < n; ++i) {
      const Linear& c = picture.pixels[i];
      source[d][i] = kToOpponent[d][0] * c.r + kToOpponent[d][1] * c.g + kToOpponent[d][2] * c.b;
    }
    Blur(source[d], w, h, kernel[d]);
  });
  std::vector<float> weight(n);
  for (size_t i = 0; i < n; ++i) {
    const float o[3] = {source[0][i] / kWeight[0], source[1][i] / kWeight[1],
                        source[2][i] / kWeight[2]};
    const float y = std::max(LuminanceOf(o), 0.0f);
    constexpr float kLinearBelow = 216.0f / 24389.0f;
    const float slope = y > kLinearBelow ? 1.0f / (3.0f * cbrtf(y * y)) : 24389.0f / 3132.0f;
    weight[i] = slope * slope;
  }
  std::vector<uint8_t> neutral(n);
  for (size_t i = 0; i < n; ++i) {
    const Linear& c = picture.pixels[i];
    neutral[i] = NearlyGrey(c);
  }

  // Swapping the colours of a pixel and its neighbour at offset `o`: the
  // cost beside the gradients, delta^T (2 H - 2 K(o)) delta.
  static constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                         {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  std::vector<float> swap_self(8 * 256);
  for (int o = 0; o < 8; ++o) {
    for (int a = 0; a < 16; ++a) {
      for (int b = 0; b < 16; ++b) {
        float delta[3], near = 0;
        for (int d = 0; d < 3; ++d) delta[d] = palette[b][d] - palette[a][d];
        for (int d = 0; d < 3; ++d) {
          for (int c = 0; c < 3; ++c) {
            const Cross& x = cross[d][c];
            const int span = 2 * x.radius + 1;
            near += delta[d] * delta[c] *
                    x.k[static_cast<size_t>((x.radius + kOffsets[o][1]) * span + x.radius +
                                            kOffsets[o][0])];
          }
        }
        swap_self[static_cast<size_t>(o * 256 + a * 16 + b)] = 2 * self[a][b] - 2 * near;
      }
    }
  }
  auto is_grey = [](uint8_t k) { return k == 0 || k == 8 || k == 7 || k == 15; };

  // The gradient moved by a change of the pixel at (x, y) from `from` to `to`.
  auto apply = [&](int x, int y, uint8_t from, uint8_t to, float pixel_weight) {
    float delta[3];
    for (int c = 0; c < 3; ++c) delta[c] = pixel_weight * (palette[to][c] - palette[from][c]);
    for (int d = 0; d < 3; ++d) {
      for (int c = 0; c < 3; ++c) {
        const Cross& k = cross[d][c];
        const int kr = k.radius, span = 2 * kr + 1;
        const int ya = std::max(0, y - kr), yb = std::min(h - 1, y + kr);
        const int xa = std::max(0, x - kr), xb = std::min(w - 1, x + kr);
        for (int yy = ya; yy <= yb; ++yy) {
          float* row = &gradient[d][static_cast<size_t>(yy) * w];
          const float* kk = &k.k[static_cast<size_t>((yy - y + kr) * span + xa - x + kr)];
          for (int i = 0; i <= xb - xa; ++i) row[xa + i] += delta[c] * kk[i];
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
  float qself[16][16];
  for (int a = 0; a < 16; ++a) {
    for (int b = 0; b < 16; ++b) {
      float delta[3], sum = 0;
      for (int d = 0; d < 3; ++d) delta[d] = palette[b][d] - palette[a][d];
      for (int d = 0; d < 3; ++d) {
        for (int c = 0; c < 3; ++c) sum += delta[d] * kQ[d][c] * delta[c];
      }
      qself[a][b] = sum;
    }
  }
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
  auto block_cost = [&](const Grid& g, size_t b, const float* delta, uint8_t from, uint8_t to) {
    const float* e = &g.sum[b * 3];
    const float n = g.count[b];
    float linear = 0;
    for (int d = 0; d < 3; ++d) {
      linear += delta[d] * (kQ[d][0] * e[0] + kQ[d][1] * e[1] + kQ[d][2] * e[2]);
    }
    return (2 * linear / n + qself[from][to] / n) * (kMeanWeight / 2);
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
        float best = 0;
        int choice = -1, partner = -1;
        for (int k = 0; k < 16; ++k) {
          if (k == now || (neutral[at] && !is_grey(static_cast<uint8_t>(k)))) continue;
          float delta[3];
          for (int d = 0; d < 3; ++d) delta[d] = palette[k][d] - palette[now][d];
          float cost = 2 * (dot[k] - dot[now]) + weight[at] * self[now][k];
          for (const Grid& grid : grids) {
            cost += weight[at] *
                    block_cost(grid, block(grid, x, y), delta, now, static_cast<uint8_t>(k));
          }
          if (cost < best) best = cost, choice = k;
        }
        for (int o = 0; o < 8; ++o) {
          const int nx = x + kOffsets[o][0], ny = y + kOffsets[o][1];
          if (nx < 0 || nx >= w || ny < first || ny >= end) continue;
          const size_t there = static_cast<size_t>(ny) * w + nx;
          const uint8_t other = colours[there];
          if (other == now) continue;
          if ((neutral[at] && !is_grey(other)) || (neutral[there] && !is_grey(now))) continue;
          const float away = palette[other][0] * gradient[0][there] +
                             palette[other][1] * gradient[1][there] +
                             palette[other][2] * gradient[2][there];
          const float back = palette[now][0] * gradient[0][there] +
                             palette[now][1] * gradient[1][there] +
                             palette[now][2] * gradient[2][there];
          float cost = 2 * (dot[other] - dot[now]) + 2 * (back - away) +
                       weight[at] * swap_self[static_cast<size_t>(o * 256 + now * 16 + other)];
          float delta[3], back_delta[3];
          for (int d = 0; d < 3; ++d) {
            delta[d] = palette[other][d] - palette[now][d];
            back_delta[d] = -delta[d];
          }
          for (const Grid& grid : grids) {
            const size_t here_block = block(grid, x, y), there_block = block(grid, nx, ny);
            if (here_block == there_block) continue;
            cost += weight[at] * (block_cost(grid, here_block, delta, now, other) +
                                  block_cost(grid, there_block, back_delta, other, now));
          }
          if (cost < best) best = cost, choice = other, partner = o;
        }
        if (choice < 0) continue;
        ++changed;
        const uint8_t to = static_cast<uint8_t>(choice);
        colours[at] = to;
        apply(x, y, now, to, weight[at]);
        move_blocks(x, y, now, to);
        if (partner >= 0) {
          const int nx = x + kOffsets[partner][0], ny = y + kOffsets[partner][1];
          const size_t there = static_cast<size_t>(ny) * w + nx;
          colours[there] = now;
          apply(nx, ny, to, now, weight[there]);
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
    EachChannel([&](int d) {
      gradient[d].resize(n);
      for (size_t i = 0; i < n; ++i) {
        gradient[d][i] =
            weight[i] * (kQ[d][0] * error[0][i] + kQ[d][1] * error[1][i] + kQ[d][2] * error[2][i]);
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
