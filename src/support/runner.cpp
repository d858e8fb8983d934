/*
 * Sets the modelled PC and the platform layer up for one run, calls the show's main function, and
 * takes the setup down again once JumpOut brings control back by longjmp.
 */
#include "runner.hpp"

#include <csetjmp>

#include "control/show.hpp"
#include "linux_platform.hpp"

namespace front {

namespace {
std::jmp_buf g_end_jump;
uint8_t g_exit_code = 0;

[[noreturn]] void JumpOut(uint8_t code) {
  g_exit_code = code;
  // Told before the jump, while the show's stack frames are still in place; longjmp then abandons
  // them.
  if (pc::FrontEnd* f = pc::gMachine.Front()) f->ProgramEnding(code);
  std::longjmp(g_end_jump, 1);
}
}  // namespace

int RunShow(const ShowSetup& setup) {
  pc::gMachine.Reset(setup.machine);
  pc::gMachine.SetFrontEnd(setup.front);
  pc::gMachine.SetObserver(setup.observer);
  linux_platform::SetProgramPath(setup.program_path);
  linux_platform::SetEndHandler(JumpOut);
  g_exit_code = 0;
  if (setjmp(g_end_jump) == 0) {
    WerbshowMain();
  }
  // What the operating system does when a process ends.
  linux_platform::ReleaseOpenFiles();
  linux_platform::ClearFaults();
  linux_platform::SetEndHandler(nullptr);
  pc::gMachine.SetObserver(nullptr);
  pc::gMachine.SetFrontEnd(nullptr);
  return g_exit_code;
}

}  // namespace front
