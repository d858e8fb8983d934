// The readers of the rarer kinds (WebP, TIFF, HEIC and AVIF, JPEG XL) and
// the libraries they need are werbpic's module werbpic-codecs.so, opened
// only when such an image comes: linked in, those libraries would cost
// every werbpic run more than a whole encode takes. The tests, the fuzz
// target and the other programs link the same readers in instead.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "image/formats.hpp"
#include "image/input.hpp"

namespace image {

// What the module's readers call back into: werbpic's own helpers, so that
// the module carries no second copy of them (nor of Little CMS's state).
// No exception crosses between werbpic and its module, either way (each has
// its own unwinder, and the libraries between are C): a helper that fails
// (out of memory) returns a plain value, and `take_failure` then tells it,
// once, on the same thread; the module's readers return what failed.
struct CodecHost {
  decltype(&Allocate) allocate;
  decltype(&CheckImageSize) check_image_size;
  decltype(&CmykToSrgb) cmyk_to_srgb;
  decltype(&IsCmykProfile) is_cmyk_profile;
  decltype(&ExifOrientation) exif_orientation;
  decltype(&SpaceFromCicp) space_from_cicp;
  decltype(&Unpremultiply) unpremultiply;
  bool (*take_failure)();
};

// The module's one entry point table. Raised whenever it or CodecHost
// changes: werbpic refuses a module built for another version.
constexpr uint32_t kCodecsVersion = 2;

struct Codecs {
  uint32_t version;
  decltype(&ReadWebp) read_webp;
  decltype(&ReadTiff) read_tiff;
  decltype(&ReadHeif) read_heif;
  decltype(&ReadJxl) read_jxl;
};

// The name of the module and of its entry point, which takes the host's
// helpers and gives the table.
constexpr const char kCodecsModule[] = "werbpic-codecs.so";
constexpr const char kCodecsEntry[] = "WerbpicCodecs";
using CodecsEntry = const Codecs* (*)(const CodecHost* host);

// What a reader returns when it ran out of memory.
constexpr const char kOutOfMemory[] = "out of memory";

// The readers for `kind` (one of the four), or nullptr with `why` set to
// one line: which kinds need the module, and why it cannot be used.
// Safe to call from several threads; the module is opened once.
const Codecs* FindCodecs(ImageKind kind, std::string& why);

}  // namespace image
