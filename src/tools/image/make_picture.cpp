#include "image/make_picture.hpp"

#include "image/run_length.hpp"

namespace image {

std::string MakePicture(const Image& source, const SizeWish& size, Dither dither,
                        std::vector<uint8_t>& picture, Quality quality) {
  SizePlan plan;
  const std::string error = PlanSize(source.width, source.height, size, plan);
  if (!error.empty()) return error;
  const LinearImage scaled = Resample(source, plan);
  picture = EncodePicture(Quantise(scaled, dither, quality), plan.width);
  return "";
}

}  // namespace image
