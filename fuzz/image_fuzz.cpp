// libFuzzer target: arbitrary bytes as an image file for werbpic encode.
// Whatever the bytes, reading (every frame of an animation, and the first
// turned upright in sRGB) must end with an image or a reason; an image
// that is read goes on through sizing, scaling, a dither and the run-length
// coding, whose picture must be well-formed.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "image/image_io.hpp"
#include "image/make_picture.hpp"
#include "image/quantise.hpp"
#include "image/resample.hpp"
#include "image/run_length.hpp"
#include "picture/format.hpp"

// The AV1 decoder behind HEIF's AVIF images now and then still holds a
// small block of its worker threads' when the leak check after an input
// runs; it is the library's own, and is let pass.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdav1d.so\n";
}

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "werb-fuzz-image: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  // Every frame of an animation, stored as it lies, up to a few.
  int frames = 0;
  image::ReadOptions as_stored;
  as_stored.rotate = false;
  image::ReadImageFrames(bytes, as_stored, [&](image::Image& frame) {
    Check(frame.width > 0 && frame.height > 0, "a frame without pixels");
    Check(frame.rgba.size() == static_cast<size_t>(frame.width) * frame.height * 4,
          "a frame's pixels and size disagree");
    return ++frames < 8 ? std::string() : std::string("enough");
  });
  image::Image im;
  const std::string error = image::ReadImage(bytes, im);
  if (!error.empty()) return 0;
  Check(im.width > 0 && im.height > 0, "an image without pixels");
  Check(im.rgba.size() == static_cast<size_t>(im.width) * static_cast<size_t>(im.height) * 4,
        "pixels and size disagree");
  // Large images are read, but not dithered here: that would only be slow.
  if (static_cast<int64_t>(im.width) * im.height > 1 << 20) return 0;
  // At its own size at the top left: this is about reading, and a picture
  // of every small image enlarged to the screen would only be slow.
  image::SizePlan plan;
  if (!image::PlanSize(im.width, im.height, {640, false, false, false}, plan).empty()) return 0;
  const image::LinearImage scaled = image::Resample(im, plan);
  const image::Dither dither = size % 3 == 0   ? image::Dither::kFloydSteinberg
                               : size % 3 == 1 ? image::Dither::kBayer
                                               : image::Dither::kNone;
  const std::vector<uint8_t> colours = image::Quantise(scaled, dither);
  Check(colours.size() == static_cast<size_t>(plan.width) * plan.height, "colours and size");
  const std::vector<uint8_t> picture =
      image::EncodePicture(image::Place(colours, plan), plan.picture_width);
  Check(PictureWidthValid(HeaderWidth(picture[0], picture[1])), "width out of range");
  Check(plan.top + plan.height <= kScreenRows, "more than 480 rows");
  // Runs add up to whole rows and none crosses a row end.
  int column = 0;
  for (size_t i = 2; i < picture.size(); ++i) {
    column += RunLength(picture[i]);
    Check(column <= plan.picture_width, "a run crosses a row end");
    if (column == plan.picture_width) column = 0;
  }
  Check(column == 0, "the last row is not complete");
  return 0;
}
