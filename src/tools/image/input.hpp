// The input every image reader is written against: the kind of an image is
// told from its first bytes, before the rest is read, and no more is read than
// an image of that kind and size can hold.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace image {

enum class ImageKind { kUnknown, kPng, kJpeg, kGif, kWebp, kTiff, kHeif, kJxl, kBmp, kNetpbm };

// The bytes needed to tell every kind apart.
constexpr size_t kSniffBytes = 16;

// The kind of an image from its first bytes.
ImageKind SniffKind(const uint8_t* bytes, size_t size);

// Refusal of an image of no known kind.
extern const char kUnknownKind[];

// The most bytes that an image of this kind can take, judged from the first
// bytes of its file (`prefix`, all of it when the file is shorter): an
// empty string and `limit`, or what is wrong with the header already.
std::string InputLimit(ImageKind kind, const std::vector<uint8_t>& prefix, bool whole,
                       uint64_t& limit);

// What reading one image may take, judged from its file's first bytes
// before it is read, for a memory budget that several images read at once
// share: the bytes its reading may hold (up to InputLimit) and its size as
// the header tells it (8192 x 8192 where it cannot be told: standard input,
// a JPEG XL, a header past the first bytes). All 0 for a file that is
// refused at once (missing, not an image, not a regular file).
struct MemoryEstimate {
  uint64_t input = 0;
  int64_t width = 0, height = 0;
  ImageKind kind = ImageKind::kUnknown;
};
MemoryEstimate EstimateImageFile(const std::string& path, bool all_frames);

// The width and height that an image's header gives, from its first bytes;
// false where this cannot tell (a JPEG XL, a header past `prefix`).
bool HeaderSize(ImageKind kind, const std::vector<uint8_t>& prefix, int64_t& width,
                int64_t& height);

// Where reading an image file failed: opening it, reading it, or in what
// it holds.
enum class InputFailure { kNone, kOpen, kRead, kData };

// Reads an image file ("-" is standard input) into `out`: its first bytes,
// its kind, and then at most what InputLimit allows. Of a GIF only the first
// frame's share is read, unless `all_frames`, which allows up to 1 GiB for
// all its frames. Returns an empty string, or what went wrong (and, in
// `failure` when given, where).
std::string ReadImageFile(const std::string& path, std::vector<uint8_t>& out,
                          bool all_frames = false, InputFailure* failure = nullptr);

}  // namespace image
