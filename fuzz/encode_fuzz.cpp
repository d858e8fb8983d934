// libFuzzer target: werbpic encode's sizing, scaling and dithering with every
// option, on images made from the input. The first bytes choose the image's
// size, --width, --fit or --crop, --no-enlarge, --top-left, the dither and
// the quality; the rest are
// its pixels (repeated to fill it). Whatever they are, the plan must keep to
// the box and the screen, and the picture must be well-formed by check's own
// rules, of the planned size, and the same on a second run.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/image_io.hpp"
#include "image/make_picture.hpp"
#include "image/quantise.hpp"
#include "image/resample.hpp"
#include "image/run_length.hpp"
#include "rules/picture_rules.hpp"
#include "picture/format.hpp"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "werb-fuzz-encode: %s\n", what);
    abort();
  }
}

std::vector<uint8_t> Encode(const image::Image& im, const image::SizePlan& plan,
                            image::Dither dither, image::Quality quality) {
  return image::EncodePicture(
      image::Place(image::Quantise(image::Resample(im, plan), dither, quality), plan),
      plan.picture_width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  image::Image im;
  // Sides up to 1,023, wider or taller than the box, so that both reductions
  // and the crop are reached, but of at most 6,000 pixels, to be quick.
  im.width = 1 + (data[0] | (data[1] & 0x03) << 8);
  im.height = 1 + (data[2] | (data[3] & 0x03) << 8);
  image::SizeWish wish;
  wish.box_width = kMinPictureWidth + (data[4] | (data[5] & 0x03) << 8) % (kMaxPictureWidth - 15);
  wish.crop = (data[5] & 0x04) != 0;
  wish.enlarge = (data[0] & 0x04) != 0;
  wish.centre = (data[2] & 0x04) != 0;
  // Enlarged, every image fills 480 rows: in a narrow box, so that a run
  // stays quick.
  if (wish.enlarge) wish.box_width = kMinPictureWidth + wish.box_width % 49;
  const image::Dither dithers[] = {image::Dither::kFloydSteinberg, image::Dither::kBayer,
                                   image::Dither::kNone};
  const image::Dither dither = dithers[(data[5] >> 3) % 3];
  if (im.width * im.height > 6000) im.height = std::max(1, 6000 / im.width);
  im.rgba.resize(static_cast<size_t>(im.width) * im.height * 4);
  const size_t pixels = size - 6;
  for (size_t i = 0; i < im.rgba.size(); ++i) im.rgba[i] = pixels > 0 ? data[6 + i % pixels] : 0;

  image::SizePlan plan;
  // Every image has a picture.
  Check(image::PlanSize(im.width, im.height, wish, plan).empty(), "an image was refused");
  Check(plan.width >= 1 && plan.width <= wish.box_width, "width out of the box");
  Check(plan.height >= 1 && plan.height <= kScreenRows, "height off the screen");
  Check(plan.picture_width >= kMinPictureWidth && plan.picture_width <= kMaxPictureWidth &&
            plan.left >= 0 && plan.left + plan.width <= plan.picture_width && plan.top >= 0 &&
            plan.top + plan.height <= kScreenRows,
        "the image is placed off the picture");
  Check(wish.enlarge || (plan.width <= im.width && plan.height <= im.height),
        "an image made larger");
  Check(plan.x0 >= 0 && plan.y0 >= 0 && plan.x0 + plan.source_width <= im.width + 1e-6 &&
            plan.y0 + plan.source_height <= im.height + 1e-6,
        "the planned part lies outside the image");
  if (wish.crop) {
    Check(plan.width == (wish.enlarge ? wish.box_width : std::min(wish.box_width, im.width)) ||
              plan.height == (wish.enlarge ? kScreenRows : std::min<int>(kScreenRows, im.height)),
          "crop fills neither the width nor the height");
  }

  // The refinement only for small pictures: it takes ten passes.
  const image::Quality quality = (data[3] & 0x04) && plan.width * plan.height <= 256
                                     ? image::Quality::kBest
                                     : image::Quality::kFast;
  const std::vector<uint8_t> picture = Encode(im, plan, dither, quality);
  Check(picture.size() >= 2 && HeaderWidth(picture[0], picture[1]) == plan.picture_width,
        "the header is not the planned width");
  uint64_t findings = 0;
  const inspect::PictureSummary summary =
      inspect::CheckPicture(picture.data(), picture.size(), picture.size(), SIZE_MAX,
                            [&findings](const inspect::Finding&) { ++findings; });
  Check(findings == 0, "the picture is not well-formed");
  Check(summary.rows == static_cast<uint64_t>(plan.top + plan.height),
        "the rows are not the planned height");
  Check(Encode(im, plan, dither, quality) == picture, "a second run gives other bytes");
  return 0;
}
