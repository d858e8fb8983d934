// werbpic show: a folder of pictures as a show, in werbshow's own window.
// The window is SDL2's, which brings some fifty shared libraries with it:
// linked into werbpic they would make every other command start several
// times slower. So the show runs in werbpic-show, a program of its own
// beside werbpic, which werbpic becomes.
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command.hpp"
#include "show_options.hpp"

namespace tools {

const char kShowUsage[] =
    "usage: werbpic show DIR\n"
    "\n"
    "Runs the show of the pictures WERB001.PIC to WERB999.PIC in DIR, full\n"
    "screen, exactly as werbshow runs when it is started from DIR: any key moves\n"
    "on, Esc ends the show. `werbpic check DIR` tells beforehand how it will\n"
    "play.\n"
    "\n"
    "  -h, --help  this text.\n"
    "\n"
    "The show writes no text; when it ends for want of a display, a first\n"
    "picture, a picture before others that are there, or a width out of range,\n"
    "werbpic says so on standard error.\n"
    "\n"
    "Exit codes are the show's own: 0 picture 999 was shown, 1 Esc, 2 no\n"
    "display, 3 the next picture could not be opened (the usual end), 4 a width\n"
    "out of 16 to 640, 255 interrupted (Ctrl-C, the window closed); and 66\n"
    "when DIR is missing or not a folder.\n";

namespace {

// werbpic-show beside this program, or in ../lib/werbshow/ from it.
std::string WindowProgram() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "werbpic-show";
  std::string dir(self, static_cast<size_t>(n));
  dir.erase(dir.rfind('/') + 1);
  const std::string beside = dir + "werbpic-show";
  if (access(beside.c_str(), X_OK) == 0) return beside;
  return dir + "../lib/werbshow/werbpic-show";
}

}  // namespace

int RunShow(const ParsedArgs& args) {
  if (args.operands.empty()) {
    return UsageError("show", "show", "needs the show folder DIR, images, or -");
  }
  // The command line again, as werbpic-show reads it: every option in its
  // long form, then the operands after "--".
  std::vector<std::string> line = {"werbpic-show"};
  for (const auto& [name, value] : args.options) {
    line.push_back("--" + name);
    for (const OptionSpec& spec : ShowOptionSpecs()) {
      if (spec.takes_value && name == spec.name) line.back() += "=" + value;
    }
  }
  line.push_back("--");
  line.insert(line.end(), args.operands.begin(), args.operands.end());
  std::vector<char*> argv;
  for (std::string& a : line) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string program = WindowProgram();
  execv(program.c_str(), argv.data());
  Error(program, std::string("cannot run the show's window: ") + strerror(errno) +
                     " (it belongs beside werbpic)");
  return kExitNoInput;
}

}  // namespace tools
