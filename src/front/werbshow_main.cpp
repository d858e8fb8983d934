// werbshow on Linux: the show, started from its own folder, full screen in a
// window. Arguments are ignored and nothing is written; the exit code tells
// how the show ended.
#include "linux_platform.hpp"
#include "runner.hpp"
#include "sdl_front.hpp"

int main() {
  // Closed standard descriptors would be taken by the X connection or a
  // picture, and library messages written to them.
  if (!linux_platform::OpenStandardDescriptors()) return 255;
  front::InstallEndSignals();
  front::SdlFrontEnd window;
  front::ShowSetup setup;
  setup.program_path = linux_platform::StartedPath();
  setup.front = &window;
  const int code = front::RunShow(setup);
  SDL_Quit();
  return code;
}
