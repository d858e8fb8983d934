/*
 * Carries picture settings from the command line to finished pictures. TakePictureOption fills a
 * PictureOptions one option at a time, and PictureOptionsKey condenses it to a text.
 * MakePicturesOfFile reads the bytes and hands them to MakePicturesOfBytes, which decodes them and
 * turns each image into one picture. Failures travel back as an exit code with the image's name
 * and a message, where code 0 means success.
 */
#include "picture_options.hpp"

#include <stdlib.h>

#include "command.hpp"
#include "image/image_io.hpp"
#include "image/input.hpp"
#include "image/make_picture.hpp"
#include "picture/format.hpp"

namespace tools {

const std::vector<OptionSpec>& PictureOptionSpecs() {
  // These names and the ones compared in TakePictureOption must stay in step: an option added only
  // here would parse, yet come back as not taken.
  static const std::vector<OptionSpec> specs = {
      {"width", 'w', true},   {"fit", 0, false},     {"crop", 0, false},   {"no-enlarge", 0, false},
      {"top-left", 0, false}, {"dither", 'd', true}, {"quality", 0, true}, {"no-rotate", 0, false},
  };
  return specs;
}

// `value` is written only on success, so a refused text leaves the earlier setting alone. Six
// characters at most keep the number far from overflow.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 6) return false;
  char* end = nullptr;
  const long v = strtol(text.c_str(), &end, 10);
  // strtol itself skips leading blanks and accepts a sign, so the first character must be a digit;
  // the end test refuses "20x".
  if (*end != '\0' || text[0] < '0' || text[0] > '9' || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

std::string TakePictureOption(const std::string& name, const std::string& value, PictureOptions& o,
                              bool& taken) {
  // Stays true when the value is bad, so the caller can tell a wrong value from an option that
  // isn't a picture option.
  taken = true;
  if (name == "fit") {
    o.size.crop = false;
  } else if (name == "crop") {
    o.size.crop = true;
  } else if (name == "no-enlarge") {
    o.size.enlarge = false;
  } else if (name == "top-left") {
    o.size.centre = false;
  } else if (name == "no-rotate") {
    o.rotate = false;
  } else if (name == "width") {
    if (!ParseNumber(value, kMinPictureWidth, kMaxPictureWidth, o.size.box_width)) {
      // The limits are spelled out in this text and must be changed along with the two constants.
      return "takes a number from 16 to 640, not \"" + value + "\"";
    }
  } else if (name == "dither") {
    if (!image::ParseDither(value, o.dither))
      return "takes fs, bayer or none, not \"" + value + "\"";
  } else if (name == "quality") {
    if (!image::ParseQuality(value, o.quality)) return "takes fast or best, not \"" + value + "\"";
  } else {
    taken = false;
  }
  return "";
}

std::string PictureOptionsKey(const PictureOptions& o) {
  // Every setting has a fixed place, and a letter ends each number. Width 320, cropped, not
  // enlarged, centred, dither 0, quality 1 and rotated gives "w320ckmd0q1r". A new field that
  // changes the picture must be added here too.
  return "w" + std::to_string(o.size.box_width) + (o.size.crop ? "c" : "f") +
         (o.size.enlarge ? "e" : "k") + (o.size.centre ? "m" : "t") + "d" +
         std::to_string(static_cast<int>(o.dither)) + "q" +
         std::to_string(static_cast<int>(o.quality)) + (o.rotate ? "r" : "s");
}

std::string ImageName(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

const char kTooManyPictures[] = "makes more pictures than the numbers up to WERB999.PIC hold";

ImageFailure ReadImageBytes(const std::string& path, bool frames, std::vector<uint8_t>& bytes) {
  image::InputFailure failure = image::InputFailure::kNone;
  const std::string error = image::ReadImageFile(path, bytes, frames, &failure);
  if (error.empty()) return {};
  // Not to be opened (66), a failure while reading (74), or no image (1).
  const int code = failure == image::InputFailure::kOpen   ? kExitNoInput
                   : failure == image::InputFailure::kRead ? kExitIo
                                                           : kExitData;
  return {code, ImageName(path), error};
}

ImageFailure MakePicturesOfFile(const std::string& path, const PictureOptions& o, bool frames,
                                size_t limit, int threads,
                                std::vector<std::vector<uint8_t>>& pictures) {
  std::vector<uint8_t> bytes;
  const ImageFailure failure = ReadImageBytes(path, frames, bytes);
  if (failure.code != 0) return failure;
  return MakePicturesOfBytes(bytes, path, o, frames, limit, threads, pictures);
}

ImageFailure MakePicturesOfBytes(const std::vector<uint8_t>& bytes, const std::string& path,
                                 const PictureOptions& o, bool frames, size_t limit, int threads,
                                 std::vector<std::vector<uint8_t>>& pictures) {
  std::string error;
  bool too_many = false;
  auto make = [&](image::Image& source) -> std::string {
    // The limit is on the whole vector, pictures of earlier files included: with 998 in it and a
    // limit of 999, one more fits. Those added before a failure stay.
    if (pictures.size() >= limit) {
      // Remembered apart from the message, because the exit code chosen at the end differs for a
      // full set and for bad image data.
      too_many = true;
      return kTooManyPictures;
    }
    std::vector<uint8_t> picture;
    const std::string why =
        image::MakePicture(source, o.size, o.dither, picture, o.quality, threads);
    if (!why.empty()) return why;
    pictures.push_back(std::move(picture));
    return std::string();
  };
  image::ReadOptions options;
  options.rotate = o.rotate;
  options.threads = threads;
  // A JPEG decoded as small as keeps enough image pixels to a picture pixel.
  options.least_scale = [&o](int width, int height) {
    return image::LeastDecodeScale(width, height, o.size);
  };
  if (frames) {
    error = image::ReadImageFrames(bytes, options, make);
  } else {
    image::Image source;
    error = image::ReadImage(bytes, source, options);
    // A single image goes through the same function as a frame, so the limit holds for it too,
    // though only after decoding.
    if (error.empty()) error = make(source);
  }
  if (error.empty()) return {};
  return {too_many ? kExitCantCreate : kExitData, ImageName(path), error};
}

}  // namespace tools
