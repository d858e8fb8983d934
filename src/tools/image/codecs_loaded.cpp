// werbpic's rarer kinds from its module werbpic-codecs.so, opened the first
// time such an image comes. The module is looked for only where werbpic
// itself lies: beside it (the build) or in ../lib/werbshow/ from it (the
// installed layout), never on a search path.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <type_traits>

#include "image/codecs.hpp"

namespace image {

namespace {

const char* KindsNeeding(ImageKind kind) {
  switch (kind) {
    case ImageKind::kWebp:
      return "WebP images";
    case ImageKind::kTiff:
      return "TIFF images";
    case ImageKind::kHeif:
      return "HEIC and AVIF images";
    case ImageKind::kJxl:
      return "JPEG XL images";
    default:
      return "these images";
  }
}

// The module's path, and an empty `missing` when there is a file there;
// else `missing` names where it was looked for.
std::string ModulePath(std::string& missing) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    missing = "cannot tell where werbpic is";
    return "";
  }
  std::string dir(self, static_cast<size_t>(n));
  dir.erase(dir.rfind('/') + 1);
  const std::string beside = dir + kCodecsModule;
  const std::string installed = dir + "../lib/werbshow/" + kCodecsModule;
  missing.clear();
  if (access(beside.c_str(), F_OK) == 0) return beside;
  if (access(installed.c_str(), F_OK) == 0) return installed;
  missing = "not in " + dir + " nor in " + dir + "../lib/werbshow/";
  return "";
}

struct Loaded {
  const Codecs* codecs = nullptr;
  std::string why;  // when codecs is null: "which is missing: ..." and the like
};

// The helpers as the module calls them: nothing is thrown back into it.
thread_local bool t_failed = false;

template <auto F, typename... Args>
auto Caught(Args... args) noexcept -> decltype(F(args...)) {
  try {
    return F(args...);
  } catch (...) {
    t_failed = true;
    if constexpr (!std::is_void_v<decltype(F(args...))>) return {};
  }
}

bool TakeFailure() {
  const bool failed = t_failed;
  t_failed = false;
  return failed;
}

Loaded Load() {
  static const CodecHost host = {Caught<Allocate, Image&, int, int>,
                                 Caught<CheckImageSize, int64_t, int64_t>,
                                 Caught<CmykToSrgb, Image&, bool, const std::vector<uint8_t>&>,
                                 Caught<IsCmykProfile, const std::vector<uint8_t>&>,
                                 Caught<ExifOrientation, const uint8_t*, size_t>,
                                 Caught<SpaceFromCicp, int, int, RgbSpace&>,
                                 Caught<Unpremultiply, Image&>,
                                 TakeFailure};
  Loaded loaded;
  std::string missing;
  const std::string path = ModulePath(missing);
  if (path.empty()) {
    loaded.why = "which is missing: " + missing;
    return loaded;
  }
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* error = dlerror();
    loaded.why = "which cannot be loaded: " + std::string(error != nullptr ? error : path);
    return loaded;
  }
  const auto entry = reinterpret_cast<CodecsEntry>(dlsym(module, kCodecsEntry));
  if (entry == nullptr) {
    loaded.why = "which is broken: " + path + " has no " + kCodecsEntry;
    return loaded;
  }
  const Codecs* codecs = entry(&host);
  if (codecs == nullptr || codecs->version != kCodecsVersion) {
    loaded.why = "which is broken: " + path + " is of another werbpic";
    return loaded;
  }
  loaded.codecs = codecs;
  return loaded;
}

}  // namespace

const Codecs* FindCodecs(ImageKind kind, std::string& why) {
  static const Loaded loaded = Load();
  if (loaded.codecs == nullptr) {
    why = std::string(KindsNeeding(kind)) + " need " + kCodecsModule + ", " + loaded.why;
  }
  return loaded.codecs;
}

}  // namespace image
