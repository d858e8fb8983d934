// werbpic encode: ordinary images into pictures, one or a batch of them.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "command.hpp"
#include "image/image_io.hpp"
#include "image/input.hpp"
#include "image/make_picture.hpp"
#include "image/quantise.hpp"
#include "image/resample.hpp"
#include "image_list.hpp"
#include "output_file.hpp"
#include "picture/format.hpp"
#include "picture_options.hpp"
#include "show_dir.hpp"
#include "support/show_folder.hpp"

namespace tools {

const char kEncodeUsage[] =
    "usage: werbpic encode [OPTIONS] IMAGE... -o OUT\n"
    "       werbpic encode [OPTIONS] DIR -o OUTDIR\n"
    "\n"
    "Makes pictures for werbshow from PNG, JPEG, GIF, WebP, TIFF (the first page),\n"
    "HEIC, AVIF, JPEG XL, BMP and netpbm (PBM, PGM, PPM, PAM) images; \"-\" reads an\n"
    "image from standard input. Of an animation, the first frame. Photos are\n"
    "turned upright as their EXIF orientation says, and embedded colour profiles\n"
    "(ICC, PNG's cHRM, CICP) are converted to sRGB; images without one are sRGB.\n"
    "With one IMAGE, OUT is the picture file (\"-\" for standard output); with\n"
    "several, or a folder DIR of images (taken in natural order: img2 before\n"
    "img10), OUT is a folder (made if missing) that receives WERB001.PIC,\n"
    "WERB002.PIC, ... in that order. With one IMAGE and OUT a folder (written\n"
    "OUT/ or already there), the picture is the folder's WERB001.PIC. A folder\n"
    "that holds a show already is refused: --append adds the new pictures after\n"
    "it, and --force replaces it, removing its pictures after the new ones, so\n"
    "that none of them plays on after the new show.\n"
    "\n"
    "Every image that cannot be read is named; then nothing is written, unless\n"
    "--keep-going is given.\n"
    "\n"
    "  -o, --output OUT   where the pictures go\n"
    "  -a, --append       number from the first free number after the last\n"
    "                     picture in the folder OUT\n"
    "  --start N          number of the first picture in a folder (1 to 999; 1)\n"
    "  -f, --force        replace pictures that exist already, and the show in\n"
    "                     OUT\n"
    "  -k, --keep-going   write the pictures of the images that can be read,\n"
    "                     numbered without gaps, and of more than 999 images\n"
    "                     the first 999 (the exit code still tells of the\n"
    "                     others)\n"
    "  --split            more than 999 images into folders OUT-1, OUT-2, ...\n"
    "                     of 999 pictures each\n"
    "  -r, --recursive    a folder's subfolders too\n"
    "  -v, --verbose      print IMAGE -> PICTURE for each picture written\n"
    "  -w, --width W      make images at most W pixels wide on the screen (16 to\n"
    "                     640; 640)\n"
    "  --fit              show the whole image, as large as fits (the default)\n"
    "  --no-enlarge       keep an image smaller than the screen at its own size\n"
    "  --top-left         put the image at the top left of the screen, the\n"
    "                     picture only as wide as the image (by default it is\n"
    "                     centred on the screen, black around it)\n"
    "  --crop             fill W x 480 as far as the image reaches, cutting off\n"
    "                     what does not fit, equally on both sides\n"
    "  -d, --dither KIND  fs (Floyd-Steinberg, the default), bayer (ordered) or\n"
    "                     none\n"
    "  --quality Q        fast (the default) or best: an ordered dither refined\n"
    "                     pixel by pixel to look nearer the image, with fs and\n"
    "                     bayer alike (some forty times slower; none is never\n"
    "                     refined)\n"
    "  --no-rotate        keep the orientation in which each image is stored\n"
    "  --frames           one picture per frame of an animated GIF or WebP, in\n"
    "                     order (other images give one); OUT is then a folder\n"
    "  -h, --help         this text\n"
    "\n"
    "Images are scaled to fit, in linear light, as image viewers show them.\n"
    "Pictures are at least 16 pixels wide (a narrower image is centred in 16) and\n"
    "at most 480 rows high. Transparent parts become colour 0 (black). The same\n"
    "images and options always give the same bytes. A batch of more than a second\n"
    "shows its progress on standard error when that is a terminal.\n";

namespace {

struct Options {
  std::vector<std::string> images;
  std::string output;
  bool folder = false;  // OUT is a folder of pictures
  int start = 1;
  bool append = false;
  bool force = false;
  bool keep_going = false;
  bool split = false;        // folders OUT-1, OUT-2, ... of 999 pictures each
  bool start_given = false;  // --start was given
  bool left_over = false;    // images left out: more than the show holds
  bool verbose = false;
  PictureOptions picture;
  bool frames = false;
};

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Failure {
  int code = kExitOk;
  std::string what;     // the file or option at fault
  std::string message;  // empty: no failure
};

// The command line into `o`, folders of images taken as their images.
Failure ReadOptions(const ParsedArgs& args, Options& o) {
  for (const auto& [name, value] : args.options) {
    bool taken = false;
    const std::string wrong = TakePictureOption(name, value, o.picture, taken);
    if (!wrong.empty()) return {kExitUsage, "--" + name, wrong};
    if (taken) continue;
    if (name == "force") {
      o.force = true;
    } else if (name == "frames") {
      o.frames = true;
    } else if (name == "append") {
      o.append = true;
    } else if (name == "keep-going") {
      o.keep_going = true;
    } else if (name == "split") {
      o.split = true;
    } else if (name == "verbose") {
      o.verbose = true;
    } else if (name == "output") {
      if (value.empty()) return {kExitUsage, "--output", "the output is empty"};
      o.output = value;
    } else if (name == "start") {
      if (!ParseNumber(value, 1, 999, o.start)) {
        return {kExitUsage, "--start", "takes a number from 1 to 999"};
      }
    }
  }
  if (args.operands.empty()) return {kExitUsage, "encode", "no image given"};
  if (o.output.empty()) return {kExitUsage, "encode", "no output given (-o OUT)"};
  if (o.append && args.Has("start")) {
    return {kExitUsage, "--append", "and --start cannot both be given"};
  }
  const bool recursive = args.Has("recursive");
  bool from_folder = false;
  for (const std::string& name : args.operands) {
    if (name != "-" && IsFolder(name)) {
      from_folder = true;
      std::string where;
      const size_t before = o.images.size();
      size_t skipped = 0;
      const std::string error = ImagesInFolder(name, recursive, o.images, where, &skipped);
      if (!error.empty()) return {kExitNoInput, where, error};
      if (skipped != 0) {
        Error(name, std::to_string(skipped) + (skipped == 1 ? " subfolder" : " subfolders") +
                        " passed over (-r takes their images too)");
      }
      if (o.images.size() == before) {
        return {kExitNoInput, name,
                recursive ? "holds no images (see werbpic encode --help for their kinds)"
                          : "holds no images (-r looks in its subfolders too)"};
      }
    } else {
      o.images.push_back(name);
    }
  }
  int stdin_count = 0;
  for (const std::string& name : o.images) stdin_count += name == "-";
  if (stdin_count > 1) return {kExitUsage, "-", "standard input can be read only once"};
  if (o.frames && o.output == "-") {
    return {kExitUsage, "--frames", "OUT is then a folder, not standard output"};
  }
  o.folder = o.images.size() > 1 || from_folder || o.append || o.frames || o.output.back() == '/' ||
             (o.output != "-" && IsFolder(o.output));
  if (o.folder && o.output == "-") {
    return {kExitUsage, "-", "several pictures cannot all go to standard output"};
  }
  // One image into a folder gets the next number there.
  o.start_given = args.Has("start");
  if (o.split && (o.append || o.start_given)) {
    return {kExitUsage, "--split", "numbers every folder from 1: not with --append or --start"};
  }
  if (o.split && !o.folder) return {kExitUsage, "--split", "needs several images"};
  return {};
}

// The first free number after the last picture in `dir` (1 when it holds
// none, or is not there yet); names are taken as the show takes them,
// ignoring case.
int NextFreeNumber(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return 1;
  int last = 0;
  while (const dirent* e = readdir(d)) last = std::max(last, PictureNumberOf(e->d_name));
  closedir(d);
  return last + 1;
}

// The pictures of one image (one, or with --frames one a frame, at most
// `limit`) added to `pictures`, each scaled on up to `threads` threads; on
// failure, its exit code and what is wrong.
Failure MakePicturesOf(const std::string& path, const Options& o, size_t limit, int threads,
                       std::vector<std::vector<uint8_t>>& pictures) {
  const ImageFailure f = MakePicturesOfFile(path, o.picture, o.frames, limit, threads, pictures);
  return {f.code, f.what, f.message};
}

// Writes a picture file: beside its target first, then moved into place, so
// a failed or cut-off write never leaves half a picture nor costs the old
// one. Without `force` an existing file is left alone; with it only a
// regular file is replaced, keeping its permissions.
Failure WritePicture(const std::string& path, const std::vector<uint8_t>& bytes, bool force) {
  if (path == "-") {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {kExitIo, "standard output", strerror(n < 0 ? errno : EIO)};
      done += static_cast<size_t>(n);
    }
    return {};
  }
  linux_platform::OutputFile file;
  std::string error = file.Open(path, force);
  if (!error.empty()) return {kExitCantCreate, path, error};
  error = file.Write(bytes.data(), bytes.size());
  if (error.empty()) error = file.Commit();
  if (!error.empty()) return {kExitIo, path, error};
  return {};
}

// "WERB001.PIC" or "WERB001.PIC to WERB004.PIC" of a run of targets.
std::string NameRange(const std::vector<std::string>& targets, size_t first, size_t end) {
  auto name = [&](size_t i) { return targets[i].substr(targets[i].rfind('/') + 1); };
  if (end - first == 1) return name(first);
  return name(first) + " to " + name(end - 1);
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A progress line on standard error, when that is a terminal and the batch
// has taken longer than a second: "werbpic: 12 of 50 images".
class Progress {
 public:
  explicit Progress(size_t total) : total_(total), terminal_(isatty(STDERR_FILENO) == 1) {
    clock_gettime(CLOCK_MONOTONIC, &start_);
  }
  void Done(size_t done) {
    if (!terminal_ || total_ < 2) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double seconds =
        static_cast<double>(now.tv_sec - start_.tv_sec) + (now.tv_nsec - start_.tv_nsec) / 1e9;
    if (seconds < 1.0 && !shown_) return;
    fprintf(stderr, "\rwerbpic: %zu of %zu images", done, total_);
    shown_ = true;
  }
  // Takes the line away again.
  void End() {
    if (shown_) fprintf(stderr, "\r\033[K");
    shown_ = false;
  }

 private:
  size_t total_;
  bool terminal_;
  bool shown_ = false;
  timespec start_{};
};

// The worse of two exit codes: an unreadable input over bad data.
int Worse(int a, int b) {
  return (a == kExitOk || (b != kExitOk && b > a)) ? b : a;
}

// One image's pictures, or what is wrong with it.
struct PictureResult {
  std::vector<std::vector<uint8_t>> pictures;
  Failure failure;
};

// The memory that the images read at once may take together, whatever the
// number of cores: an image is begun only when its share fits beside those
// of the images being read (or when it is the only one).
constexpr uint64_t kBatchMemory = uint64_t{1} << 30;

class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t total) : total_(total) {}
  // Returns the number of images being read, this one with them.
  size_t Take(uint64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return held_ == 0 || bytes <= total_ - std::min(held_, total_); });
    held_ += bytes;
    return ++images_;
  }
  void Give(uint64_t bytes) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      held_ -= bytes;
      --images_;
    }
    room_.notify_all();
  }

 private:
  const uint64_t total_;
  uint64_t held_ = 0;
  size_t images_ = 0;
  std::mutex mutex_;
  std::condition_variable room_;
};

// An image's share of the budget: what its file's reading holds, and for
// each pixel decoded the image (4 bytes), the decoder's own copy and the
// scaled image made from it (measured: 4.5 bytes a pixel for a PNG, 8 for
// a run-length BMP, whose decoder keeps one more copy). A JPEG is
// decoded as small as the picture allows, beside its coefficients at full
// size (progressive files); the frames of an animation come two at a time.
uint64_t MemoryShare(const std::string& path, const Options& o) {
  const image::MemoryEstimate e = image::EstimateImageFile(path, o.frames);
  const uint64_t pixels = static_cast<uint64_t>(e.width) * static_cast<uint64_t>(e.height);
  constexpr uint64_t kBytesPerPixel = 6;
  uint64_t decoded = pixels * kBytesPerPixel;
  if (e.kind == image::ImageKind::kJpeg && pixels > 0) {
    const double least =
        image::LeastDecodeScale(static_cast<int>(e.width), static_cast<int>(e.height), o.picture.size);
    int eighths = 8;
    while (least > 0 && eighths > 1 && eighths / 2 >= least * 8) eighths /= 2;
    decoded = pixels * 3 + pixels * kBytesPerPixel * static_cast<uint64_t>(eighths * eighths) / 64;
  }
  if (o.frames) decoded *= 2;
  return e.input + decoded;
}

// Reads and quantises the images of `paths` on every core, each image on
// one, as many at a time as the memory budget lets, telling `progress` of
// each one done. The results come in the order
// of `paths`, each the same bytes as MakePicturesOf alone gives.
std::vector<PictureResult> MakePictures(const std::vector<std::string>& paths, const Options& o,
                                        size_t limit, Progress& progress) {
  std::vector<PictureResult> results(paths.size());
  // Each image on one core, as many at a time as there are cores: an image
  // is one piece of work from file to picture, and the results land in
  // their own places, so the order and the bytes are those of one at a time.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t workers = std::min(cores, paths.size());
  // The cores that no image takes share in the scaling (up to 8 an image).
  const int scaling = static_cast<int>(std::clamp<size_t>(cores / workers, 1, 8));
  std::atomic<size_t> next{0};
  std::mutex progress_lock;
  size_t done = 0;
  MemoryBudget budget(kBatchMemory);
  const auto work = [&] {
    for (size_t i = next++; i < paths.size(); i = next++) {
      const uint64_t share = MemoryShare(paths[i], o);
      // The cores of the images that the budget holds back share in the
      // scaling of those being read.
      const size_t at_once = budget.Take(share);
      const int threads =
          std::max(scaling, static_cast<int>(std::clamp<size_t>(cores / at_once, 1, 8)));
      try {
        results[i].failure = MakePicturesOf(paths[i], o, limit, threads, results[i].pictures);
      } catch (const std::bad_alloc&) {
        results[i].pictures.clear();
        results[i].failure = {kExitData, ImageName(paths[i]), "out of memory"};
      }
      budget.Give(share);
      const std::lock_guard<std::mutex> hold(progress_lock);
      progress.Done(++done);
    }
  };
  std::vector<std::thread> threads;
  for (size_t t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  progress.End();
  return results;
}

// The old show's pictures in `dir` numbered after `last`, which would play
// after the new ones: only regular files named WERBnnn.PIC.
std::vector<std::string> PicturesAfter(const std::string& dir, int last) {
  std::vector<std::pair<int, std::string>> found;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const int n = PictureNumberOf(e->d_name);
      struct stat st {};
      if (n > last && fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(st.st_mode)) {
        found.push_back({n, e->d_name});
      }
    }
    closedir(d);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [n, name] : found) names.push_back(std::move(name));
  return names;
}

int EncodeBatch(Options& o);

}  // namespace

int RunEncode(const ParsedArgs& args) {
  Options o;
  const Failure usage = ReadOptions(args, o);
  if (usage.code == kExitUsage) return UsageError("encode", usage.what, usage.message);
  if (usage.code != kExitOk) {
    Error(usage.what, usage.message);
    return usage.code;
  }
  if (o.split && o.images.size() > 999) {
    // Folders of 999 pictures each, OUT-1, OUT-2, ...
    std::string base = o.output;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::vector<std::string> all = std::move(o.images);
    int code = kExitOk;
    for (size_t first = 0, k = 1; first < all.size(); first += 999, ++k) {
      Options part = o;
      part.output = base + "-" + std::to_string(k);
      part.images.assign(all.begin() + static_cast<long>(first),
                         all.begin() + static_cast<long>(std::min(all.size(), first + 999)));
      const int c = EncodeBatch(part);
      if (c != kExitOk && !o.keep_going) return c;
      code = Worse(code, c);
    }
    return code;
  }
  return EncodeBatch(o);
}

namespace {

int EncodeBatch(Options& o) {
  if (!o.folder && IsFolder(o.output)) {
    Error(o.output, "is a folder; with one image OUT is the picture file");
    return kExitCantCreate;
  }
  if (o.folder) {
    struct stat st {};
    if (stat(o.output.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      Error(o.output, o.frames ? "is not a folder; with --frames OUT is the folder for the pictures"
                               : "is not a folder; with several images OUT is the folder for them");
      return kExitCantCreate;
    }
    const int last_there = NextFreeNumber(o.output) - 1;
    if (last_there > 0 && !o.append && !o.force && !o.start_given) {
      // New pictures mixed into an old show would play among its pictures.
      const std::string images = o.images.size() == 1 ? "the image" : "the images";
      Error(o.output, "holds a show already (pictures up to " +
                          front::PictureFileName(static_cast<uint16_t>(last_there)) +
                          "): --append adds " + images + " after it, from " +
                          front::PictureFileName(static_cast<uint16_t>(last_there + 1)) +
                          "; --force replaces the show");
      return kExitCantCreate;
    }
    if (o.append) o.start = last_there + 1;
    const size_t room = o.start > 999 ? 0 : static_cast<size_t>(1000 - o.start);
    if (!o.frames && o.images.size() > room) {
      const std::string many = std::to_string(o.images.size()) + " images";
      if (o.start_given) {
        return UsageError(
            "encode", "--start",
            many + " from number " + std::to_string(o.start) + " go past WERB999.PIC");
      }
      if (o.keep_going && room > 0) {
        // The first that fit; the others named.
        Error(o.output, "a show holds 999 pictures: " + many + " given, " +
                            std::to_string(o.images.size() - room) + " left out, from " +
                            ImageName(o.images[room]) + " on (--split makes folders of 999)");
        o.images.resize(room);
        o.left_over = true;
      } else {
        Error(o.output,
              room == 0
                  ? "holds a show that ends at WERB999.PIC: no number is left for " + many
                  : many + ", and a show holds 999 pictures" +
                        (o.start == 1
                             ? std::string()
                             : " (" + std::to_string(room) + " from " +
                                   front::PictureFileName(static_cast<uint16_t>(o.start)) + ")") +
                        "; nothing is written (--keep-going writes the first " +
                        std::to_string(room) + ", --split makes folders " + o.output + "-1, " +
                        o.output + "-2, ... of 999 each)");
        return kExitCantCreate;
      }
    }
  }
  // Where picture i of the batch goes.
  auto target = [&o](size_t i) {
    if (!o.folder) return o.output;
    const std::string dir = o.output.back() == '/' ? o.output : o.output + "/";
    return dir + front::PictureFileName(static_cast<uint16_t>(o.start + static_cast<int>(i)));
  };
  // Refused before any work: existing pictures without --force, and
  // anything but a regular file. With --frames the number of pictures is
  // known only once the frames are counted, and checked again then.
  auto in_the_way = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const std::string t = target(i);
      const std::string why = t == "-" ? "" : linux_platform::WhyNotWritable(t, o.force);
      if (!why.empty()) {
        Error(t, why);
        return true;
      }
    }
    return false;
  };
  if (in_the_way(o.images.size())) return kExitCantCreate;

  // Every image is read, and every one that fails is told.
  const size_t limit = static_cast<size_t>(1000 - o.start);
  Progress progress(o.images.size());
  std::vector<PictureResult> results = MakePictures(o.images, o, limit, progress);
  int code = kExitOk;
  size_t failed = 0;
  size_t count = 0;  // the pictures of the images that can be read
  for (PictureResult& r : results) {
    if (r.failure.code == kExitOk && r.pictures.size() > limit - count) {
      r.failure = {kExitCantCreate, r.failure.what, kTooManyPictures};
    }
    if (r.failure.code == kExitOk) {
      count += r.pictures.size();
      continue;
    }
    Error(r.failure.what, r.failure.message);
    code = Worse(code, r.failure.code);
    ++failed;
  }
  if (failed != 0 && !o.keep_going) {
    if (o.images.size() > 1) {
      Error(Plural(failed, "image", "images") + " of " + std::to_string(o.images.size()) +
            " cannot be made into pictures; nothing is written (--keep-going writes the others)");
    }
    return code;
  }
  if (count == 0) return code;
  if (o.frames && in_the_way(count)) return kExitCantCreate;

  if (o.folder && mkdir(o.output.c_str(), 0777) != 0 && errno != EEXIST) {
    Error(o.output, strerror(errno));
    return kExitCantCreate;
  }
  FILE* verbose = o.output == "-" ? stderr : stdout;
  std::vector<std::string> targets;
  for (size_t i = 0; i < count; ++i) targets.push_back(target(i));
  size_t written = 0;
  for (size_t i = 0; i < o.images.size(); ++i) {
    if (results[i].failure.code != kExitOk) continue;
    for (const std::vector<uint8_t>& picture : results[i].pictures) {
      const std::string& path = targets[written];
      const Failure f = WritePicture(path, picture, o.force);
      if (f.code != kExitOk) {
        Error(f.what, f.message);
        if (targets.size() > 1) {
          const std::string done =
              written == 0 ? "none was written" : NameRange(targets, 0, written) + " written";
          Error(o.output,
                done + "; " + NameRange(targets, written, targets.size()) + " not written");
        }
        return Worse(code, f.code);
      }
      if (o.verbose) {
        fprintf(verbose, "%s\n",
                ForTerminal(ImageName(o.images[i]) + " -> " + path, verbose).c_str());
      }
      ++written;
    }
  }
  if (failed != 0) {
    Error(Plural(failed, "image", "images") + " of " + std::to_string(o.images.size()) +
          " left out; " + Plural(written, "picture", "pictures") + " written");
  }
  if (o.folder && o.force && !o.append && written > 0) {
    // With --force the new show replaces the old one whole: its pictures
    // after the new ones would play on after them.
    const int last = o.start + static_cast<int>(written) - 1;
    const std::string dir = o.output.back() == '/' ? o.output : o.output + "/";
    std::vector<std::string> removed;
    for (const std::string& name : PicturesAfter(o.output, last)) {
      if (unlink((dir + name).c_str()) == 0) {
        removed.push_back(name);
      } else {
        Error(dir + name, std::string("cannot be removed: ") + strerror(errno) +
                              "; it plays after the new pictures");
        code = Worse(code, kExitCantCreate);
      }
    }
    if (!removed.empty()) {
      Error(o.output,
            "removed the old show's " + Plural(removed.size(), "picture", "pictures") +
                " after the new ones (" +
                (removed.size() == 1 ? removed[0] : removed.front() + " to " + removed.back()) +
                "), so that none of them plays after the new show");
    }
  }
  if (o.left_over) code = Worse(code, kExitCantCreate);
  return code;
}

}  // namespace

}  // namespace tools
