// werbpic show: a folder of pictures as a show, in werbshow's own window.
#include "control/show.hpp"

#include <dirent.h>

#include "command.hpp"
#include "linux_platform.hpp"
#include "runner.hpp"
#include "sdl_front.hpp"
#include "show_dir.hpp"
#include "show_folder.hpp"

namespace tools {

const char kShowUsage[] =
    "usage: werbpic show DIR\n"
    "\n"
    "Runs the show of the pictures WERB001.PIC to WERB999.PIC in DIR, full\n"
    "screen, exactly as werbshow runs when it is started from DIR: any key moves\n"
    "on, Esc ends the show. `werbpic check DIR` tells beforehand how it will\n"
    "play.\n"
    "\n"
    "The show writes no text; when it ends for want of a display, a first\n"
    "picture, a picture before others that are there, or a width out of range,\n"
    "werbpic says so on standard error.\n"
    "\n"
    "Exit codes are the show's own: 0 picture 999 was shown, 1 Esc, 2 no\n"
    "display, 3 the next picture could not be opened (the usual end), 4 a width\n"
    "out of 16 to 640, 255 interrupted (Ctrl-C, the window closed); and 64 or\n"
    "66 when DIR is missing or not a folder.\n";

namespace {

// The show writes no text; werbpic says why it ended when that was not the
// usual end after the last picture: no display, no first picture, a gap or
// a file that cannot be opened before pictures that are there, a bad width.
void TellTheEnd(const std::string& dir, int code) {
  const std::string folder = dir.back() == '/' ? dir : dir + "/";
  const std::string name = front::PictureFileName(PictureNumber);
  const std::string hint = " (werbpic check " + dir + " tells more)";
  if (code == ExitNoVga) {
    Error(
        "no display to show the pictures on (neither DISPLAY nor WAYLAND_DISPLAY is set, or "
        "the display cannot be opened)");
  } else if (code == ExitBadWidth) {
    Error(folder + name, "width " + std::to_string(PictureWidth) +
                             " is out of range (16 to 640): the show ended there" + hint);
  } else if (code == ExitNoPicture) {
    const bool there = !linux_platform::NamesIgnoringCase(folder + name).empty();
    bool later = false;
    if (DIR* d = opendir(dir.c_str())) {
      while (const dirent* e = readdir(d))
        later = later || PictureNumberOf(e->d_name) > PictureNumber;
      closedir(d);
    }
    if (there) {
      Error(folder + name, "cannot be opened: the show ended there" + hint);
    } else if (PictureNumber == 1 || later) {
      Error(folder + name, std::string("is missing: the show ended there") +
                               (later ? ", before the pictures after it" : ", showing nothing") +
                               hint);
    }
  }
}

}  // namespace

int RunShow(const ParsedArgs& args) {
  if (args.operands.size() != 1) {
    return UsageError("show", "show",
                      args.operands.empty() ? "needs the show folder DIR" : "one show folder only");
  }
  std::string program_path;
  if (const int code = ShowFolderPath(args.operands[0], program_path)) return code;
  front::InstallEndSignals();
  int code;
  {
    front::SdlFrontEnd window;
    front::ShowSetup setup;
    setup.program_path = program_path;
    setup.front = &window;
    setup.observer = &window;
    code = front::RunShow(setup);
  }
  SDL_Quit();
  TellTheEnd(args.operands[0], code);
  return code;
}

}  // namespace tools
