// The Linux half of the platform: how a run is set up from outside (the
// program's path, what happens at the end, injected faults), and the mapping
// of system errors to DOS codes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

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

// Picture names as DOS finds them: the names in the folder of `path` that
// equal its last part ignoring ASCII case, in byte order, the exact name
// among them when it is there.
std::vector<std::string> NamesIgnoringCase(const std::string& path);
// The path the show opens for `path`: itself when it is there, else the
// first of NamesIgnoringCase, else itself.
std::string PathIgnoringCase(const char* path);

// What tests check at the end: is a file of the service still open?
int OpenFileCount();
// Closes what the show left open, as the operating system does when a
// process ends.
void ReleaseOpenFiles();
void ForgetFd(int fd);

}  // namespace linux_platform
