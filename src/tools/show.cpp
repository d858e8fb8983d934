// werbpic show: a folder of pictures as a show, in werbshow's own window.
#include "command.hpp"
#include "linux_platform.hpp"
#include "runner.hpp"
#include "sdl_front.hpp"
#include "show_dir.hpp"

namespace tools {

const char kShowUsage[] =
    "usage: werbpic show DIR\n"
    "\n"
    "Runs the show of the pictures WERB001.PIC to WERB999.PIC in DIR, full\n"
    "screen, exactly as werbshow runs when it is started from DIR: any key moves\n"
    "on, Esc ends the show. `werbpic check DIR` tells beforehand how it will\n"
    "play.\n"
    "\n"
    "Exit codes are the show's own: 0 picture 999 was shown, 1 Esc, 2 no\n"
    "display, 3 the next picture could not be opened (the usual end), 4 a width\n"
    "out of 16 to 640, 255 interrupted (Ctrl-C, the window closed); and 64 or\n"
    "66 when DIR is missing or not a folder.\n";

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
  return code;
}

}  // namespace tools
