#include "image/resample.hpp"

#include <math.h>
#include <stddef.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

#include "picture/format.hpp"

namespace image {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLobes = 3;
// The least decoded pixels to a picture pixel (LeastDecodeScale).
constexpr double kLeastDecodedPixels = 3;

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

// One row of the image in linear light, composited over black, into `row`:
// three floats a pixel.
void LinearRow(const Image& image, int y, float* row) {
  const uint8_t* p = &image.rgba[static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4];
  const float* linear = SrgbToLinearTable();
  for (int x = 0; x < image.width; ++x, p += 4, row += 3) {
    const float alpha = p[3] == 255 ? 1.0f : p[3] / 255.0f;
    row[0] = linear[p[0]] * alpha, row[1] = linear[p[1]] * alpha, row[2] = linear[p[2]] * alpha;
  }
}

// A row of `out_w` pixels as three floats each into `out`, clamped to 0 to 1.
void StoreRow(const float* in, int out_w, Linear* out) {
  for (int x = 0; x < out_w; ++x, in += 3) {
    out[x] = Linear{std::clamp(in[0], 0.0f, 1.0f), std::clamp(in[1], 0.0f, 1.0f),
                    std::clamp(in[2], 0.0f, 1.0f)};
  }
}

// One row through the filter: `in` holds the source row's pixels as three
// floats each and one float more, `out` receives three floats a tap set.
// Each tap takes a source pixel as four floats at once (its red, green and
// blue, and the next pixel's red, which is left out), in the order of the
// taps: the same sums as one channel at a time.
void FilterRow(const float* in, const std::vector<Taps>& taps, float* out) {
  typedef float V __attribute__((vector_size(16)));
  for (const Taps& t : taps) {
    V sum = {0, 0, 0, 0};
    const float* p = in + static_cast<size_t>(t.first) * 3;
    const float* w = t.weights.data();
    for (int k = 0; k < t.count; ++k, p += 3) {
      V c;
      memcpy(&c, p, sizeof c);
      sum += w[k] * c;
    }
    out[0] = sum[0], out[1] = sum[1], out[2] = sum[2];
    out += 3;
  }
}

// Runs `work(first, end)` over the rows 0 to `count` - 1 in pieces of a few
// rows, on up to `threads` threads with this one among them. Each row's
// work is the same however the pieces fall to the threads, so the result
// is the same for any number of them. Where no thread can be had, this one
// does the rest.
void InBands(int count, int threads, const std::function<void(int, int)>& work) {
  constexpr int kPiece = 16;
  const int pieces = (count + kPiece - 1) / kPiece;
  std::atomic<int> next{0};
  const auto run = [&] {
    for (int i = next++; i < pieces; i = next++)
      work(i * kPiece, std::min(count, (i + 1) * kPiece));
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < std::min(threads, pieces); ++t) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;
    }
  }
  run();
  for (std::thread& h : helpers) h.join();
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
  if (width < 1 || height < 1) return "the image has no pixels";
  const double box_w = wish.box_width, box_h = kScreenRows;
  const double fit = std::min(box_w / width, box_h / height);
  const double cover = std::max(box_w / width, box_h / height);
  const double wanted = wish.crop ? cover : fit;
  const double s = wish.enlarge ? wanted : std::min(1.0, wanted);
  const int w = std::clamp(static_cast<int>(lround(width * s)), 1, wish.box_width);
  const int h = std::clamp(static_cast<int>(lround(height * s)), 1, static_cast<int>(box_h));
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
  if (wish.centre) {
    plan.picture_width = kMaxPictureWidth;
    plan.left = (kMaxPictureWidth - w) / 2;
    plan.top = (kScreenRows - h) / 2;
  } else {
    plan.picture_width = std::max<int>(w, kMinPictureWidth);
    plan.left = (plan.picture_width - w) / 2;
  }
  return "";
}

double LeastDecodeScale(int width, int height, const SizeWish& wish) {
  SizePlan plan;
  if (!PlanSize(width, height, wish, plan).empty()) return 1;
  // Three decoded pixels to a picture pixel on both axes. libjpeg's smaller
  // inverse DCTs are no ideal filter: at two, the scaled image of a real
  // photograph differed from that of the full-size decode by 0.4 to 1.0 in
  // bench/encode-quality's S-CIELAB measure, a loss of fine detail.
  return kLeastDecodedPixels *
         std::max(plan.width / plan.source_width, plan.height / plan.source_height);
}

LinearImage Resample(const Image& source, const SizePlan& planned, int threads) {
  // A plan made for the full size of an image decoded smaller, in the
  // decoded pixels.
  SizePlan plan = planned;
  if (source.full_width > 0) {
    plan.x0 = source.x0 + plan.x0 * source.scale, plan.source_width *= source.scale;
    plan.y0 = source.y0 + plan.y0 * source.scale, plan.source_height *= source.scale;
  }
  const int out_w = plan.width, out_h = plan.height;
  LinearImage result;
  result.width = out_w;
  result.height = out_h;
  result.pixels.resize(static_cast<size_t>(out_w) * static_cast<size_t>(out_h));
  const size_t row_floats = static_cast<size_t>(out_w) * 3;

  // An image that fits as it is: its pixels in linear light, nothing more.
  if (IsCopy(plan.x0, plan.source_width, out_w) && IsCopy(plan.y0, plan.source_height, out_h)) {
    InBands(out_h, threads, [&](int first, int end) {
      std::vector<float> row(static_cast<size_t>(source.width) * 3);
      for (int y = first; y < end; ++y) {
        LinearRow(source, static_cast<int>(plan.y0) + y, row.data());
        StoreRow(&row[static_cast<size_t>(plan.x0) * 3], out_w,
                 &result.pixels[static_cast<size_t>(y) * static_cast<size_t>(out_w)]);
      }
    });
    return result;
  }

  // Across: every source row that the second pass needs, at the new width,
  // as `out_w` x 3 floats a row.
  const int row_first = std::max(
      0, static_cast<int>(floor(plan.y0 - kLobes * std::max(1.0, plan.source_height / out_h))));
  const int row_last =
      std::min(source.height - 1,
               static_cast<int>(ceil(plan.y0 + plan.source_height +
                                     kLobes * std::max(1.0, plan.source_height / out_h))));
  const int rows = row_last - row_first + 1;
  std::vector<float> across(static_cast<size_t>(rows) * row_floats);
  const bool copy_across = IsCopy(plan.x0, plan.source_width, out_w);
  const std::vector<Taps> taps_across =
      copy_across ? std::vector<Taps>{} : MakeTaps(source.width, plan.x0, plan.source_width, out_w);
  InBands(rows, threads, [&](int first, int end) {
    // One float more than the row, for the four-float loads of its last pixel.
    std::vector<float> row(static_cast<size_t>(source.width) * 3 + 1, 0.0f);
    for (int y = first; y < end; ++y) {
      LinearRow(source, row_first + y, row.data());
      float* out = &across[static_cast<size_t>(y) * row_floats];
      if (copy_across) {
        memcpy(out, &row[static_cast<size_t>(plan.x0) * 3], row_floats * sizeof(float));
      } else {
        FilterRow(row.data(), taps_across, out);
      }
    }
  });

  // Down.
  if (IsCopy(plan.y0, plan.source_height, out_h)) {
    const size_t skip = static_cast<size_t>(plan.y0) - static_cast<size_t>(row_first);
    InBands(out_h, threads, [&](int first, int end) {
      for (int y = first; y < end; ++y) {
        StoreRow(&across[(skip + static_cast<size_t>(y)) * row_floats], out_w,
                 &result.pixels[static_cast<size_t>(y) * static_cast<size_t>(out_w)]);
      }
    });
  } else {
    const std::vector<Taps> taps = MakeTaps(source.height, plan.y0, plan.source_height, out_h);
    InBands(out_h, threads, [&](int first, int end) {
      std::vector<float> sums(row_floats);
      for (int y = first; y < end; ++y) {
        const Taps& t = taps[static_cast<size_t>(y)];
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (int k = 0; k < t.count; ++k) {
          const float* in = &across[static_cast<size_t>(t.first + k - row_first) * row_floats];
          const float wk = t.weights[static_cast<size_t>(k)];
          float* s = sums.data();
          for (size_t j = 0; j < row_floats; ++j) s[j] += wk * in[j];
        }
        StoreRow(sums.data(), out_w,
                 &result.pixels[static_cast<size_t>(y) * static_cast<size_t>(out_w)]);
      }
    });
  }
  return result;
}

}  // namespace image
