#include "image/make_picture.hpp"

#include "image/run_length.hpp"

namespace image {

std::string MakePicture(const Image& source, const SizeWish& size, Dither dither,
                        std::vector<uint8_t>& picture, Quality quality, int threads) {
  // Planned on the full size, so that an image decoded smaller gives a
  // picture of the same size.
  SizePlan plan;
  const std::string error = PlanSize(source.FullWidth(), source.FullHeight(), size, plan);
  if (!error.empty()) return error;
  const LinearImage scaled = Resample(source, plan, threads);
  picture = EncodePicture(Quantise(scaled, dither, quality), plan.width);
  return "";
}

}  // namespace image
