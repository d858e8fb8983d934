// Ordinary images read into memory: PNG (libpng), JPEG (libjpeg-turbo), GIF
// (giflib, the first frame), BMP (SDL2) and the netpbm formats PBM, PGM, PPM
// and PAM (read here). Which format a file is comes from its first bytes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace image {

// 8-bit sRGB with straight alpha, four bytes a pixel, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Images of more pixels than this are refused before anything is allocated
// for them (8192 x 8192).
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

// Decodes `bytes` into `out`. Returns an empty string, or what is wrong.
// With `at_least`, a reader that can decode a smaller image of the same
// picture for less work (JPEG: 1/2, 1/4, 1/8) may, as long as both sides
// keep at least that many pixels.
std::string ReadImage(const std::vector<uint8_t>& bytes, Image& out, int at_least = 0);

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
