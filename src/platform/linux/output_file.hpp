// Files the tools write: each made under a temporary name beside its target
// and moved into place only when it is complete, so that a failed or cut-off
// write never leaves half a file and never costs the user the old one. What
// the program has made and not finished is removed when it exits or is ended
// by a signal it can catch; what a program killed outright (SIGKILL) left is
// removed by the next that makes a file in the same folder.
#pragma once

#include <string>

namespace linux_platform {

// Removes what is still registered below at exit and on SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ and SIGXCPU (then ends by the signal as
// before). A signal that the program was started with ignored stays ignored;
// a handler installed later (the show's own Ctrl-C) takes precedence.
void InstallCleanup();

// Registers a path to remove: a file, or a folder of files (not of further
// folders), which is emptied and removed. Returns a slot for ForgetCleanup, or
// -1 when the table is full.
int RegisterCleanup(const std::string& path, bool directory);
// Unregisters a slot (without removing anything).
void ForgetCleanup(int slot);

// Why `path` may not be written, before any work is done for it: an
// existing file without `replace`, or anything but a regular file. Empty
// when it may (a missing file may be made).
std::string WhyNotWritable(const std::string& path, bool replace);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the temporary file beside `path`. Without `replace`, a `path` that
  // exists already is refused; with it, only a regular file is replaced, and
  // the new file takes its permission bits. Returns an empty string, or what
  // is wrong.
  std::string Open(const std::string& path, bool replace);
  // The temporary file's descriptor, open for writing.
  int fd() const { return fd_; }
  // Writes all of `size` bytes; an empty string, or the system's reason.
  std::string Write(const void* data, size_t size);
  // Flushes, closes and moves the file to its target. Returns an empty
  // string, or what went wrong (then the temporary file is gone and the
  // target as it was).
  std::string Commit();

 private:
  void Discard();

  std::string target_;
  std::string temporary_;
  bool replace_ = false;
  int fd_ = -1;
  int lock_ = -1;  // the temporary file's lock, held until it is in place or gone
  int slot_ = -1;
};

// Writes `size` bytes to `path` through an OutputFile.
std::string WriteNewFile(const std::string& path, const void* data, size_t size, bool replace);

}  // namespace linux_platform
