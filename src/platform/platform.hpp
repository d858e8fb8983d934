// The process, console and file services beneath the show. The console half
// is written once against the BIOS; files, the program's path and the end of
// the process have one implementation per target.
#pragma once

#include <stdint.h>

#include "platform_target.hpp"
#include "text.hpp"

using platform_target::kDirectoryLimit;
using platform_target::kFileNameLimit;
using platform_target::kProgramPathLimit;

using ProgramPathText = Text<kProgramPathLimit>;
using DirectoryText = Text<kDirectoryLimit>;
using FileNameText = Text<kFileNameLimit>;

struct FileObject {
  FileNameText name;
  bool open;
  uint16_t record_size;
  int32_t handle;
};

// --- Program state of the platform (zero at start). ---
extern uint16_t IoStatus;
extern uint16_t CurrentTextMode;  // low byte BIOS mode, high byte 1 for more than 25 rows
extern bool BreakChecking;
extern uint8_t PendingScanCode;

// Process.
void PlatformStartup();  // zeroes every program variable, then ConsoleStartup
[[noreturn]] void EndProgram(uint8_t code);
// What the show puts back before the process ends by a user interrupt (DOS:
// Ctrl-C or Ctrl-Break at a DOS call, exit code 255). The modelled PC on
// Linux ends with its process, and nothing is called there.
void SetUserInterruptCleanUp(void (*clean_up)());
ProgramPathText ProgramPath();
// Everything up to and including the last directory separator, cut to the
// target's directory limit.
inline DirectoryText PathDirectory(const ProgramPathText& path) {
  return PathDirectoryWith<kDirectoryLimit>(path, platform_target::kPathSeparators,
                                            kDirectoryLimit);
}

// Console (through the BIOS).
void ConsoleStartup();
void SetTextMode(uint16_t mode);
uint8_t ReadConsoleKey();

// Files. A failure never raises anything: it lands in IoStatus.
void OpenFile(FileObject& file, const FileNameText& name);
uint16_t ReadBlock(FileObject& file, uint8_t* buffer, uint16_t count);
int32_t FileLength(FileObject& file);
void CloseFile(FileObject& file);
uint16_t TakeIoStatus();
// Records a failure: the code stays until TakeIoStatus.
inline void SetIoFailure(uint16_t code) {
  IoStatus = code;
}

// What the file service did, told to its watchers as each operation ends
// (the reading of the show's events, src/support/show_events.hpp). Every
// hosted file service tells them: the Linux one and the browser page's files
// in memory. Pointers are valid only during the call.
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
// same pair it was added with. They are not program state: they are set up
// from outside the show, before it starts, and start-up leaves them. At most
// kFileWatcherLimit at once; AddFileWatcher is false when that many watch.
constexpr int kFileWatcherLimit = 16;
bool AddFileWatcher(FileWatcher watcher, void* context);
void RemoveFileWatcher(FileWatcher watcher, void* context);
// For a file service: is anyone watching (so that what only a watcher needs
// is worked out only then), and telling them.
bool FileOperationsWatched();
void TellFileWatchers(const FileOperation& operation);
