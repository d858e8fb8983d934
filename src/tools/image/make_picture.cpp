/*
 * Runs an image through planning, resampling, quantising, placing and encoding in that order, each
 * step after the first taking its sizes from the one plan.
 */
#include "image/make_picture.hpp"

#include <stddef.h>

#include <algorithm>

#include "image/run_length.hpp"

namespace image {

std::vector<uint8_t> Place(const std::vector<uint8_t>& colours, const SizePlan& plan) {
  if (plan.picture_width == plan.width && plan.top == 0) return colours;
  const size_t width = static_cast<size_t>(plan.picture_width);
  // The rows end with the image's last one; no margin is added below it, so the length is
  // picture_width * (top + height).
  std::vector<uint8_t> placed(width * static_cast<size_t>(plan.top + plan.height), 0);
  for (int y = 0; y < plan.height; ++y) {
    const auto row = colours.begin() + static_cast<ptrdiff_t>(y) * plan.width;
    // With picture_width 800, left 100 and top 0, row 1 starts at 1 * 800 + 100 = 900.
    std::copy(row, row + plan.width,
              placed.begin() + static_cast<ptrdiff_t>((plan.top + y) * width + plan.left));
  }
  return placed;
}

std::string MakePicture(const Image& source, const SizeWish& size, Dither dither,
                        std::vector<uint8_t>& picture, Quality quality, int threads) {
  // Planned on the full size, so that an image decoded smaller gives a
  // picture of the same size.
  SizePlan plan;
  const std::string error = PlanSize(source.FullWidth(), source.FullHeight(), size, plan);
  // Returns before `picture` is assigned, so on an error the caller's bytes stay as they were.
  if (!error.empty()) return error;
  const LinearImage scaled = Resample(source, plan, threads);
  std::vector<uint8_t> colours = Quantise(scaled, dither, quality);
  picture = EncodePicture(Place(colours, plan), plan.picture_width);
  return "";
}

}  // namespace image
