// How an image becomes a picture, as encode and show both take it from the
// command line: the size and place on the screen, the dither, the quality
// and the turning upright; and the making of one image file's pictures.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "image/quantise.hpp"
#include "image/resample.hpp"
#include "options.hpp"

namespace tools {

struct PictureOptions {
  image::SizeWish size;
  image::Dither dither = image::Dither::kFloydSteinberg;
  image::Quality quality = image::Quality::kFast;
  bool rotate = true;
};

// The options of PictureOptions, for a command's table.
const std::vector<OptionSpec>& PictureOptionSpecs();

// Takes option `name` into `o` when it is one of kPictureOptionSpecs. An
// empty string when taken or not one of them (`taken` tells), else what is
// wrong with its value.
std::string TakePictureOption(const std::string& name, const std::string& value, PictureOptions& o,
                              bool& taken);

// A text that differs for any two options that give different pictures.
std::string PictureOptionsKey(const PictureOptions& o);

// A decimal number from `low` to `high`, all of `text`.
bool ParseNumber(const std::string& text, int low, int high, int& value);

struct ImageFailure {
  int code = 0;         // an exit code; 0 for none
  std::string what;     // the image at fault
  std::string message;  // empty: no failure
};

// The pictures of the image file `path` ("-": standard input) added to
// `pictures`: one, or with `frames` one a frame, at most `limit`; each
// scaled on up to `threads` threads.
ImageFailure MakePicturesOfFile(const std::string& path, const PictureOptions& o, bool frames,
                                size_t limit, int threads,
                                std::vector<std::vector<uint8_t>>& pictures);

// The bytes of the image file `path` as ReadImageFile reads them.
ImageFailure ReadImageBytes(const std::string& path, bool frames, std::vector<uint8_t>& bytes);
// The pictures of an image file's `bytes` (read from `path`), as
// MakePicturesOfFile makes them.
ImageFailure MakePicturesOfBytes(const std::vector<uint8_t>& bytes, const std::string& path,
                                 const PictureOptions& o, bool frames, size_t limit, int threads,
                                 std::vector<std::vector<uint8_t>>& pictures);

// "standard input" for "-", else the path.
std::string ImageName(const std::string& path);

// What encode says of an image that gives more pictures than are left.
extern const char kTooManyPictures[];

}  // namespace tools
