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

// Reads an image file ("-" is standard input) into `out`: its first bytes,
// its kind, and then at most what InputLimit allows. Of a GIF only the first
// frame's share is read, unless `all_frames`, which allows up to 1 GiB for
// all its frames. Returns an empty string, or what went wrong.
std::string ReadImageFile(const std::string& path, std::vector<uint8_t>& out,
                          bool all_frames = false);

}  // namespace image
