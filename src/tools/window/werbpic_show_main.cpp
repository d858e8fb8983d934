// werbpic-show: the show of werbpic show, in werbshow's own window. werbpic
// becomes this program when it is asked to show something (see
// src/tools/show.cpp), and hands on its command line, which is read here
// again. The show runs as werbshow runs, from a private folder (show_view.hpp)
// that holds the pictures of a folder of pictures, or those made of images.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "command.hpp"
#include "control/show.hpp"
#include "image_list.hpp"
#include "linux_platform.hpp"
#include "picture_cache.hpp"
#include "picture_options.hpp"
#include "runner.hpp"
#include "sdl_front.hpp"
#include "show_dir.hpp"
#include "show_folder.hpp"
#include "show_options.hpp"
#include "show_view.hpp"

namespace tools {

namespace {

int Usage(const std::string& what, const std::string& message) {
  return UsageError("show", what, message);
}

struct ShowWish {
  PictureOptions picture;
  bool recursive = false;
  uint32_t delay_ms = 0;
  bool shuffle = false;
  uint64_t seed = 0;
  bool seeded = false;
  std::string start_at;
};

// A number of seconds, more than 0 and at most a day, as milliseconds.
bool ParseSeconds(const std::string& text, uint32_t& ms) {
  if (text.empty() || text.size() > 12 || !(text[0] >= '0' && text[0] <= '9')) return false;
  char* end = nullptr;
  errno = 0;
  const double s = strtod(text.c_str(), &end);
  if (*end != '\0' || errno != 0 || !(s > 0) || s > 86400) return false;
  ms = static_cast<uint32_t>(s * 1000 + 0.5);
  if (ms == 0) ms = 1;
  return true;
}

// The options into `w`; an exit code and message when one is wrong.
int ReadWish(const ParsedArgs& args, ShowWish& w) {
  for (const auto& [name, value] : args.options) {
    bool taken = false;
    const std::string wrong = TakePictureOption(name, value, w.picture, taken);
    if (!wrong.empty()) return Usage("--" + name, wrong);
    if (taken) continue;
    if (name == "recursive") {
      w.recursive = true;
    } else if (name == "delay") {
      if (!ParseSeconds(value, w.delay_ms)) {
        return Usage("--delay", "takes a number of seconds, more than 0, not \"" + value + "\"");
      }
    } else if (name == "shuffle") {
      w.shuffle = true;
    } else if (name == "seed") {
      char* end = nullptr;
      errno = 0;
      w.seed = strtoull(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || !(value[0] >= '0' && value[0] <= '9')) {
        return Usage("--seed", "takes a number, not \"" + value + "\"");
      }
      w.seeded = true;
    } else if (name == "start-at") {
      if (value.empty()) return Usage("--start-at", "takes a number or the name of an image");
      w.start_at = value;
    }
  }
  if (w.seeded && !w.shuffle)
    return Usage("--seed", "is the seed of --shuffle, which is not given");
  return 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the show is made of.
struct Sources {
  std::vector<std::string> paths;
  bool pictures = false;
  std::string folder;        // of the pictures
  size_t first_missing = 0;  // the first number from 1 on with no picture
  bool later = false;        // pictures after that number
};

// The pictures WERB001.PIC on of `dir`, by number (ignoring case, as the
// show looks them up), and how many files and folders it holds.
void PicturesIn(const std::string& dir, std::vector<std::string>& by_number, size_t& files,
                size_t& folders) {
  by_number.assign(1000, "");
  files = folders = 0;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  const std::string prefix = dir.back() == '/' ? dir : dir + "/";
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    if (IsFolder(prefix + e->d_name)) {
      ++folders;
      continue;
    }
    ++files;
    const int n = PictureNumberOf(e->d_name);
    // Of two names of one number, the one in capitals, which the show
    // tries first.
    if (n >= 1 && n <= 999 &&
        (by_number[static_cast<size_t>(n)].empty() ||
         strcmp(e->d_name, front::PictureFileName(static_cast<uint16_t>(n)).c_str()) == 0)) {
      by_number[static_cast<size_t>(n)] = prefix + e->d_name;
    }
  }
  closedir(d);
}

// The sources of the operands: a folder of pictures, a folder of images,
// image files, or "-" for names on standard input.
int FindSources(const ParsedArgs& args, const ShowWish& w, Sources& s) {
  if (args.operands.empty()) {
    return Usage("show", "needs a folder of pictures or images, image files, or -");
  }
  if (args.operands.size() == 1 && args.operands[0] != "-") {
    const std::string& dir = args.operands[0];
    struct stat st {};
    if (dir.empty()) return Usage("show", "the folder is empty");
    if (stat(dir.c_str(), &st) != 0) {
      Error(dir, strerror(errno));
      return kExitNoInput;
    }
    if (S_ISDIR(st.st_mode)) {
      std::vector<std::string> by_number;
      size_t files = 0, folders = 0;
      PicturesIn(dir, by_number, files, folders);
      bool any = false;
      for (int n = 1; n <= 999; ++n) any = any || !by_number[static_cast<size_t>(n)].empty();
      if (any) {
        s.pictures = true;
        s.folder = dir;
        size_t n = 1;
        while (n <= 999 && !by_number[n].empty()) s.paths.push_back(by_number[n++]);
        s.first_missing = n;
        for (; n <= 999; ++n) s.later = s.later || !by_number[n].empty();
        return 0;
      }
      std::string where;
      size_t skipped = 0;
      const std::string error = ImagesInFolder(dir, w.recursive, s.paths, where, &skipped);
      if (!error.empty()) {
        Error(where, error);
        return kExitNoInput;
      }
      if (s.paths.empty()) {
        std::string found;
        if (files == 0 && folders == 0) {
          found = "is empty: no pictures (WERB001.PIC, ...) and no images to show";
        } else {
          found = "holds no pictures (WERB001.PIC, ...) and no images (PNG, JPEG, ...), only ";
          if (files != 0) found += Plural(files, "other file", "other files");
          if (files != 0 && folders != 0) found += " and ";
          if (folders != 0) {
            found += Plural(folders, "folder", "folders") +
                     (w.recursive ? ", with no images in them either" : " (-r looks in them too)");
          }
        }
        Error(dir, found);
        return kExitNoInput;
      }
      if (skipped != 0) {
        Error(dir, Plural(skipped, "subfolder", "subfolders") +
                       " passed over (-r shows their images too)");
      }
      return 0;
    }
  }
  for (const std::string& name : args.operands) {
    if (name == "-") {
      // Names one a line, as find or ls print them.
      std::string line;
      while (std::getline(std::cin, line)) {
        if (!line.empty()) s.paths.push_back(line);
      }
    } else if (IsFolder(name)) {
      std::string where;
      const std::string error = ImagesInFolder(name, w.recursive, s.paths, where);
      if (!error.empty()) {
        Error(where, error);
        return kExitNoInput;
      }
    } else {
      s.paths.push_back(name);
    }
  }
  if (s.paths.empty()) {
    Error("show", "no images given");
    return kExitNoInput;
  }
  return 0;
}

// Shuffles (Fisher and Yates, with a generator whose numbers are the same
// everywhere) and begins at --start-at, all the sources kept.
int Order(const ShowWish& w, Sources& s) {
  if (w.shuffle) {
    std::mt19937_64 random(
        w.seeded ? w.seed : std::random_device{}() ^ static_cast<uint64_t>(time(nullptr)));
    for (size_t i = s.paths.size(); i > 1; --i) std::swap(s.paths[i - 1], s.paths[random() % i]);
  }
  if (w.start_at.empty()) return 0;
  size_t start = s.paths.size();
  int number = 0;
  if (ParseNumber(w.start_at, 1, 1000000, number)) {
    if (static_cast<size_t>(number) <= s.paths.size()) start = static_cast<size_t>(number) - 1;
  } else {
    for (size_t i = 0; i < s.paths.size() && start == s.paths.size(); ++i) {
      const std::string& p = s.paths[i];
      const std::string base = p.substr(p.rfind('/') + 1);
      if (p == w.start_at || base == w.start_at) start = i;
    }
  }
  if (start == s.paths.size()) {
    return Usage("--start-at", "\"" + w.start_at + "\" is not one of the " +
                                   Plural(s.paths.size(), "picture", "pictures") +
                                   " (a number from 1, or the name of one)");
  }
  std::rotate(s.paths.begin(), s.paths.begin() + static_cast<long>(start), s.paths.end());
  return 0;
}

struct Watch {
  ShowView* view;
  bool troubled = false;  // a file operation failed (then the next open fails too)
};

// After the show has closed picture n, picture n + 1 is waited for: the
// show opens it once the key is read.
void OnFileOperation(const FileOperation& op, void* context) {
  Watch& watch = *static_cast<Watch*>(context);
  if (op.kind != FileOperation::Kind::kOpen && op.status != 0) watch.troubled = true;
  if (op.kind != FileOperation::Kind::kClose || op.name_length < 11) return;
  const int n = PictureNumberOf(std::string(op.name + op.name_length - 11, 11));
  if (n >= 1) watch.view->WaitFor(static_cast<size_t>(n) + 1);
}

// The window, which lets the view make the other pictures once the first
// is on the screen.
class ShowFront : public front::SdlFrontEnd {
 public:
  ShowFront(const front::SdlOptions& options, ShowView& view) : SdlFrontEnd(options), view_(view) {}
  void RefreshSet(bool on) override {
    SdlFrontEnd::RefreshSet(on);
    if (on) view_.Release();
  }

 private:
  ShowView& view_;
};

// The images that cannot be made into pictures, or the picture that
// cannot be read where the show ended.
void TellLeftOut(ShowView& view, bool pictures) {
  for (const ImageFailure& f : view.TakeFailures()) {
    Error(f.what, pictures ? f.message : f.message + " (left out of the show)");
  }
}

}  // namespace

int ShowWindow(const ParsedArgs& args) {
  ShowWish wish;
  if (const int code = ReadWish(args, wish)) return code;
  Sources sources;
  if (const int code = FindSources(args, wish, sources)) return code;
  if (const int code = Order(wish, sources)) return code;
  if (sources.paths.size() > 999) {
    Error(std::to_string(sources.paths.size()) +
          " images, and a show holds 999 pictures: the first 999 are shown, to " +
          sources.paths[998] + " (--start-at shows the others)");
    sources.paths.resize(999);
  }

  // The cache outlives the view, whose work uses it to the end.
  PictureCache cache;
  ShowView view;
  if (!view.ok()) {
    Error(view.error());
    return kExitCantCreate;
  }
  const size_t total = sources.paths.size();
  view.Start(sources.paths, sources.pictures, wish.picture,
             cache.ok() && !sources.pictures ? &cache : nullptr);
  if (!sources.pictures && !view.WaitFor(1)) {
    // Not one of the images gives a picture: nothing to show.
    TellLeftOut(view, sources.pictures);
    if (linux_platform::UserInterruptRequested()) return ExitInterrupted;
    Error(total == 1 ? "the image cannot be made into a picture; nothing to show"
                     : "none of the " + std::to_string(total) +
                           " images can be made into a picture; nothing to show");
    return kExitData;
  }
  if (sources.pictures) view.WaitFor(1);
  if (!sources.pictures) TellLeftOut(view, false);

  front::InstallEndSignals();
  Watch watch{&view};
  AddFileWatcher(OnFileOperation, &watch);
  int code;
  {
    front::SdlOptions options;
    options.advance_after_ms = wish.delay_ms;
    ShowFront window(options, view);
    front::ShowSetup setup;
    setup.program_path = view.ProgramPath();
    setup.front = &window;
    code = front::RunShow(setup);
  }
  RemoveFileWatcher(OnFileOperation, &watch);
  SDL_Quit();
  TellLeftOut(view, sources.pictures);

  // The show's end as a person sees it: Esc, or the last picture shown and
  // no next one, is the end of the show.
  const size_t n = PictureNumber;
  const bool ran_out = code == ExitNoPicture && n == view.Count() + 1 && view.Complete() &&
                       !watch.troubled && !view.StoppedAtUnreadable() && !sources.later;
  if (code == ExitEscape || code == ExitDone || ran_out) return 0;
  const std::string hint =
      sources.pictures ? " (werbpic check " + sources.folder + " tells more)" : "";
  if (code == ExitNoVga) {
    Error(
        "no display to show the pictures on (neither DISPLAY nor WAYLAND_DISPLAY is set, or "
        "the display cannot be opened)");
  } else if (code == ExitBadWidth) {
    Error(n <= total ? view.SourceOf(n) : "picture " + std::to_string(n),
          "width " + std::to_string(PictureWidth) +
              " is out of range (16 to 640): the show ended there" + hint);
  } else if (code == ExitNoPicture) {
    if (view.StoppedAtUnreadable() && n <= total) {
      // Told among the sources left out.
    } else if (watch.troubled) {
      Error("the show ended at picture " + std::to_string(n) +
            ": reading the picture before it failed");
    } else if (sources.pictures && sources.later) {
      const std::string folder =
          sources.folder.back() == '/' ? sources.folder : sources.folder + "/";
      Error(folder + front::PictureFileName(static_cast<uint16_t>(sources.first_missing)),
            std::string("is missing: the show ended there") +
                (sources.first_missing == 1 ? ", showing nothing" : "") +
                ", before the pictures after it" + hint);
    }
  }
  return code;
}

}  // namespace tools

int main(int argc, char** argv) {
  // A closed standard descriptor would be taken by the first file opened.
  if (!linux_platform::OpenStandardDescriptors()) return tools::kExitIo;
  tools::ParsedArgs parsed;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto error = tools::ParseArgs(args, tools::ShowOptionSpecs(), parsed)) {
    return tools::UsageError("show", error->what, error->message);
  }
  return tools::ShowWindow(parsed);
}
