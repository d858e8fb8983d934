// What the readers of image_io share: what a file says beside its pixels
// (how it is to be turned upright, what colours its numbers mean), and the
// readers of the formats that have a file of their own here.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "image/image_io.hpp"

namespace image {

// An RGB colour space given by numbers rather than by a profile: a PNG's
// cHRM, or the colour primaries and transfer characteristics (CICP, ITU-T
// H.273) of HEIF, AVIF and JPEG XL.
struct RgbSpace {
  enum class Transfer { kSrgb, kLinear, kGamma };
  // CIE xy of red, green, blue and the white point.
  double red[2], green[2], blue[2], white[2];
  Transfer transfer = Transfer::kSrgb;
  double gamma = 2.2;  // for kGamma: stored value = linear ^ (1 / gamma)
};

// The primaries and white of sRGB (and of BT.709).
RgbSpace SrgbSpace();

// Turns CICP colour primaries and transfer characteristics into a space.
// False when they say sRGB, or nothing this reads (then sRGB is taken).
bool SpaceFromCicp(int primaries, int transfer, RgbSpace& space);

struct ImageMeta {
  int orientation = 1;       // EXIF orientation, 1 (upright) to 8
  std::vector<uint8_t> icc;  // an embedded ICC profile
  bool has_space = false;    // `space` holds the colours when there is no profile
  RgbSpace space{};
};

// Where a reader delivers its image, or with all_frames each frame of an
// animation, composited as the format says. `emit` takes the image (it may
// be moved from) and returns an empty string, or what is wrong; a reader
// stops at the first error.
struct FrameOutput {
  bool all_frames = false;
  ImageMeta meta;
  std::function<std::string(Image&)> emit;
};

std::string ReadWebp(const std::vector<uint8_t>& bytes, FrameOutput& out);
std::string ReadTiff(const std::vector<uint8_t>& bytes, FrameOutput& out);
std::string ReadHeif(const std::vector<uint8_t>& bytes, FrameOutput& out, bool rotate);
std::string ReadJxl(const std::vector<uint8_t>& bytes, FrameOutput& out, bool rotate);

// True for the first bytes (at least 12 of them) of each of these formats.
bool IsWebp(const uint8_t* bytes, size_t size);
bool IsTiff(const uint8_t* bytes, size_t size);
bool IsHeif(const uint8_t* bytes, size_t size);
bool IsJxl(const uint8_t* bytes, size_t size);

// The orientation in an EXIF block (with or without its "Exif\0\0" start),
// 1 when it has none or is broken.
int ExifOrientation(const uint8_t* data, size_t size);

// `im` turned upright from `orientation` (1 to 8; others leave it as it is).
void Orient(Image& im, int orientation);

// Converts `im` from the colours that `meta` describes to sRGB (Little CMS,
// perceptual intent with black-point compensation). An image without a
// profile or a space is sRGB already; a profile that cannot be used (broken,
// or for other data than the image's) is passed over and sRGB taken. A
// profile that describes sRGB itself (ProfileIsSrgb) is passed over too,
// unless `even_srgb`.
void ConvertToSrgb(Image& im, const ImageMeta& meta, bool even_srgb = false);

// True when `icc` describes sRGB by what it holds, whatever it is called: a
// matrix-and-curves RGB profile whose primaries and curves are sRGB's, to
// the precision that profiles store them in, and that Little CMS converts
// to sRGB with no colour moved by more than one code value. The cameras'
// and phones' sRGB profiles are such; converting through one costs as much
// as the rest of an encode.
bool ProfileIsSrgb(const std::vector<uint8_t>& icc);

// Sets the size and makes room for the pixels, all zero (transparent black).
// The size must have passed CheckImageSize.
void Allocate(Image& out, int width, int height);

// True when `icc` is a CMYK profile that Little CMS reads.
bool IsCmykProfile(const std::vector<uint8_t>& icc);

// CMYK pixels (four bytes each, where RGBA goes) into sRGB: through `icc`
// when it is a CMYK profile that can be used (then true), else by the plain
// formula. `inverted` for files that store 255 for no ink (Adobe's).
bool CmykToSrgb(Image& im, bool inverted, const std::vector<uint8_t>& icc);

// Premultiplied colours made straight again, for libraries that hand out
// premultiplied alpha.
void Unpremultiply(Image& im);

}  // namespace image
