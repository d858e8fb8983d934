#include "image/resample.hpp"

#include <math.h>
#include <stddef.h>
#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "picture/format.hpp"

namespace image {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLobes = 3;

double Lanczos(double x) {
  x = fabs(x);
  if (x < 1e-9) return 1;
  if (x >= kLobes) return 0;
  const double px = kPi * x;
  return kLobes * sin(px) * sin(px / kLobes) / (px * px);
}

// The taps of one output position: source pixels first to first + count - 1.
struct Taps {
  int first = 0;
  int count = 0;
  std::vector<float> weights;
};

// Filters for `out` positions covering `extent` source pixels from `start`.
std::vector<Taps> MakeTaps(int source_size, double start, double extent, int out) {
  const double scale = extent / out;
  const double stretch = std::max(scale, 1.0);
  const double support = kLobes * stretch;
  std::vector<Taps> taps(static_cast<size_t>(out));
  for (int i = 0; i < out; ++i) {
    const double centre = start + (i + 0.5) * scale - 0.5;
    const int lo = static_cast<int>(floor(centre - support)) + 1;
    const int hi = static_cast<int>(ceil(centre + support)) - 1;
    std::vector<double> w;
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      const double v = Lanczos((j - centre) / stretch);
      w.push_back(v);
      sum += v;
    }
    // Positions outside the image take the nearest edge pixel.
    Taps& t = taps[static_cast<size_t>(i)];
    t.first = std::max(lo, 0);
    const int last = std::min(hi, source_size - 1);
    t.count = last - t.first + 1;
    t.weights.assign(static_cast<size_t>(t.count), 0.0f);
    for (int j = lo; j <= hi; ++j) {
      const int k = std::clamp(j, 0, source_size - 1) - t.first;
      t.weights[static_cast<size_t>(k)] += static_cast<float>(w[static_cast<size_t>(j - lo)] / sum);
    }
  }
  return taps;
}

// True when the axis is a plain copy of whole pixels.
bool IsCopy(double start, double extent, int out) {
  return extent == out && start == floor(start);
}

// One row of the image in linear light, composited over black.
void LinearRow(const Image& image, int y, std::vector<Linear>& row) {
  const uint8_t* p = &image.rgba[static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4];
  const float* linear = SrgbToLinearTable();
  for (Linear& c : row) {
    if (p[3] == 255) {
      c = Linear{linear[p[0]], linear[p[1]], linear[p[2]]};
    } else {
      const float alpha = p[3] / 255.0f;
      c = Linear{linear[p[0]] * alpha, linear[p[1]] * alpha, linear[p[2]] * alpha};
    }
    p += 4;
  }
}

Linear Clamped(Linear c) {
  return Linear{std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                std::clamp(c.b, 0.0f, 1.0f)};
}

}  // namespace

void* AllocateLarge(size_t bytes) {
  constexpr size_t kHuge = size_t{2} << 20;
  void* p = nullptr;
  if (bytes >= kHuge) {
    p = aligned_alloc(kHuge, (bytes + kHuge - 1) / kHuge * kHuge);
    if (p != nullptr) madvise(p, bytes, MADV_HUGEPAGE);
  } else {
    p = malloc(bytes);
  }
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

std::string PlanSize(int width, int height, const SizeWish& wish, SizePlan& plan) {
  plan = SizePlan{};
  if (width < kMinPictureWidth) {
    return "the image is " + std::to_string(width) + (width == 1 ? " pixel" : " pixels") +
           " wide; pictures are at least " + std::to_string(kMinPictureWidth);
  }
  const double box_w = wish.box_width, box_h = kScreenRows;
  const double fit = std::min(box_w / width, box_h / height);
  const double cover = std::max(box_w / width, box_h / height);
  const double s = std::min(1.0, wish.crop ? cover : fit);
  const int w = std::clamp(static_cast<int>(lround(width * s)), 1, wish.box_width);
  const int h = std::clamp(static_cast<int>(lround(height * s)), 1, static_cast<int>(box_h));
  if (w < kMinPictureWidth) {
    return "fitted into " + std::to_string(wish.box_width) + " x 480 the picture would be " +
           std::to_string(w) + (w == 1 ? " pixel" : " pixels") + " wide; pictures are at least " +
           std::to_string(kMinPictureWidth) + " (--crop keeps the width)";
  }
  plan.width = w;
  plan.height = h;
  if (s == 1.0) {
    plan.source_width = w, plan.source_height = h;
    plan.x0 = (width - w) / 2, plan.y0 = (height - h) / 2;
  } else if (wish.crop) {
    plan.source_width = std::min<double>(width, w / s);
    plan.source_height = std::min<double>(height, h / s);
    plan.x0 = (width - plan.source_width) / 2, plan.y0 = (height - plan.source_height) / 2;
  } else {
    plan.source_width = width, plan.source_height = height;
  }
  return "";
}

LinearImage Resample(const Image& source, const SizePlan& plan) {
  const int out_w = plan.width, out_h = plan.height;
  std::vector<Linear> row(static_cast<size_t>(source.width));
  LinearImage result;
  result.width = out_w;
  result.height = out_h;
  result.pixels.resize(static_cast<size_t>(out_w) * static_cast<size_t>(out_h));

  // An image that fits as it is: its pixels in linear light, nothing more.
  if (IsCopy(plan.x0, plan.source_width, out_w) && IsCopy(plan.y0, plan.source_height, out_h)) {
    for (int y = 0; y < out_h; ++y) {
      LinearRow(source, static_cast<int>(plan.y0) + y, row);
      std::copy(row.begin() + static_cast<ptrdiff_t>(plan.x0),
                row.begin() + static_cast<ptrdiff_t>(plan.x0) + out_w,
                result.pixels.begin() + static_cast<ptrdiff_t>(y) * out_w);
    }
    return result;
  }

  // Across: every source row that the second pass needs, at the new width.
  const int row_first = std::max(
      0, static_cast<int>(floor(plan.y0 - kLobes * std::max(1.0, plan.source_height / out_h))));
  const int row_last =
      std::min(source.height - 1,
               static_cast<int>(ceil(plan.y0 + plan.source_height +
                                     kLobes * std::max(1.0, plan.source_height / out_h))));
  const int rows = row_last - row_first + 1;
  std::vector<Linear> across(static_cast<size_t>(rows) * static_cast<size_t>(out_w));
  if (IsCopy(plan.x0, plan.source_width, out_w)) {
    const size_t x0 = static_cast<size_t>(plan.x0);
    for (int y = 0; y < rows; ++y) {
      LinearRow(source, row_first + y, row);
      const Linear* in = &row[x0];
      std::copy(in, in + out_w, &across[static_cast<size_t>(y) * static_cast<size_t>(out_w)]);
    }
  } else {
    const std::vector<Taps> taps = MakeTaps(source.width, plan.x0, plan.source_width, out_w);
    for (int y = 0; y < rows; ++y) {
      LinearRow(source, row_first + y, row);
      const Linear* in = row.data();
      Linear* out = &across[static_cast<size_t>(y) * static_cast<size_t>(out_w)];
      for (int x = 0; x < out_w; ++x) {
        const Taps& t = taps[static_cast<size_t>(x)];
        float r = 0, g = 0, b = 0;
        for (int k = 0; k < t.count; ++k) {
          const Linear& c = in[t.first + k];
          const float wk = t.weights[static_cast<size_t>(k)];
          r += wk * c.r, g += wk * c.g, b += wk * c.b;
        }
        out[x] = Linear{r, g, b};
      }
    }
  }

  // Down.
  if (IsCopy(plan.y0, plan.source_height, out_h)) {
    const size_t skip = static_cast<size_t>(plan.y0) - static_cast<size_t>(row_first);
    std::copy(across.begin() + static_cast<ptrdiff_t>(skip * static_cast<size_t>(out_w)),
              across.begin() + static_cast<ptrdiff_t>((skip + static_cast<size_t>(out_h)) *
                                                      static_cast<size_t>(out_w)),
              result.pixels.begin());
  } else {
    const std::vector<Taps> taps = MakeTaps(source.height, plan.y0, plan.source_height, out_h);
    std::vector<float> sums(static_cast<size_t>(out_w) * 3);
    for (int y = 0; y < out_h; ++y) {
      const Taps& t = taps[static_cast<size_t>(y)];
      std::fill(sums.begin(), sums.end(), 0.0f);
      for (int k = 0; k < t.count; ++k) {
        const Linear* in =
            &across[static_cast<size_t>(t.first + k - row_first) * static_cast<size_t>(out_w)];
        const float wk = t.weights[static_cast<size_t>(k)];
        for (int x = 0; x < out_w; ++x) {
          float* s = &sums[static_cast<size_t>(x) * 3];
          s[0] += wk * in[x].r, s[1] += wk * in[x].g, s[2] += wk * in[x].b;
        }
      }
      Linear* out = &result.pixels[static_cast<size_t>(y) * static_cast<size_t>(out_w)];
      for (int x = 0; x < out_w; ++x) {
        const float* s = &sums[static_cast<size_t>(x) * 3];
        out[x] = Linear{s[0], s[1], s[2]};
      }
    }
  }
  for (Linear& c : result.pixels) c = Clamped(c);
  return result;
}

}  // namespace image
