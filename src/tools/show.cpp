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
    "usage: werbpic show [OPTIONS] DIR\n"
    "       werbpic show [OPTIONS] IMAGE... | -\n"
    "\n"
    "Shows, full screen, the pictures WERB001.PIC to WERB999.PIC of the folder\n"
    "DIR as werbshow shows them, or the photos and images of DIR (in natural\n"
    "order, img2 before img10), the IMAGEs given, or those named on standard\n"
    "input (-, one a line). Images are made into pictures as werbpic encode\n"
    "makes them, with its options below: the show starts with the first one, and\n"
    "the others are made while it is on the screen. They are kept for the next\n"
    "show in $XDG_CACHE_HOME/werbshow (~/.cache/werbshow), under 256 MB, the\n"
    "oldest going first. Any key moves on, Esc ends the show. The show plays a\n"
    "copy of its own, so a folder that can only be read plays, and nothing of\n"
    "yours is ever written.\n"
    "\n"
    "  -r, --recursive     the images of DIR's subfolders too\n"
    "  --delay SECONDS     move on by itself after SECONDS (a key still works)\n"
    "  --shuffle           in a random order\n"
    "  --seed N            the order of --shuffle: the same for the same N\n"
    "  --start-at N|NAME   begin with picture or image N (from 1), or the one\n"
    "                      named NAME, and go round to the one before it\n"
    "  -w, --width W, --fit, --crop, --no-enlarge, --top-left, -d, --dither KIND,\n"
    "  --quality Q, --no-rotate\n"
    "                      how images become pictures, as for werbpic encode\n"
    "                      (werbpic encode --help)\n"
    "  -h, --help          this text\n"
    "\n"
    "The show writes no text; when it ends for want of a display, at a picture\n"
    "missing before others that are there, or at a width out of range, werbpic\n"
    "says so on standard error, and it names each image that could not be shown.\n"
    "`werbpic check DIR` tells beforehand how a folder of pictures will play.\n"
    "\n"
    "Exit codes: 0 the show ran to its end or Esc ended it; 2 no display; 3 a\n"
    "picture could not be opened before others that are there; 4 a width out of\n"
    "16 to 640; 255 interrupted (Ctrl-C, the window closed); 1 when no image can\n"
    "be made into a picture; 66 when DIR or an IMAGE is missing, or DIR holds\n"
    "neither pictures nor images.\n";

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
    for (const OptionSpec& option : ShowOptionSpecs()) {
      if (option.takes_value && name == option.name) line.back() += "=" + value;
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
