// werbpic encode: ordinary images into pictures.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "command.hpp"
#include "front/show_folder.hpp"
#include "image/image_io.hpp"
#include "image/input.hpp"
#include "image/make_picture.hpp"
#include "image/quantise.hpp"
#include "output_file.hpp"
#include "picture/format.hpp"

namespace tools {

namespace {

constexpr int kUsageError = 64;

const char kUsage[] =
    "usage: werbpic encode [OPTIONS] IMAGE... -o OUT\n"
    "\n"
    "Makes pictures for werbshow from PNG, JPEG, GIF, WebP, TIFF (the first page),\n"
    "HEIC, AVIF, JPEG XL, BMP and netpbm (PBM, PGM, PPM, PAM) images; \"-\" reads an\n"
    "image from standard input. Of an animation, the first frame. Photos are\n"
    "turned upright as their EXIF orientation says, and embedded colour profiles\n"
    "(ICC, PNG's cHRM, CICP) are converted to sRGB; images without one are sRGB.\n"
    "With one IMAGE, OUT is the picture file (\"-\" for standard output); with\n"
    "several, OUT is a folder (made if missing) that receives WERB001.PIC,\n"
    "WERB002.PIC, ... in the order given.\n"
    "\n"
    "  -o, --output OUT  where the pictures go\n"
    "  --start N         number of the first picture in a folder (1 to 999; 1)\n"
    "  --force           replace pictures that exist already\n"
    "  --width W         make pictures at most W pixels wide (16 to 640; 640)\n"
    "  --fit             show the whole image, as large as fits (the default)\n"
    "  --crop            fill W x 480 as far as the image reaches, cutting off\n"
    "                    what does not fit, equally on both sides\n"
    "  --dither KIND     fs (Floyd-Steinberg, the default), bayer (ordered) or\n"
    "                    none\n"
    "  --quality Q       fast (the default) or best: the dither refined pixel by\n"
    "                    pixel to look nearer the image (some ten times slower)\n"
    "  --no-rotate       keep the orientation in which each image is stored\n"
    "  --frames          one picture per frame of an animated GIF or WebP, in\n"
    "                    order (other images give one); OUT is then a folder\n"
    "\n"
    "Images larger than that are scaled down, in linear light; none is enlarged.\n"
    "Pictures are at least 16 pixels wide and at most 480 rows high. Transparent\n"
    "parts become colour 0 (black). The same images and options always give the\n"
    "same bytes.\n"
    "\n"
    "exit codes: 0 done; 1 an image could not be read or made into a picture (then\n"
    "nothing is written), or a picture could not be written; 64 wrong usage\n";

struct Options {
  std::vector<std::string> images;
  std::string output;
  int start = 1;
  bool force = false;
  image::SizeWish size;
  image::Dither dither = image::Dither::kFloydSteinberg;
  image::Quality quality = image::Quality::kFast;
  bool rotate = true;
  bool frames = false;
};

bool ParseNumber(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 6) return false;
  char* end = nullptr;
  const long v = strtol(text.c_str(), &end, 10);
  if (*end != '\0' || text[0] < '0' || text[0] > '9' || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

// Returns an empty string, or what is wrong with the command line.
std::string ParseOptions(const std::vector<std::string>& args, Options& o) {
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_end || a == "-" || a.empty() || a[0] != '-') {
      o.images.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    if (a == "--force") {
      o.force = true;
    } else if (a == "--fit") {
      o.size.crop = false;
    } else if (a == "--crop") {
      o.size.crop = true;
    } else if (a == "--no-rotate") {
      o.rotate = false;
    } else if (a == "--frames") {
      o.frames = true;
    } else if (a == "-o" || a == "--output" || a == "--start" || a == "--width" ||
               a == "--dither" || a == "--quality") {
      if (i + 1 >= args.size()) return a + " needs a value";
      const std::string& v = args[++i];
      if (a == "-o" || a == "--output") {
        if (v.empty()) return "the output is empty";
        o.output = v;
      } else if (a == "--start") {
        if (!ParseNumber(v, 1, 999, o.start)) return "--start takes a number from 1 to 999";
      } else if (a == "--width") {
        if (!ParseNumber(v, kMinPictureWidth, kMaxPictureWidth, o.size.box_width)) {
          return "--width takes a number from 16 to 640, not \"" + v + "\"";
        }
      } else if (a == "--quality") {
        if (!image::ParseQuality(v, o.quality)) {
          return "--quality takes fast or best, not \"" + v + "\"";
        }
      } else if (!image::ParseDither(v, o.dither)) {
        return "--dither takes fs, bayer or none, not \"" + v + "\"";
      }
    } else {
      return "unknown option " + a;
    }
  }
  if (o.images.empty()) return "no image given";
  if (o.output.empty()) return "no output given (-o OUT)";
  int stdin_count = 0;
  for (const std::string& name : o.images) stdin_count += name == "-";
  if (stdin_count > 1) return "standard input (-) can be read only once";
  if (o.frames && o.output == "-") return "with --frames OUT is a folder, not standard output";
  if (o.images.size() > 1) {
    if (o.output == "-") return "several pictures cannot all go to standard output";
    const size_t last = static_cast<size_t>(o.start) + o.images.size() - 1;
    if (last > 999) {
      return std::to_string(o.images.size()) + " pictures from number " + std::to_string(o.start) +
             " go past WERB999.PIC";
    }
  }
  return "";
}

const char kTooManyPictures[] = "makes more pictures than the numbers up to WERB999.PIC hold";

std::string ImageName(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

// The pictures of one image (one, or with --frames one a frame, at most
// `limit`) added to `pictures`; or what is wrong with it.
std::string MakePicturesOf(const std::string& path, const Options& o, size_t limit,
                           std::vector<std::vector<uint8_t>>& pictures) {
  std::vector<uint8_t> bytes;
  std::string error = image::ReadImageFile(path, bytes, o.frames);
  if (!error.empty()) return error;
  auto make = [&](image::Image& source) -> std::string {
    if (pictures.size() >= limit) return kTooManyPictures;
    std::vector<uint8_t> picture;
    const std::string why = image::MakePicture(source, o.size, o.dither, picture, o.quality);
    if (!why.empty()) return why;
    pictures.push_back(std::move(picture));
    return std::string();
  };
  image::ReadOptions options;
  options.rotate = o.rotate;
  // Twice the widest picture on both sides (whichever way the image turns):
  // at least two image pixels to a picture pixel, fit or cropped, which the
  // resampling's filter needs for the same result.
  options.at_least = 2 * o.size.box_width;
  if (o.frames) return image::ReadImageFrames(bytes, options, make);
  image::Image source;
  error = image::ReadImage(bytes, source, options);
  return error.empty() ? make(source) : error;
}

// One image's pictures, or what is wrong with it.
struct PictureResult {
  std::vector<std::vector<uint8_t>> pictures;
  std::string error;
};

// Reads and quantises the images of `paths` on every core, each image on
// one. The results come in the order of `paths`, each the same bytes as
// MakePicturesOf alone gives.
std::vector<PictureResult> MakePictures(const std::vector<std::string>& paths, const Options& o,
                                        size_t limit) {
  std::vector<PictureResult> results(paths.size());
  // Each image on one core, as many at a time as there are cores: an image
  // is one piece of work from file to picture, and the results land in
  // their own places, so the order and the bytes are those of one at a time.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t workers = std::min(cores, paths.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < paths.size(); i = next++) {
      try {
        results[i].error = MakePicturesOf(paths[i], o, limit, results[i].pictures);
      } catch (const std::bad_alloc&) {
        results[i].pictures.clear();
        results[i].error = "out of memory";
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  return results;
}

// Writes a picture file: beside its target first, then moved into place, so
// a failed or cut-off write never leaves half a picture nor costs the old
// one. Without `force` an existing file is left alone; with it only a
// regular file is replaced, keeping its permissions.
std::string WritePicture(const std::string& path, const std::vector<uint8_t>& bytes, bool force) {
  if (path == "-") {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return strerror(n < 0 ? errno : EIO);
      done += static_cast<size_t>(n);
    }
    return "";
  }
  return linux_platform::WriteNewFile(path, bytes.data(), bytes.size(), force);
}

// "WERB001.PIC" or "WERB001.PIC to WERB004.PIC" of a run of targets.
std::string NameRange(const std::vector<std::string>& targets, size_t first, size_t end) {
  auto name = [&](size_t i) { return targets[i].substr(targets[i].rfind('/') + 1); };
  if (end - first == 1) return name(first);
  return name(first) + " to " + name(end - 1);
}

// Where each picture goes; for several, into the folder OUT, which need not
// exist yet.
std::string Targets(const Options& o, size_t count, std::vector<std::string>& targets) {
  if (o.images.size() == 1 && !o.frames) {
    struct stat st {};
    if (o.output != "-" && stat(o.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return "is a folder; with one image OUT is the picture file";
    }
    targets = {o.output};
    return "";
  }
  struct stat st {};
  if (stat(o.output.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return o.frames ? "is not a folder; with --frames OUT is the folder for the pictures"
                    : "is not a folder; with several images OUT is the folder for them";
  }
  for (size_t i = 0; i < count; ++i) {
    targets.push_back(o.output + "/" +
                      front::PictureFileName(static_cast<uint16_t>(o.start + static_cast<int>(i))));
  }
  return "";
}

int RunEncode(const std::vector<std::string>& args) {
  Options o;
  const std::string usage_error = ParseOptions(args, o);
  if (!usage_error.empty()) {
    Error("encode", usage_error);
    fprintf(stderr, "(werbpic encode --help tells more)\n");
    return kUsageError;
  }
  // Without --frames, where each picture goes is known, and checked, before
  // anything is read; with it, once the frames are counted.
  std::vector<std::string> targets;
  auto find_targets = [&](size_t count) {
    const std::string target_error = Targets(o, count, targets);
    if (!target_error.empty()) {
      Error(o.output, target_error);
      return false;
    }
    for (const std::string& t : targets) {
      const std::string in_the_way = t == "-" ? "" : linux_platform::WhyNotWritable(t, o.force);
      if (!in_the_way.empty()) {
        Error(t, in_the_way);
        return false;
      }
    }
    return true;
  };
  if (o.frames) {
    struct stat st {};
    if (stat(o.output.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      Error(o.output, "is not a folder; with --frames OUT is the folder for the pictures");
      return 1;
    }
  } else if (!find_targets(o.images.size())) {
    return 1;
  }
  // The pictures in order; the numbers from --start on hold so many.
  const size_t limit = static_cast<size_t>(1000 - o.start);
  std::vector<PictureResult> made = MakePictures(o.images, o, limit);
  std::vector<std::vector<uint8_t>> pictures;
  for (size_t i = 0; i < made.size(); ++i) {
    std::string& error = made[i].error;
    if (error.empty() && made[i].pictures.size() > limit - pictures.size()) {
      error = kTooManyPictures;
    }
    pictures.insert(pictures.end(), std::make_move_iterator(made[i].pictures.begin()),
                    std::make_move_iterator(made[i].pictures.end()));
    if (!error.empty()) {
      Error(ImageName(o.images[i]), error);
      return 1;
    }
  }
  if (o.frames && !find_targets(pictures.size())) return 1;
  const bool folder = o.frames || o.images.size() > 1;
  if (folder && mkdir(o.output.c_str(), 0777) != 0 && errno != EEXIST) {
    Error(o.output, strerror(errno));
    return 1;
  }
  for (size_t i = 0; i < targets.size(); ++i) {
    const std::string error = WritePicture(targets[i], pictures[i], o.force);
    if (!error.empty()) {
      Error(targets[i] == "-" ? "standard output" : targets[i], error);
      if (targets.size() > 1) {
        const std::string written =
            i == 0 ? "none was written" : NameRange(targets, 0, i) + " written";
        Error(o.output, written + "; " + NameRange(targets, i, targets.size()) + " not written");
      }
      return 1;
    }
  }
  return 0;
}

const bool kRegistered =
    RegisterCommand({"encode", "make pictures from photos and images (JPEG, PNG, HEIC, WebP, ...)",
                     kUsage, RunEncode});

}  // namespace

}  // namespace tools
