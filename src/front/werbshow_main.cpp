// werbshow on Linux: the show, started from its own folder. Arguments are
// ignored and nothing is written; the exit code tells how the show ended.
#include "linux_platform.hpp"
#include "runner.hpp"
#include "scripted.hpp"

int main() {
  front::ScriptedFrontEnd headless;
  front::ShowSetup setup;
  setup.program_path = linux_platform::StartedPath();
  setup.front = &headless;
  return front::RunShow(setup);
}
