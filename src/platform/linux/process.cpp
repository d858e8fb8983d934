// The process on Linux: start-up with every program variable zeroed, the
// program's own path, the end of the process, and user interrupts.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
// The auxiliary vector tells the path the program was started by; newer
// emscripten (Debian 13's 3.1.69) has no <sys/auxv.h>, and its page sets
// the path itself.
#if __has_include(<sys/auxv.h>)
#include <sys/auxv.h>
#define WERB_HAVE_AUXV 1
#endif
#include <unistd.h>

#include "linux_platform.hpp"
#include "platform/platform.hpp"

// The linker marks the bounds of the program-state section.
extern "C" char __start_werb_state[];
extern "C" char __stop_werb_state[];

namespace linux_platform {

namespace {
std::string g_program_path;
EndHandler g_end_handler = nullptr;
volatile sig_atomic_t g_user_interrupt = 0;
struct sigaction g_saved_sigint;
bool g_sigint_taken = false;

void OnUserInterrupt(int) {
  g_user_interrupt = 1;
}

// Ctrl-C in the terminal becomes a user interrupt, which the file service
// turns into the end with exit code 255. No SA_RESTART: a read that waits
// returns at once and sees it. A SIGINT that the program was started with
// ignored (a background job) stays ignored.
void TakeOverUserInterrupt() {
  struct sigaction old;
  if (sigaction(SIGINT, nullptr, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnUserInterrupt;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGINT, &action, &g_saved_sigint) == 0) g_sigint_taken = true;
}

void PutBackUserInterrupt() {
  if (!g_sigint_taken) return;
  sigaction(SIGINT, &g_saved_sigint, nullptr);
  g_sigint_taken = false;
}
}  // namespace

void SetProgramPath(const std::string& path) {
  g_program_path = path;
}
const std::string& GetProgramPath() {
  return g_program_path;
}

bool OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one that is closed.
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null < 0) return false;
    if (null != fd) {
      const bool moved = dup2(null, fd) == fd;
      close(null);
      if (!moved) return false;
    }
  }
  return true;
}

std::string StartedPath() {
#ifdef WERB_HAVE_AUXV
  const char* exec_fn = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
#else
  const char* exec_fn = nullptr;
#endif
  std::string path = exec_fn != nullptr ? exec_fn : "";
  if (path.empty() || path[0] == '/') return path;
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return path;
  std::string dir = cwd;
  free(cwd);
  while (path.rfind("./", 0) == 0) path.erase(0, 2);
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + path;
}

void SetEndHandler(EndHandler handler) {
  g_end_handler = handler;
}

void RequestUserInterrupt() {
  g_user_interrupt = 1;
}
bool UserInterruptRequested() {
  return g_user_interrupt != 0;
}

void EndByUserInterrupt() {
  g_user_interrupt = 0;
  EndProgram(255);
}

}  // namespace linux_platform

// Zeroes one byte at a time through a volatile pointer, so that nothing turns
// it into a call that the sanitizers would check against the section's bounds.
__attribute__((no_sanitize("address"))) static void ZeroProgramState() {
  for (volatile char* p = __start_werb_state; p < __stop_werb_state; ++p) *p = 0;
}

void PlatformStartup() {
  ZeroProgramState();
  linux_platform::g_user_interrupt = 0;
  linux_platform::TakeOverUserInterrupt();
  ConsoleStartup();
}

void SetUserInterruptCleanUp(void (*)()) {}

ProgramPathText ProgramPath() {
  ProgramPathText path;
  path.Clear();
  path.Append(linux_platform::GetProgramPath().c_str());
  return path;
}

void EndProgram(uint8_t code) {
  linux_platform::PutBackUserInterrupt();
  if (linux_platform::g_end_handler != nullptr) linux_platform::g_end_handler(code);
  exit(code);
}
