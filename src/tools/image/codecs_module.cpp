// werbpic-codecs.so: the readers of WebP, TIFF, HEIC and AVIF, and JPEG XL
// with their libraries, and the helpers they share with werbpic's other
// readers, which are werbpic's own, reached through the table it hands in.
#include "image/codecs.hpp"

namespace image {

namespace {

const CodecHost* host = nullptr;

}  // namespace

void Allocate(Image& out, int width, int height) {
  host->allocate(out, width, height);
}

std::string CheckImageSize(int64_t width, int64_t height) {
  return host->check_image_size(width, height);
}

bool CmykToSrgb(Image& im, bool inverted, const std::vector<uint8_t>& icc) {
  return host->cmyk_to_srgb(im, inverted, icc);
}

bool IsCmykProfile(const std::vector<uint8_t>& icc) {
  return host->is_cmyk_profile(icc);
}

int ExifOrientation(const uint8_t* data, size_t size) {
  return host->exif_orientation(data, size);
}

bool SpaceFromCicp(int primaries, int transfer, RgbSpace& space) {
  return host->space_from_cicp(primaries, transfer, space);
}

void Unpremultiply(Image& im) {
  host->unpremultiply(im);
}

}  // namespace image

extern "C" __attribute__((visibility("default"))) const image::Codecs* WerbpicCodecs(
    const image::CodecHost* host) {
  static const image::Codecs codecs = {image::kCodecsVersion, image::ReadWebp, image::ReadTiff,
                                       image::ReadHeif, image::ReadJxl};
  image::host = host;
  return &codecs;
}
