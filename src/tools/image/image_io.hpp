// Ordinary images read into memory: PNG (libpng), JPEG (libjpeg-turbo), GIF
// (giflib), WebP (libwebp), TIFF (libtiff), HEIC and AVIF (libheif), JPEG XL
// (libjxl), BMP (SDL2) and the netpbm formats PBM, PGM, PPM and PAM (read
// here). Which format a file is comes from its first bytes. Every image comes
// out upright (its EXIF or the format's own orientation applied) and in sRGB
// (its colour profile applied with Little CMS).
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace image {

// 8-bit sRGB with straight alpha, four bytes a pixel, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  // Of an image decoded smaller than it is stored (ReadOptions::least_scale):
  // its full size, upright (0: the same as width and height), and where the
  // full-size pixels lie in the decoded ones: the edge of full-size pixel x
  // at decoded x0 + x * scale (and so for y).
  int full_width = 0;
  int full_height = 0;
  double scale = 1, x0 = 0, y0 = 0;
  int FullWidth() const { return full_width > 0 ? full_width : width; }
  int FullHeight() const { return full_height > 0 ? full_height : height; }
};

// Images of more pixels than this are refused before anything is allocated
// for them (8192 x 8192).
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

struct ReadOptions {
  bool rotate = true;  // false keeps the orientation in which the image is stored
  // A reader that can decode a smaller image of the same picture for less
  // work (JPEG: 1/2, 1/4 or 1/8 of the size) may, down to the scale
  // that this gives for the image's full size, upright (none, or 1 and
  // more: the full size). The image then tells its full size.
  std::function<double(int width, int height)> least_scale;
  // The most threads a reader may use (the same pixels for any number).
  int threads = 1;
};

// Decodes `bytes` into `out`, the first frame of an animation, upright and
// in sRGB. Returns an empty string, or what is wrong.
std::string ReadImage(const std::vector<uint8_t>& bytes, Image& out, const ReadOptions& options);
// The same, turned upright, at full size.
std::string ReadImage(const std::vector<uint8_t>& bytes, Image& out);

// The most pixels that all the frames of one animation may have together
// (16 frames of 8192 x 8192, 517 of 1920 x 1080, 3,495 of 640 x 480): each
// is decoded and scaled at the full size of its canvas, however small the
// file.
constexpr uint64_t kMaxFramePixels = uint64_t{1} << 30;

// Decodes every frame of an animated GIF or WebP, each composited on the
// canvas as the file says, and hands them to `each` one at a time (other
// formats give one frame). Stops at the first error, its own or `each`'s.
std::string ReadImageFrames(const std::vector<uint8_t>& bytes, const ReadOptions& options,
                            const std::function<std::string(Image&)>& each);

// Checks a size read from a header against the limits above: an empty
// string, or what is wrong.
std::string CheckImageSize(int64_t width, int64_t height);

// Reads a whole file ("-" is standard input). Returns an empty string, or
// what went wrong.
std::string ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

// The netpbm reader (P1 to P7), used by ReadImage.
std::string ReadNetpbm(const std::vector<uint8_t>& bytes, Image& out);
// The most bytes a netpbm image can take, from the first bytes of its file
// (all of it when `whole`).
std::string NetpbmInputLimit(const std::vector<uint8_t>& prefix, bool whole, uint64_t& limit);

}  // namespace image
