#include "flip.hpp"

#include <math.h>

#include <algorithm>
#include <thread>

#include "scielab.hpp"

namespace flip {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Separable filtering of `plane` (w x h) by the 1D kernels `across` and
// `down`, the edge extended by `edge`: clamped (the edge pixel repeated) or
// mirrored.
template <typename Edge>
std::vector<double> Filter(const std::vector<double>& plane, int w, int h,
                           const std::vector<double>& across, const std::vector<double>& down,
                           Edge edge) {
  const int ra = static_cast<int>(across.size() / 2), rd = static_cast<int>(down.size() / 2);
  std::vector<double> mid(plane.size()), out(plane.size(), 0.0);
  std::vector<double> row(static_cast<size_t>(w + 2 * ra));
  for (int y = 0; y < h; ++y) {
    const double* src = &plane[static_cast<size_t>(y) * w];
    for (int i = 0; i < w + 2 * ra; ++i) row[static_cast<size_t>(i)] = src[edge(i - ra, w)];
    double* dst = &mid[static_cast<size_t>(y) * w];
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      // Convolution: the kernel turned about.
      for (int j = -ra; j <= ra; ++j)
        sum += across[static_cast<size_t>(ra - j)] * row[static_cast<size_t>(x + ra + j)];
      dst[x] = sum;
    }
  }
  for (int y = 0; y < h; ++y) {
    double* dst = &out[static_cast<size_t>(y) * w];
    for (int j = -rd; j <= rd; ++j) {
      const double k = down[static_cast<size_t>(rd - j)];
      const double* src = &mid[static_cast<size_t>(edge(y + j, h)) * w];
      for (int x = 0; x < w; ++x) dst[x] += k * src[x];
    }
  }
  return out;
}

int Clamped(int i, int n) {
  return std::clamp(i, 0, n - 1);
}

// Contrast sensitivity of the three channels: a1 sqrt(pi/b1)
// exp(-pi^2 d^2 / b1) + a2 sqrt(pi/b2) exp(-pi^2 d^2 / b2), d in degrees.
struct Sensitivity {
  double a1, b1, a2, b2;
};
constexpr Sensitivity kSensitivity[3] = {
    {1, 0.0047, 0, 1e-5}, {1, 0.0053, 0, 1e-5}, {34.1, 0.04, 13.5, 0.025}};

// Each channel's filter as a weighted sum of separable Gaussians, the
// whole summing to 1 over the square of the common radius.
struct Part {
  double weight;
  std::vector<double> k;  // 1D, summing to 1
};
std::vector<Part> SensitivityFilter(const Sensitivity& s, double ppd) {
  const double widest = 0.04;  // the largest b of all three channels
  const int r = static_cast<int>(ceil(3 * sqrt(widest / (2 * kPi * kPi)) * ppd));
  std::vector<Part> parts;
  double total = 0;
  for (const auto& [a, b] : {std::pair{s.a1, s.b1}, std::pair{s.a2, s.b2}}) {
    if (a == 0) continue;
    Part p{0, std::vector<double>(static_cast<size_t>(2 * r + 1))};
    double sum = 0;
    for (int i = -r; i <= r; ++i) {
      const double d = i / ppd;
      sum += p.k[static_cast<size_t>(i + r)] = exp(-kPi * kPi * d * d / b);
    }
    for (double& v : p.k) v /= sum;
    p.weight = a * sqrt(kPi / b) * sum * sum;
    total += p.weight;
    parts.push_back(p);
  }
  for (Part& p : parts) p.weight /= total;
  return parts;
}

// The feature detectors, separable: across the first derivative (edges) or
// the second (points) of a Gaussian of spread 0.082 / 2 degrees, its
// positive weights summing to 1 and its negative ones to -1; down the
// Gaussian itself, summing to 1.
struct Features {
  std::vector<double> edge, point, gauss;
};
Features FeatureFilters(double ppd) {
  const double sd = 0.5 * 0.082 * ppd;
  const int r = static_cast<int>(ceil(3 * sd));
  Features f;
  double sum = 0;
  for (int i = -r; i <= r; ++i) {
    const double g = exp(-i * i / (2 * sd * sd));
    f.gauss.push_back(g), f.edge.push_back(-i * g), f.point.push_back((i * i / (sd * sd) - 1) * g);
    sum += g;
  }
  for (double& v : f.gauss) v /= sum;
  for (std::vector<double>* k : {&f.edge, &f.point}) {
    double positive = 0, negative = 0;
    for (double v : *k) (v > 0 ? positive : negative) += v;
    for (double& v : *k) v = v > 0 ? v / positive : v < 0 ? v / -negative : 0;
  }
  return f;
}

void Transpose(const std::vector<double>& in, int w, int h, std::vector<double>& out) {
  out.resize(in.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      out[static_cast<size_t>(x) * h + y] = in[static_cast<size_t>(y) * w + x];
  }
}

scielab::Lab Hunt(const scielab::Lab& c) {
  return scielab::Lab{c.l, 0.01 * c.l * c.a, 0.01 * c.l * c.b};
}

scielab::Lab HuntLab(double r, double g, double b) {
  const double rgb[3] = {r, g, b};
  double xyz[3];
  scielab::LinearToXyz(rgb, xyz);
  return Hunt(scielab::XyzToLab(xyz));
}

double HyAb(const scielab::Lab& x, const scielab::Lab& y) {
  return fabs(x.l - y.l) + sqrt((x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b));
}

}  // namespace

Prepared Prepare(const std::vector<image::Linear>& pixels, int width, int height, double ppd) {
  Prepared p;
  p.width = width, p.height = height;
  const size_t n = pixels.size();
  // YyCxCz: XYZ over the white's, Yy = 116 y - 16, Cx = 500 (x - y),
  // Cz = 200 (y - z).
  std::vector<double> opponent[3];
  for (auto& plane : opponent) plane.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double rgb[3] = {pixels[i].r, pixels[i].g, pixels[i].b};
    double xyz[3];
    scielab::LinearToXyz(rgb, xyz);
    const double x = xyz[0] / scielab::White(0), y = xyz[1] / scielab::White(1),
                 z = xyz[2] / scielab::White(2);
    opponent[0][i] = 116 * y - 16, opponent[1][i] = 500 * (x - y), opponent[2][i] = 200 * (y - z);
  }
  std::vector<double> filtered[3];
  std::vector<double> features[2];
  auto channel = [&](int c) {
    filtered[c].assign(n, 0.0);
    for (const Part& part : SensitivityFilter(kSensitivity[c], ppd)) {
      const std::vector<double> f = Filter(opponent[c], width, height, part.k, part.k, Clamped);
      for (size_t i = 0; i < n; ++i) filtered[c][i] += part.weight * f[i];
    }
  };
  auto feature = [&](int which) {
    // The lightness, (Yy + 16) / 116, and its feature gradient's length:
    // the filter across x, then the same filter across y (on the picture
    // turned about its diagonal).
    const Features f = FeatureFilters(ppd);
    const std::vector<double>& k = which == 0 ? f.edge : f.point;
    std::vector<double> light(n), turned, gy;
    for (size_t i = 0; i < n; ++i) light[i] = (opponent[0][i] + 16) / 116;
    const std::vector<double> gx = Filter(light, width, height, k, f.gauss, scielab::Mirror);
    Transpose(light, width, height, turned);
    Transpose(Filter(turned, height, width, k, f.gauss, scielab::Mirror), height, width, gy);
    features[which].resize(n);
    for (size_t i = 0; i < n; ++i) features[which][i] = sqrt(gx[i] * gx[i] + gy[i] * gy[i]);
  };
  std::thread workers[4] = {std::thread(channel, 1), std::thread(channel, 2),
                            std::thread(feature, 0), std::thread(feature, 1)};
  channel(0);
  for (std::thread& t : workers) t.join();
  p.edge = std::move(features[0]), p.point = std::move(features[1]);
  for (auto& plane : p.lab) plane.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // Back to XYZ, to linear RGB held within 0 to 1, to Hunt-adjusted CIELAB.
    const double y = (filtered[0][i] + 16) / 116;
    const double xyz[3] = {(filtered[1][i] / 500 + y) * scielab::White(0), y * scielab::White(1),
                           (y - filtered[2][i] / 200) * scielab::White(2)};
    double rgb[3];
    scielab::XyzToLinear(xyz, rgb);
    const scielab::Lab lab = HuntLab(std::clamp(rgb[0], 0.0, 1.0), std::clamp(rgb[1], 0.0, 1.0),
                                     std::clamp(rgb[2], 0.0, 1.0));
    p.lab[0][i] = lab.l, p.lab[1][i] = lab.a, p.lab[2][i] = lab.b;
  }
  return p;
}

double MeanError(const Prepared& reference, const Prepared& test) {
  constexpr double kColourPower = 0.7, kFeaturePower = 0.5, kSplit = 0.4, kSplitTo = 0.95;
  static const double largest = pow(HyAb(HuntLab(0, 1, 0), HuntLab(0, 0, 1)), kColourPower);
  const size_t n = reference.lab[0].size();
  if (n == 0) return 0;
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    const scielab::Lab a{reference.lab[0][i], reference.lab[1][i], reference.lab[2][i]};
    const scielab::Lab b{test.lab[0][i], test.lab[1][i], test.lab[2][i]};
    const double e = pow(HyAb(a, b), kColourPower);
    const double split = kSplit * largest;
    const double colour = e < split ? kSplitTo / split * e
                                    : kSplitTo + (e - split) / (largest - split) * (1 - kSplitTo);
    const double feature = pow(
        std::max(fabs(reference.edge[i] - test.edge[i]), fabs(reference.point[i] - test.point[i])) /
            sqrt(2.0),
        kFeaturePower);
    total += pow(colour, 1 - feature);
  }
  return total / static_cast<double>(n);
}

double MeanError(const std::vector<image::Linear>& reference,
                 const std::vector<image::Linear>& test, int width, int height, double ppd) {
  return MeanError(Prepare(reference, width, height, ppd), Prepare(test, width, height, ppd));
}

}  // namespace flip
