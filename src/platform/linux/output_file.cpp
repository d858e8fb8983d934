#include "output_file.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace linux_platform {

namespace {

// The paths to remove, read by the signal handler: each slot is set only
// once its text is complete, with the signals held off.
constexpr int kSlots = 64;
// Each entry belongs to the process that made it: a child that was forked
// after it leaves it alone.
char* volatile g_paths[kSlots];
volatile bool g_directories[kSlots];
volatile pid_t g_owners[kSlots];

const int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXCPU};

struct LinuxDirent64 {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[];
};

// Empties a flat folder and removes it, with system calls only (it runs in
// a signal handler).
void RemoveFolder(const char* path) {
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (dir >= 0) {
    alignas(8) static char buffer[4096];
    for (;;) {
      const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
        const char* name = entry->name;
        const bool dots =
            name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
        if (!dots) unlinkat(dir, name, 0);
        at += entry->length;
      }
    }
    close(dir);
  }
  rmdir(path);
}

void RemoveRegistered() {
  const pid_t self = getpid();
  for (int i = kSlots - 1; i >= 0; --i) {
    char* path = g_paths[i];
    if (path == nullptr || g_owners[i] != self) continue;
    if (g_directories[i]) {
      RemoveFolder(path);
    } else {
      unlink(path);
    }
  }
}

void OnEndingSignal(int sig) {
  const int saved = errno;
  RemoveRegistered();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns
  errno = saved;
}

void RemoveAtExit() {
  RemoveRegistered();
}

// Holds the ending signals off while the table changes.
class HoldSignals {
 public:
  HoldSignals() {
    sigset_t all;
    sigemptyset(&all);
    for (int sig : kEndingSignals) sigaddset(&all, sig);
    sigprocmask(SIG_BLOCK, &all, &saved_);
  }
  ~HoldSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t saved_;
};

std::string Reason(int err) {
  return strerror(err);
}

// Moves `from` to `to` unless `to` exists. Hard links make it atomic where
// the file system has them.
int MoveIfAbsent(const char* from, const char* to) {
  if (link(from, to) == 0) {
    unlink(from);
    return 0;
  }
  if (errno == EEXIST) return -1;
#ifdef SYS_renameat2
  if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1 /* RENAME_NOREPLACE */) == 0) {
    return 0;
  }
  if (errno != ENOSYS && errno != EINVAL && errno != ENOTSUP) return -1;
#endif
  struct stat st {};
  if (lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from, to);
}

// The temporary name of `base`: ".BASE.partXXXXXX", the base cut so that
// the whole stays within the longest name the folder takes.
constexpr char kPartMark[] = ".part";
constexpr size_t kPartRandom = 6;  // mkostemp's XXXXXX
// How long a temporary file may have gone unchanged before an unlocked one
// is taken as left behind, in seconds.
constexpr time_t kUnlockedFor = 2;

std::string TemporaryName(const std::string& dir, const std::string& base) {
  long longest = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = 255;
  const size_t room = static_cast<size_t>(longest) - 1 - (sizeof kPartMark - 1) - kPartRandom;
  return "." + base.substr(0, room) + kPartMark + std::string(kPartRandom, 'X');
}

// Whether `name` is one of the temporary names above.
bool IsTemporaryName(const char* name) {
  const size_t length = strlen(name);
  const size_t tail = sizeof kPartMark - 1 + kPartRandom;
  if (name[0] != '.' || length < 2 + tail) return false;
  if (memcmp(name + length - tail, kPartMark, sizeof kPartMark - 1) != 0) return false;
  for (size_t i = length - kPartRandom; i < length; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// A temporary file is locked while its program makes it (the lock goes with
// the program, however it ends). Those in `dir` that no program holds were
// left by one that was killed (SIGKILL cannot be caught): removed, once a
// run for each folder, when the first file is made there. Only regular
// files of this user with a temporary name are looked at.
void RemoveStaleParts(const std::string& dir) {
  static std::mutex one;
  static std::vector<std::string> done;
  const std::lock_guard<std::mutex> hold(one);
  if (std::find(done.begin(), done.end(), dir) != done.end()) return;
  done.push_back(dir);
  const int folder = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  DIR* d = fdopendir(folder);
  if (d == nullptr) {
    close(folder);
    return;
  }
  while (const dirent* e = readdir(d)) {
    if (!IsTemporaryName(e->d_name)) continue;
    const int fd =
        openat(folder, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st {};
    // Its maker locks it the moment it is made: one of the last seconds may
    // be another's that is not locked yet.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        st.st_mtime + kUnlockedFor < time(nullptr) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      unlinkat(folder, e->d_name, 0);
    }
    close(fd);
  }
  closedir(d);
}

std::string NotReplaced(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "is a symbolic link, which is not replaced (name its target)";
  if (S_ISDIR(st.st_mode)) return "is a folder";
  return "is not a regular file (a device, FIFO or socket), which is not replaced";
}

}  // namespace

std::string WhyNotWritable(const std::string& path, bool replace) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "";
  if (!replace) return "exists already (--force replaces it)";
  return S_ISREG(st.st_mode) ? "" : NotReplaced(st);
}

void InstallCleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  atexit(RemoveAtExit);
  for (int sig : kEndingSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    sigaction(sig, &action, nullptr);
  }
  // A write past the file size limit fails with a reason instead of ending
  // the program there.
  struct sigaction old {};
  if (sigaction(SIGXFSZ, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 &&
      old.sa_handler == SIG_DFL) {
    signal(SIGXFSZ, SIG_IGN);
  }
}

// Files may be made on several threads at once: one at a time changes the
// table (the signal handler only reads it), and one at a time reads the
// file mode mask.
namespace {
std::mutex g_table;
std::mutex g_umask;
}  // namespace

int RegisterCleanup(const std::string& path, bool directory) {
  char* copy = strdup(path.c_str());
  if (copy == nullptr) return -1;
  const std::lock_guard<std::mutex> one(g_table);
  const HoldSignals hold;
  for (int i = 0; i < kSlots; ++i) {
    if (g_paths[i] != nullptr) continue;
    g_directories[i] = directory;
    g_owners[i] = getpid();
    g_paths[i] = copy;
    return i;
  }
  free(copy);
  return -1;
}

void ForgetCleanup(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  char* path;
  {
    const std::lock_guard<std::mutex> one(g_table);
    const HoldSignals hold;
    path = g_paths[slot];
    g_paths[slot] = nullptr;
  }
  free(path);
}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  if (lock_ >= 0) close(lock_);
  lock_ = -1;
  ForgetCleanup(slot_);
  slot_ = -1;
}

std::string OutputFile::Open(const std::string& path, bool replace) {
  Discard();
  target_ = path;
  replace_ = replace;
  mode_t mode;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    const std::string refused = WhyNotWritable(path, replace);
    if (!refused.empty()) return refused;
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Reason(errno);
  } else {
    // The mask can only be read by setting it: one thread at a time, or
    // another would read (and leave) the 0 set here.
    const std::lock_guard<std::mutex> one(g_umask);
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  RemoveStaleParts(dir);
  std::vector<char> name;
  const std::string pattern = dir + TemporaryName(dir, base);
  name.assign(pattern.begin(), pattern.end());
  name.push_back('\0');
  {
    const HoldSignals hold;
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return Reason(errno);
    temporary_ = name.data();
    slot_ = RegisterCleanup(temporary_, false);
  }
  lock_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (lock_ >= 0) flock(lock_, LOCK_EX | LOCK_NB);
  if (fchmod(fd_, mode) != 0) {
    const int err = errno;
    Discard();
    return Reason(err);
  }
  return "";
}

std::string OutputFile::Write(const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd_, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Reason(errno);
    if (n == 0) return Reason(EIO);
    at += n;
    size -= static_cast<size_t>(n);
  }
  return "";
}

std::string OutputFile::Commit() {
  if (fd_ < 0) return Reason(EBADF);
  std::string error;
  // Before a file takes the place of an old one, its bytes go to the disk,
  // so that a crash right after cannot leave an empty file where the old one
  // was. A new file replaces nothing and is spared the wait.
  struct stat st {};
  const bool replacing = replace_ && lstat(target_.c_str(), &st) == 0;
  if (replacing && fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) error = Reason(errno);
  const int closed = close(fd_);
  fd_ = -1;
  if (closed != 0 && error.empty()) error = Reason(errno);
  if (error.empty()) {
    if (replace_) {
      if (replacing && !S_ISREG(st.st_mode)) {
        error = NotReplaced(st);
      } else if (rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = Reason(errno);
      }
    } else if (MoveIfAbsent(temporary_.c_str(), target_.c_str()) != 0) {
      error = errno == EEXIST ? "exists already (--force replaces it)" : Reason(errno);
    }
  }
  if (error.empty()) {
    ForgetCleanup(slot_);
    slot_ = -1;
    temporary_.clear();
    if (lock_ >= 0) close(lock_);
    lock_ = -1;
  } else {
    Discard();
  }
  return error;
}

std::string WriteNewFile(const std::string& path, const void* data, size_t size, bool replace) {
  OutputFile file;
  std::string error = file.Open(path, replace);
  if (error.empty()) error = file.Write(data, size);
  if (error.empty()) error = file.Commit();
  return error;
}

}  // namespace linux_platform
