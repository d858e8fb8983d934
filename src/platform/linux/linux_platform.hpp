// The Linux half of the platform: how a run is set up from outside (the
// program's path, what happens at the end, injected faults), and the mapping
// of system errors to DOS codes.
#pragma once

#include <stdint.h>

#include <string>

namespace linux_platform {

// The path the program was started by, absolute and not resolved through
// links. The show's pictures are looked up in its directory.
void SetProgramPath(const std::string& path);
const std::string& GetProgramPath();
// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that
// no file the program opens later becomes its standard input, output or
// error. Every program calls it first; false when it could not be done.
bool OpenStandardDescriptors();

// The path given to exec for this process (AT_EXECFN), made absolute against
// the current directory.
std::string StartedPath();

// Called by EndProgram with the exit code; must not return (the runner jumps
// back out of the show). Without one, the process exits.
using EndHandler = void (*)(uint8_t code);
void SetEndHandler(EndHandler handler);

// A user interrupt (Ctrl-C in the terminal, the window closed): the program
// ends with exit code 255 at the next file operation, or at once through
// EndByUserInterrupt where the front end is waiting.
void RequestUserInterrupt();
bool UserInterruptRequested();
[[noreturn]] void EndByUserInterrupt();

// Fault injection for tests: the next read, or close, of the file service
// fails with this DOS code (0: no fault).
void FailNextRead(uint16_t dos_code);
void FailNextClose(uint16_t dos_code);
void ClearFaults();

// DOS error code for a system error number (errno) in a given operation.
enum class FileOp { kOpen, kRead, kSeek, kClose };
uint16_t DosErrorFromErrno(int err, FileOp op);

// What the file service did, told to a watcher as each operation ends (the
// show's event classifier, src/pc/show_events.hpp). Pointers are valid only
// during the call.
struct FileOperation {
  enum class Kind : uint8_t { kOpen, kRead, kClose };
  Kind kind;
  const char* name;  // the file object's name
  uint16_t name_length;
  bool open;        // the file object is open afterwards
  uint16_t status;  // IoStatus as the operation left it
  uint16_t count;   // kRead: bytes delivered, at `data`
  const uint8_t* data;
  int64_t length;  // kOpen: the length of the file opened, -1 when none
};
using FileWatcher = void (*)(const FileOperation& operation, void* context);
// Watchers are told in the order they were added; each is removed by the
// same pair it was added with.
void AddFileWatcher(FileWatcher watcher, void* context);
void RemoveFileWatcher(FileWatcher watcher, void* context);

// What tests check at the end: is a file of the service still open?
int OpenFileCount();
// Closes what the show left open, as the operating system does when a
// process ends.
void ReleaseOpenFiles();
void ForgetFd(int fd);

}  // namespace linux_platform
