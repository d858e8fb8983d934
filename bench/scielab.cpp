/*
 * Measures how different two images look once the eye's blurring is allowed for. Prepare turns
 * linear RGB pixels into three opponent planes and blurs each with its own weighted sum of
 * Gaussians; MeanError then takes two such results back through XYZ to CIELAB and averages the
 * distance between matching pixels. A reference can therefore be prepared once and compared with
 * many results. The colour conversions and Mirror also serve the FLIP measure. The only lasting
 * state is a few constant tables and inverse matrices, each built on first use.
 */
#include "scielab.hpp"

#include <math.h>

#include <algorithm>
#include <thread>

namespace scielab {

namespace {

// Linear sRGB to XYZ (D65), white Y = 1.
constexpr double kToXyz[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                                 {0.2126729, 0.7151522, 0.0721750},
                                 {0.0193339, 0.1191920, 0.9503041}};
// XYZ to the opponent channels: luminance, red-green, blue-yellow.
constexpr double kToOpponent[3][3] = {
    {0.279, 0.720, -0.107}, {-0.449, 0.290, -0.077}, {0.086, -0.590, 0.501}};

struct Matrix {
  double m[3][3];
};

// Inverts a 3x3 matrix by cofactors. The determinant must not be zero, as it is the divisor.
Matrix Inverse(const double (&a)[3][3]) {
  Matrix r{};
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The cofactor of a[j][i], over the determinant.
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      // Taking the other two rows and columns in cyclic order gives each cofactor its sign, so no
      // separate alternation of plus and minus is needed.
      r.m[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
    }
  }
  return r;
}

const Matrix& FromOpponent() {
  static const Matrix m = Inverse(kToOpponent);
  return m;
}

double LabF(double t) {
  constexpr double d = 6.0 / 29.0;
  // The two branches meet at t = (6/29)^3, where both give 6/29. The straight part keeps the slope
  // finite near zero and also accepts the negative values that filtering can produce.
  return t > d * d * d ? cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}

// One normalised Gaussian exp(-d^2 / s^2), s in pixels, out to 3 s.
std::vector<double> Kernel(double s) {
  // For example, s = 0.85 gives 3 s = 2.55, so a radius of 3 and 7 weights.
  const int radius = std::max(1, static_cast<int>(ceil(3 * s)));
  std::vector<double> k(static_cast<size_t>(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    sum += k[static_cast<size_t>(i + radius)] = exp(-static_cast<double>(i) * i / (s * s));
  }
  // Dividing by the sum makes up for the cut-off tails, so a flat area keeps its value.
  for (double& v : k) v /= sum;
  return k;
}

// `in` blurred by the separable 2D Gaussian of kernel `k`, added to `out`
// times `weight`.
void AddBlurred(const std::vector<double>& in, int w, int h, const std::vector<double>& k,
                double weight, std::vector<double>& out) {
  const int radius = static_cast<int>(k.size() / 2);
  std::vector<double> across(in.size());
  std::vector<double> row(static_cast<size_t>(w + 2 * radius));
  for (int y = 0; y < h; ++y) {
    const double* src = &in[static_cast<size_t>(y) * w];
    for (int i = 0; i < w + 2 * radius; ++i)
      row[static_cast<size_t>(i)] = src[Mirror(i - radius, w)];
    double* dst = &across[static_cast<size_t>(y) * w];
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      // The row is padded by radius on both sides, so the window starting at index x is centred on
      // pixel x.
      const double* r = &row[static_cast<size_t>(x)];
      for (size_t j = 0; j < k.size(); ++j) sum += k[j] * r[j];
      dst[x] = sum;
    }
  }
  std::vector<double> line(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    std::fill(line.begin(), line.end(), 0.0);
    // The vertical pass adds whole weighted rows, which reads memory in order instead of jumping
    // down a column for each pixel.
    for (int j = -radius; j <= radius; ++j) {
      const double kj = k[static_cast<size_t>(j + radius)];
      const double* src = &across[static_cast<size_t>(Mirror(y + j, h)) * w];
      for (int x = 0; x < w; ++x) line[static_cast<size_t>(x)] += kj * src[x];
    }
    double* dst = &out[static_cast<size_t>(y) * w];
    for (int x = 0; x < w; ++x) dst[x] += weight * line[static_cast<size_t>(x)];
  }
}

}  // namespace

// The white: XYZ of linear sRGB (1, 1, 1).
double White(int row) {
  return kToXyz[row][0] + kToXyz[row][1] + kToXyz[row][2];
}

Lab XyzToLab(const double (&xyz)[3]) {
  const double fx = LabF(xyz[0] / White(0)), fy = LabF(xyz[1] / White(1)),
               fz = LabF(xyz[2] / White(2));
  return Lab{116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// Reflects an index into 0 to n - 1 with the edge pixel repeated; n must be positive. With n = 4,
// -1 gives 0, 4 gives 3 and 9 gives 1. The remainder handles kernels that reach past the image
// more than once.
int Mirror(int i, int n) {
  const int period = 2 * n;
  int m = i % period;
  if (m < 0) m += period;
  return m < n ? m : period - 1 - m;
}

void LinearToXyz(const double (&rgb)[3], double (&xyz)[3]) {
  for (int r = 0; r < 3; ++r) {
    xyz[r] = kToXyz[r][0] * rgb[0] + kToXyz[r][1] * rgb[1] + kToXyz[r][2] * rgb[2];
  }
}

void XyzToLinear(const double (&xyz)[3], double (&rgb)[3]) {
  static const Matrix back = Inverse(kToXyz);
  for (int r = 0; r < 3; ++r) {
    rgb[r] = back.m[r][0] * xyz[0] + back.m[r][1] * xyz[1] + back.m[r][2] * xyz[2];
  }
}

const ChannelFilter& LuminanceFilter() {
  // The weights sum to 1 although the last is negative, so the wide Gaussian is subtracted while
  // flat areas stay unchanged.
  static const ChannelFilter f{{{1.00327, 0.05}, {0.114416, 0.225}, {-0.117686, 7.0}}};
  return f;
}

const ChannelFilter& RedGreenFilter() {
  static const ChannelFilter f{{{0.616725, 0.0685}, {0.383275, 0.826}}};
  return f;
}

const ChannelFilter& BlueYellowFilter() {
  static const ChannelFilter f{{{0.567885, 0.0920}, {0.432115, 0.6451}}};
  return f;
}

void FilterPlane(std::vector<double>& plane, int width, int height, const ChannelFilter& filter,
                 double pixels_per_degree) {
  // Each Gaussian must read the unfiltered plane, so the sum is gathered apart and swapped in at
  // the end.
  std::vector<double> out(plane.size(), 0.0);
  for (const Gaussian& g : filter.parts) {
    AddBlurred(plane, width, height, Kernel(g.spread * pixels_per_degree), g.weight, out);
  }
  plane.swap(out);
}

Prepared Prepare(const std::vector<image::Linear>& pixels, int width, int height,
                 double pixels_per_degree) {
  Prepared p;
  p.width = width, p.height = height;
  for (auto& plane : p.opponent) plane.resize(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    const double rgb[3] = {pixels[i].r, pixels[i].g, pixels[i].b};
    double xyz[3];
    LinearToXyz(rgb, xyz);
    for (int r = 0; r < 3; ++r) {
      p.opponent[r][i] =
          kToOpponent[r][0] * xyz[0] + kToOpponent[r][1] * xyz[1] + kToOpponent[r][2] * xyz[2];
    }
  }
  const ChannelFilter* filters[3] = {&LuminanceFilter(), &RedGreenFilter(), &BlueYellowFilter()};
  std::thread workers[2];
  for (int c = 1; c < 3; ++c) {
    // Each thread changes only its own plane; c is captured by value because the loop goes on
    // changing it.
    workers[c - 1] = std::thread(
        [&, c] { FilterPlane(p.opponent[c], width, height, *filters[c], pixels_per_degree); });
  }
  FilterPlane(p.opponent[0], width, height, *filters[0], pixels_per_degree);
  // The threads hold references to p and to locals here, so they must finish before the return.
  for (std::thread& t : workers) t.join();
  return p;
}

// Both images must have the same size, since the pixel count is taken from a alone. Empty images
// give 0.
double MeanError(const Prepared& a, const Prepared& b) {
  const Matrix& back = FromOpponent();
  auto lab = [&](const Prepared& p, size_t i) {
    double xyz[3];
    for (int r = 0; r < 3; ++r) {
      xyz[r] = back.m[r][0] * p.opponent[0][i] + back.m[r][1] * p.opponent[1][i] +
               back.m[r][2] * p.opponent[2][i];
    }
    return XyzToLab(xyz);
  };
  const size_t n = a.opponent[0].size();
  if (n == 0) return 0;
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    const Lab x = lab(a, i), y = lab(b, i);
    total +=
        sqrt((x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b));
  }
  return total / static_cast<double>(n);
}

Lab ToLab(const image::Linear& c) {
  const double rgb[3] = {c.r, c.g, c.b};
  double xyz[3];
  LinearToXyz(rgb, xyz);
  return XyzToLab(xyz);
}

}  // namespace scielab
