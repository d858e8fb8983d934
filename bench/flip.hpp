// FLIP (Andersson et al., "FLIP: A Difference Evaluator for Alternating
// Images", HPG 2020), its version for ordinary images: how different two
// images look when shown one after the other, a value of 0 (the same) to 1
// a pixel, averaged over the image. Two pipelines meet in each pixel:
// - colour: both images in YyCxCz, each channel filtered by the eye's
//   contrast sensitivity, back to linear RGB held within 0 to 1, to CIELAB
//   with Hunt's adjustment (a* and b* scaled by L*/100); the HyAB distance
//   raised to 0.7 and redistributed so that small differences get most of
//   the range (0.4 of the largest difference, green against blue, maps to
//   0.95);
// - features: edges and points of the lightness found by Gaussian
//   derivative filters (0.082 degree), whose difference raises the colour
//   error's weight.
// Pixels a degree: 34, the picture seen from twice as far as S-CIELAB's
// 17, where FLIP's filters are wide enough to judge dithering.
#pragma once

#include <vector>

#include "image/colour.hpp"

namespace flip {

constexpr double kPixelsPerDegree = 34.0;

// The mean FLIP error between two images of `width` x `height` pixels in
// linear sRGB (0 to 1).
double MeanError(const std::vector<image::Linear>& reference,
                 const std::vector<image::Linear>& test, int width, int height,
                 double pixels_per_degree = kPixelsPerDegree);

// One image's two pipelines' inputs, so that a reference compared with
// many results is prepared once.
struct Prepared {
  int width = 0, height = 0;
  std::vector<double> lab[3];       // filtered, Hunt-adjusted CIELAB
  std::vector<double> edge, point;  // the lengths of the feature gradients
};
Prepared Prepare(const std::vector<image::Linear>& pixels, int width, int height,
                 double pixels_per_degree = kPixelsPerDegree);
double MeanError(const Prepared& reference, const Prepared& test);

}  // namespace flip
