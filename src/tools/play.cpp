// werbpic play: the show, headless, on the modelled PC, with scripted keys.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "command.hpp"
#include "control/show.hpp"
#include "key_names.hpp"
#include "png_writer.hpp"
#include "runner.hpp"
#include "screen.hpp"
#include "scripted.hpp"
#include "show_trace.hpp"

namespace tools {

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitIo = 74;

constexpr char kUsage[] =
    "usage: werbpic play DIR [--keys LIST] [--shots OUTDIR] [--trace]\n"
    "\n"
    "Runs the show as werbshow would if it had been started from DIR, on the\n"
    "modelled PC without a window: the pictures WERB001.PIC to WERB999.PIC are\n"
    "looked up in DIR.\n"
    "\n"
    "  --keys LIST     keys typed one at each key wait, in order; Space once the\n"
    "                  list is used up. Comma-separated names: esc, space, enter,\n"
    "                  tab, backspace, f1-f12, up, down, left, right, home, end,\n"
    "                  pgup, pgdn, ins, del, ctrl-c, ctrl-break, one printable\n"
    "                  character, or a BIOS key word 0xSSCC (scan code SS,\n"
    "                  character CC; 0x1B00 is Alt+]).\n"
    "  --shots OUTDIR  the screen (640 x 480) as OUTDIR/NNN.png when the show\n"
    "                  starts waiting for the key of picture NNN; OUTDIR is made\n"
    "                  when it does not exist.\n"
    "  --trace         one line per event on stderr: picture opened, width,\n"
    "                  blocks read, spans drawn, key read, exit.\n"
    "\n"
    "Exit codes: the show's own (0 done, 1 Esc, 3 no picture, 4 bad width,\n"
    "255 interrupted); 64 bad arguments or key names; 74 the shots or the trace\n"
    "cannot be written.\n";

struct PlayOptions {
  std::string dir;
  std::vector<uint16_t> keys;
  std::string shots;
  bool trace = false;
};

// DIR made absolute against the current directory, as werbshow's own path is.
std::string AbsoluteDir(const std::string& dir) {
  if (!dir.empty() && dir[0] == '/') return dir;
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return dir;
  std::string out = cwd;
  free(cwd);
  if (out.back() != '/') out += '/';
  return out + dir;
}

// Usage errors have been told on stderr when this returns nothing.
std::optional<PlayOptions> ParseArgs(const std::vector<std::string>& args) {
  PlayOptions options;
  bool have_dir = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](const char* option) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        Error(option, "needs a value (see werbpic play --help)");
        return std::nullopt;
      }
      return args[++i];
    };
    if (arg == "--keys") {
      const auto list = value("--keys");
      if (!list) return std::nullopt;
      std::string error;
      auto keys = front::keys::ParseKeyList(*list, error);
      if (!keys) {
        Error("--keys", error);
        return std::nullopt;
      }
      options.keys = std::move(*keys);
    } else if (arg == "--shots") {
      const auto dir = value("--shots");
      if (!dir) return std::nullopt;
      if (dir->empty()) {
        Error("--shots", "needs a folder");
        return std::nullopt;
      }
      options.shots = *dir;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      Error(arg, "unknown option (see werbpic play --help)");
      return std::nullopt;
    } else if (have_dir) {
      Error(arg, "one show folder only (see werbpic play --help)");
      return std::nullopt;
    } else {
      options.dir = arg;
      have_dir = true;
    }
  }
  if (!have_dir) {
    Error("play", "needs the show folder DIR (see werbpic play --help)");
    return std::nullopt;
  }
  return options;
}

// Makes the shots folder when needed and proves that a file can be written
// in it. Returns an empty string, or what went wrong.
std::string PrepareShots(const std::string& dir) {
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return strerror(errno);
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a directory";
  std::string probe = dir + "/.werbpic-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0) return strerror(errno);
  close(fd);
  unlink(probe.c_str());
  return {};
}

int RunPlay(const std::vector<std::string>& args) {
  const std::optional<PlayOptions> options = ParseArgs(args);
  if (!options) return kExitUsage;

  struct stat st {};
  if (stat(options->dir.c_str(), &st) != 0) {
    Error(options->dir, strerror(errno));
    return kExitUsage;
  }
  if (!S_ISDIR(st.st_mode)) {
    Error(options->dir, "not a directory");
    return kExitUsage;
  }
  if (!options->shots.empty()) {
    const std::string err = PrepareShots(options->shots);
    if (!err.empty()) {
      Error(options->shots, "cannot write shots: " + err);
      return kExitIo;
    }
  }

  front::ShowTrace trace([](const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); });
  front::ScriptedFrontEnd front;
  front.keys = options->keys;

  // One screen buffer for the whole show: nothing grows per picture.
  std::vector<uint8_t> nibbles;
  std::string shot_error;
  if (!options->shots.empty()) {
    nibbles.resize(static_cast<size_t>(pc::kScreenWidth) * pc::kScreenHeight / 2);
    front.on_wait = [&](uint16_t number) {
      if (!shot_error.empty()) return;
      char name[16];
      snprintf(name, sizeof name, "/%03u.png", static_cast<unsigned>(number % 1000));
      const std::string path = options->shots + name;
      pc::ScreenNibblesInto(pc::gMachine, nibbles.data());
      const std::string err = pc::WritePalettePngFile(path, nibbles.data(), pc::kScreenWidth,
                                                      pc::kScreenHeight, pc::kPalette);
      if (!err.empty()) {
        shot_error = err;
        Error(path, err);
      }
    };
  }

  front::ShowSetup setup;
  std::string dir = AbsoluteDir(options->dir);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  setup.program_path = dir == "/" ? "/werbshow" : dir + "/werbshow";
  setup.front = &front;
  setup.observer = options->trace ? &trace : nullptr;

  // Ctrl-C ends the show as it ends werbshow: the platform start-up takes it
  // over, and the show ends with 255 at its next file operation.
  const int code = front::RunShow(setup);

  if (options->trace) {
    trace.Exit(code);
    // A trace that could not be written is an I/O error, not a silent loss
    // (nothing can be told about it where it went).
    if (fflush(stderr) != 0 || ferror(stderr)) return kExitIo;
  }
  if (!shot_error.empty()) return kExitIo;
  return code;
}

const bool kRegistered = RegisterCommand(
    {"play", "run a show headless with scripted keys, saving screens", kUsage, RunPlay});

}  // namespace

}  // namespace tools
