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
#include "output_file.hpp"
#include "runner.hpp"
#include "screen.hpp"
#include "scripted.hpp"
#include "shot_writer.hpp"
#include "show_dir.hpp"
#include "show_trace.hpp"

namespace tools {

const char kPlayUsage[] =
    "usage: werbpic play DIR [--keys LIST] [--shots OUTDIR [--force]] [--trace]\n"
    "\n"
    "Runs the show as werbshow would if it had been started from DIR, on the\n"
    "modelled PC without a window: the pictures WERB001.PIC to WERB999.PIC are\n"
    "looked up in DIR.\n"
    "\n"
    "  -k, --keys LIST     keys typed one at each key wait, in order; Space once\n"
    "                      the list is used up. Comma-separated names: esc,\n"
    "                      space, enter, tab, backspace, f1-f12, up, down, left,\n"
    "                      right, home, end, pgup, pgdn, ins, del, ctrl-c,\n"
    "                      ctrl-break, one printable character, or a BIOS key\n"
    "                      word 0xSSCC (scan code SS, character CC; 0x1B00 is\n"
    "                      Alt+]).\n"
    "  -s, --shots OUTDIR  the screen (640 x 480) as OUTDIR/NNN.png when the show\n"
    "                      starts waiting for the key of picture NNN; OUTDIR is\n"
    "                      made when it does not exist (73 when it cannot be).\n"
    "                      An NNN.png already in OUTDIR is kept: play is\n"
    "                      refused (73) unless --force is given.\n"
    "  -f, --force         replace the NNN.png files already in OUTDIR (only\n"
    "                      regular files).\n"
    "  -t, --trace         one line per event on stderr: picture opened, width,\n"
    "                      blocks read, spans drawn, key read, exit.\n"
    "  -h, --help          this text.\n"
    "\n"
    "Exit codes are the show's own (0 done, 1 Esc, 3 no picture, 4 bad width,\n"
    "255 interrupted), or werbpic's own below when play cannot start, or a shot\n"
    "or the trace cannot be written.\n";

namespace {

struct PlayOptions {
  std::string dir;
  std::vector<uint16_t> keys;
  std::string shots;
  bool force = false;
  bool trace = false;
};

// Usage errors have been told on stderr when this returns nothing.
std::optional<PlayOptions> ReadOptions(const ParsedArgs& args) {
  PlayOptions options;
  if (const auto list = args.Value("keys")) {
    std::string error;
    auto keys = front::keys::ParseKeyList(*list, error);
    if (!keys) {
      UsageError("play", "--keys", error);
      return std::nullopt;
    }
    options.keys = std::move(*keys);
  }
  if (const auto dir = args.Value("shots")) {
    if (dir->empty()) {
      UsageError("play", "--shots", "needs a folder");
      return std::nullopt;
    }
    options.shots = *dir;
  }
  options.force = args.Has("force");
  options.trace = args.Has("trace");
  if (args.operands.size() != 1) {
    UsageError("play", args.operands.empty() ? "play" : args.operands[1],
               args.operands.empty() ? "needs the show folder DIR" : "one show folder only");
    return std::nullopt;
  }
  options.dir = args.operands[0];
  return options;
}

// Makes the shots folder when needed and proves that a file can be written
// in it; without `replace`, no shot of the show may be there already.
// Returns an empty string, or what went wrong (with `path` the file at
// fault, when it is one).
std::string PrepareShots(const std::string& dir, bool replace, std::string& path) {
  path = dir;
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return strerror(errno);
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a directory";
  for (unsigned number = 1; number <= 999; ++number) {
    char name[16];
    snprintf(name, sizeof name, "/%03u.png", number);
    const std::string shot = dir + name;
    const std::string refused = linux_platform::WhyNotWritable(shot, replace);
    if (!refused.empty()) {
      path = shot;
      return refused;
    }
  }
  std::string probe = dir + "/.werbpic-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0) return strerror(errno);
  close(fd);
  unlink(probe.c_str());
  return {};
}

}  // namespace

int RunPlay(const ParsedArgs& args) {
  const std::optional<PlayOptions> options = ReadOptions(args);
  if (!options) return kExitUsage;
  std::string program_path;
  if (const int code = ShowFolderPath(options->dir, program_path)) return code;
  if (!options->shots.empty()) {
    std::string at;
    const std::string err = PrepareShots(options->shots, options->force, at);
    if (!err.empty()) {
      Error(at, at == options->shots ? "cannot write shots: " + err : err);
      return kExitCantCreate;
    }
  }

  front::ShowTrace trace(
      [](const std::string& line) { fprintf(stderr, "%s\n", ForTerminal(line, stderr).c_str()); });
  front::ScriptedFrontEnd front;
  front.keys = options->keys;

  // The shots are written on other cores while the show goes on, in order;
  // the first that fails is told as soon as it is known, and no later one
  // is written.
  std::optional<ShotWriter> shots;
  bool shot_failed = false;
  bool shot_opened = true;
  const auto tell_failure = [&] {
    ShotWriter::Failure failure;
    if (!shots->TakeFailure(failure)) return;
    shot_failed = true;
    shot_opened = failure.opened;
    Error(failure.path, failure.message);
  };
  if (!options->shots.empty()) {
    shots.emplace(ShotWriter::ThreadsForShow());
    front.on_wait = [&](uint16_t number) {
      tell_failure();
      if (shot_failed) return;
      char name[16];
      snprintf(name, sizeof name, "/%03u.png", static_cast<unsigned>(number % 1000));
      shots->Add(options->shots + name, pc::gMachine.Planes(), options->force);
    };
  }

  front::ShowSetup setup;
  setup.program_path = program_path;
  setup.front = &front;
  setup.observer = options->trace ? &trace : nullptr;

  // Ctrl-C ends the show as it ends werbshow: the platform start-up takes it
  // over, and the show ends with 255 at its next file operation.
  const int code = front::RunShow(setup);
  if (shots) {
    shots->Finish();
    tell_failure();
  }

  if (options->trace) {
    trace.Exit(code);
    // A trace that could not be written is an I/O error, not a silent loss
    // (nothing can be told about it where it went).
    if (fflush(stderr) != 0 || ferror(stderr)) return kExitIo;
  }
  if (shot_failed) return shot_opened ? kExitIo : kExitCantCreate;
  return code;
}

}  // namespace tools
