// S-CIELAB (Zhang and Wandell, 1996): how far a reproduction is from its
// original as the eye sees them at a given viewing distance. Both images go
// from linear light to XYZ, to an opponent space of one luminance and two
// colour channels; each channel is blurred by the eye's sum of Gaussians
// (the colour channels far more than luminance); then back to XYZ and on to
// CIELAB, where the mean Delta E*ab of the pixels is the error.
#pragma once

#include <vector>

#include "image/colour.hpp"

namespace scielab {

// A 640-wide picture shown across a 24-inch 16:9 monitor seen from 60 cm.
constexpr double kPixelsPerDegree = 17.0;

// One channel's filter: a sum of Gaussians exp(-d^2 / s^2), each normalised
// to sum 1, with spreads s in degrees of visual angle.
struct Gaussian {
  double weight, spread;
};
struct ChannelFilter {
  std::vector<Gaussian> parts;
};
const ChannelFilter& LuminanceFilter();
const ChannelFilter& RedGreenFilter();
const ChannelFilter& BlueYellowFilter();

// Filters one plane of `width` x `height` values in place, edges mirrored
// (the pixel beyond the edge is the edge pixel, and so on outwards).
void FilterPlane(std::vector<double>& plane, int width, int height, const ChannelFilter& filter,
                 double pixels_per_degree = kPixelsPerDegree);

// An image in linear sRGB prepared for comparison: its three filtered
// opponent planes.
struct Prepared {
  int width = 0, height = 0;
  std::vector<double> opponent[3];
};
Prepared Prepare(const std::vector<image::Linear>& pixels, int width, int height,
                 double pixels_per_degree = kPixelsPerDegree);

// The mean Delta E*ab between two prepared images of the same size.
double MeanError(const Prepared& a, const Prepared& b);

// CIELAB (D65 white) of a colour in linear sRGB, unfiltered.
struct Lab {
  double l, a, b;
};
Lab ToLab(const image::Linear& c);

// The colour conversions that the other measure (flip.hpp) shares: linear
// sRGB to XYZ (D65, white Y = 1), XYZ back to linear sRGB, the white's XYZ,
// and XYZ to CIELAB.
void LinearToXyz(const double (&rgb)[3], double (&xyz)[3]);
void XyzToLinear(const double (&xyz)[3], double (&rgb)[3]);
double White(int row);
Lab XyzToLab(const double (&xyz)[3]);

// The index of a mirrored edge: ..., 1, 0 | 0, 1, ..., n-1 | n-1, n-2, ...
int Mirror(int i, int n);

}  // namespace scielab
