// werbpic-codecs.so: the readers of WebP, TIFF, HEIC and AVIF, and JPEG XL
// with their libraries, and the helpers they share with werbpic's other
// readers, which are werbpic's own, reached through the table it hands in.
#include <new>

#include "image/codecs.hpp"

namespace image {

namespace {

const CodecHost* host = nullptr;

// A helper of werbpic's that failed fails here, with the module's own
// exception.
template <typename T>
T Checked(T value) {
  if (host->take_failure()) throw std::bad_alloc();
  return value;
}

void Checked() {
  if (host->take_failure()) throw std::bad_alloc();
}

// Each reader as werbpic calls it: nothing is thrown out of the module.
template <typename... Args>
std::string Guarded(std::string (*read)(const std::vector<uint8_t>&, FrameOutput&, Args...),
                    const std::vector<uint8_t>& bytes, FrameOutput& out, Args... args) noexcept {
  try {
    return read(bytes, out, args...);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return "the reader failed";
  }
}

std::string GuardedWebp(const std::vector<uint8_t>& bytes, FrameOutput& out) {
  return Guarded(ReadWebp, bytes, out);
}
std::string GuardedTiff(const std::vector<uint8_t>& bytes, FrameOutput& out) {
  return Guarded(ReadTiff, bytes, out);
}
std::string GuardedHeif(const std::vector<uint8_t>& bytes, FrameOutput& out, bool rotate) {
  return Guarded(ReadHeif, bytes, out, rotate);
}
std::string GuardedJxl(const std::vector<uint8_t>& bytes, FrameOutput& out, bool rotate) {
  return Guarded(ReadJxl, bytes, out, rotate);
}

}  // namespace

void Allocate(Image& out, int width, int height) {
  host->allocate(out, width, height);
  Checked();
}

std::string CheckImageSize(int64_t width, int64_t height) {
  return Checked(host->check_image_size(width, height));
}

bool CmykToSrgb(Image& im, bool inverted, const std::vector<uint8_t>& icc) {
  return Checked(host->cmyk_to_srgb(im, inverted, icc));
}

bool IsCmykProfile(const std::vector<uint8_t>& icc) {
  return Checked(host->is_cmyk_profile(icc));
}

int ExifOrientation(const uint8_t* data, size_t size) {
  return Checked(host->exif_orientation(data, size));
}

bool SpaceFromCicp(int primaries, int transfer, RgbSpace& space) {
  return Checked(host->space_from_cicp(primaries, transfer, space));
}

void Unpremultiply(Image& im) {
  host->unpremultiply(im);
  Checked();
}

}  // namespace image

extern "C" __attribute__((visibility("default"))) const image::Codecs* WerbpicCodecs(
    const image::CodecHost* host) {
  static const image::Codecs codecs = {image::kCodecsVersion, image::GuardedWebp,
                                       image::GuardedTiff, image::GuardedHeif, image::GuardedJxl};
  image::host = host;
  return &codecs;
}
