// The process on DOS: start-up with the interrupt vectors taken over, the
// program's own path from the environment block, and the end of the process.
#include "dos_services.hpp"
#include "hardware/bus.hpp"
#include "platform/platform.hpp"

// Shared with the handlers (handlers.S), which reach them by these names.
extern "C" {
uint16_t CriticalErrorCode;
uint8_t CriticalErrorSeen;
dos::FarPointer OldCtrlBreakVector;
void WerbCriticalErrorHandler();
void WerbUserInterruptHandler();
void WerbCtrlBreakHandler();
[[noreturn]] void WerbEndByUserInterrupt();
[[noreturn]] void WerbDosMain();
}

// The show's entry, from the start-up code.
[[noreturn]] void WerbshowMain();

namespace {

constexpr uint8_t kCtrlBreakVector = 0x1B;
constexpr uint8_t kUserInterruptVector = 0x23;
constexpr uint8_t kCriticalErrorVector = 0x24;
constexpr uint8_t kExitInterrupted = 255;
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kEnvironmentLimit = 0x8000;  // DOS keeps environments below 32 KB

dos::FarPointer OldUserInterruptVector;
dos::FarPointer OldCriticalErrorVector;
bool VectorsTaken;
void (*UserInterruptCleanUp)();

dos::FarPointer Here(void (*handler)()) {
  return dos::FarPointer{dos::Near(reinterpret_cast<const void*>(handler)), dos::ProgramSegment()};
}

}  // namespace

void WerbDosMain() {
  WerbshowMain();
}

// Every program variable lives in .bss, which the start-up code has cleared
// before this runs.
void PlatformStartup() {
  OldUserInterruptVector = dos::GetVector(kUserInterruptVector);
  OldCriticalErrorVector = dos::GetVector(kCriticalErrorVector);
  dos::SetVector(kUserInterruptVector, Here(WerbUserInterruptHandler));
  dos::SetVector(kCriticalErrorVector, Here(WerbCriticalErrorHandler));
  ConsoleStartup();
  OldCtrlBreakVector = dos::GetVector(kCtrlBreakVector);
  dos::SetVector(kCtrlBreakVector, Here(WerbCtrlBreakHandler));
  VectorsTaken = true;
}

void EndProgram(uint8_t code) {
  if (VectorsTaken) {
    dos::SetVector(kCtrlBreakVector, OldCtrlBreakVector);
    dos::SetVector(kCriticalErrorVector, OldCriticalErrorVector);
    dos::SetVector(kUserInterruptVector, OldUserInterruptVector);
    VectorsTaken = false;
  }
  dos::Call c{static_cast<uint16_t>(0x4C00u | code), 0, 0, 0};
  for (;;) dos::Int21(c);
}

void SetUserInterruptCleanUp(void (*clean_up)()) {
  UserInterruptCleanUp = clean_up;
}

void WerbEndByUserInterrupt() {
  if (UserInterruptCleanUp != nullptr) UserInterruptCleanUp();
  EndProgram(kExitInterrupted);
}

// DOS 3.0 and later put the program's full path after the environment
// strings: the strings, an empty one, a word count, then the path.
ProgramPathText ProgramPath() {
  ProgramPathText path;
  path.Clear();
  dos::Call version{0x3000, 0, 0, 0};
  dos::Int21(version);
  if (bus::Low(version.ax) < 3) return path;

  const uint16_t psp = dos::ProgramSegment();
  const uint16_t env = bus::Read16(psp, kPspEnvironment);
  if (env == 0) return path;
  uint16_t at = 0;
  while (at < kEnvironmentLimit && bus::Read8(env, at) != 0) {
    while (at < kEnvironmentLimit && bus::Read8(env, at) != 0) ++at;
    ++at;  // the string's NUL
  }
  if (at >= kEnvironmentLimit) return path;
  if (bus::Read16(env, static_cast<uint16_t>(at + 1)) == 0) return path;  // no strings follow
  at = static_cast<uint16_t>(at + 3);  // the empty string, the word count
  for (uint16_t i = 0; i < kProgramPathLimit; ++i) {
    const char ch = static_cast<char>(bus::Read8(env, static_cast<uint16_t>(at + i)));
    if (ch == '\0') break;
    path.Append(ch);
  }
  return path;
}
