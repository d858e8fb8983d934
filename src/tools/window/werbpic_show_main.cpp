// werbpic-show DIR: the show of werbpic show, in werbshow's own window, run
// as werbshow would run started from DIR. werbpic becomes this program when
// it is asked to show a folder (see src/tools/show.cpp).
#include <dirent.h>
#include <string.h>

#include "command.hpp"
#include "control/show.hpp"
#include "linux_platform.hpp"
#include "runner.hpp"
#include "sdl_front.hpp"
#include "show_dir.hpp"
#include "show_folder.hpp"

namespace tools {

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

int ShowWindow(const std::string& dir) {
  std::string program_path;
  if (const int code = ShowFolderPath(dir, program_path)) return code;
  front::InstallEndSignals();
  int code;
  {
    front::SdlFrontEnd window;
    front::ShowSetup setup;
    setup.program_path = program_path;
    setup.front = &window;
    code = front::RunShow(setup);
  }
  SDL_Quit();
  TellTheEnd(dir, code);
  return code;
}

}  // namespace tools

int main(int argc, char** argv) {
  // werbpic show has checked its command line; "--" keeps DIR an operand.
  if (argc != 3 || strcmp(argv[1], "--") != 0) {
    tools::Error("usage: werbpic show DIR (werbpic-show is its window)");
    return tools::kExitUsage;
  }
  return tools::ShowWindow(argv[2]);
}
