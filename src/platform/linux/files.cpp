// Files on Linux with DOS semantics: open only where reading and writing are
// allowed (but read through a descriptor that cannot write), a sticky
// status holding DOS error codes, reads that deliver fewer bytes at the end.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <unordered_map>
#include <vector>

#include "linux_platform.hpp"
#include "platform/platform.hpp"

namespace linux_platform {

namespace {
uint16_t g_fail_next_read = 0;
uint16_t g_fail_next_close = 0;
std::vector<int> g_open_fds;  // what the operating system releases at the end

// DOS critical-error codes, which reach the status as 150 + code.
constexpr uint16_t kCriticalDriveNotReady = 0x02;
constexpr uint16_t kCriticalSeekError = 0x06;
constexpr uint16_t kCriticalReadFault = 0x0B;
constexpr uint16_t kCriticalGeneralFailure = 0x0C;
constexpr uint16_t kCriticalBase = 150;

void CheckUserInterrupt() {
  if (UserInterruptRequested()) EndByUserInterrupt();
}

void Tell(FileOperation::Kind kind, const FileObject& file, uint16_t count = 0,
          const uint8_t* data = nullptr) {
  if (!FileOperationsWatched()) return;
  int64_t length = -1;
  struct stat st;
  if (kind == FileOperation::Kind::kOpen && file.open && fstat(file.handle, &st) == 0) {
    length = st.st_size;
  }
  TellFileWatchers(FileOperation{kind, file.name.chars, file.name.length, file.open, IoStatus,
                                 count, data, length});
}
}  // namespace

namespace {

char Fold(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::string Folded(std::string name) {
  for (char& c : name) c = Fold(c);
  return name;
}

// The names of the folder last looked in, by their letters folded to upper
// case, each the first in byte order of those that fold alike. Used again
// while the folder is the same one, unchanged since it was listed: its
// modification and change times are the same, and were older than the
// listing by more than any file system's time step (2 s, FAT's), so that a
// change after the listing cannot carry the same time.
struct FolderNames {
  std::string dir;
  size_t length = 0;  // only names of this length are kept
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{}, changed{};
  std::unordered_map<std::string, std::string> first;
};

FolderNames g_names;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The folder's names of `length` bytes, listed again unless those kept are
// still its own.
const FolderNames* NamesOf(const std::string& dir, size_t length) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return nullptr;
  if (g_names.dir == dir && g_names.length == length && g_names.device == st.st_dev &&
      g_names.inode == st.st_ino && SameTime(g_names.modified, st.st_mtim) &&
      SameTime(g_names.changed, st.st_ctim)) {
    return &g_names;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return nullptr;
  g_names = FolderNames{};
  while (const dirent* e = readdir(d)) {
    if (strlen(e->d_name) != length) continue;
    const std::string entry = e->d_name;
    auto [at, added] = g_names.first.try_emplace(Folded(entry), entry);
    if (!added && entry < at->second) at->second = entry;
  }
  closedir(d);
  constexpr time_t kTimeStep = 2;
  const bool settled =
      st.st_mtim.tv_sec + kTimeStep < now.tv_sec && st.st_ctim.tv_sec + kTimeStep < now.tv_sec;
  if (settled) {
    g_names.dir = dir;
    g_names.length = length;
    g_names.device = st.st_dev;
    g_names.inode = st.st_ino;
    g_names.modified = st.st_mtim;
    g_names.changed = st.st_ctim;
  }
  return &g_names;
}

}  // namespace

// A name that is not there as it stands: DOS, whose names know no case, finds
// werb001.pic for WERB001.PIC, and so does the show here. The first such name
// in byte order is taken; without one, the name stays as it is. The folder
// is listed once while it does not change, not at every open.
std::string PathIgnoringCase(const char* path) {
  if (faccessat(AT_FDCWD, path, F_OK, AT_EACCESS) == 0 || errno != ENOENT) return path;
  const std::string wanted = path;
  const size_t slash = wanted.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : wanted.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
  const FolderNames* names = NamesOf(dir, name.size());
  if (names == nullptr) return wanted;
  const auto found = names->first.find(Folded(name));
  if (found == names->first.end() || found->second == name) return wanted;
  return slash == std::string::npos ? found->second : dir + found->second;
}

void FailNextRead(uint16_t dos_code) {
  g_fail_next_read = dos_code;
}
void FailNextClose(uint16_t dos_code) {
  g_fail_next_close = dos_code;
}
void ClearFaults() {
  g_fail_next_read = 0;
  g_fail_next_close = 0;
}
int OpenFileCount() {
  return static_cast<int>(g_open_fds.size());
}

void ReleaseOpenFiles() {
  for (int fd : g_open_fds) close(fd);
  g_open_fds.clear();
}

void ForgetFd(int fd) {
  for (size_t i = 0; i < g_open_fds.size(); ++i) {
    if (g_open_fds[i] == fd) {
      g_open_fds.erase(g_open_fds.begin() + static_cast<long>(i));
      return;
    }
  }
}

std::vector<std::string> NamesIgnoringCase(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  std::vector<std::string> found;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return found;
  while (const dirent* e = readdir(d)) {
    const std::string entry = e->d_name;
    if (entry.size() == name.size() &&
        std::equal(entry.begin(), entry.end(), name.begin(),
                   [&](char a, char b) { return fold(a) == fold(b); })) {
      found.push_back(slash == std::string::npos ? entry : dir + entry);
    }
  }
  closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

// The one table from system errors to DOS codes.
uint16_t DosErrorFromErrno(int err, FileOp op) {
  switch (err) {
    case ENOENT:
      return 2;  // file not found
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;  // path not found
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
      return 5;  // access denied
    case EBADF:
      return 6;  // invalid handle
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kCriticalBase + kCriticalDriveNotReady;
    case EIO:
      return kCriticalBase + (op == FileOp::kRead   ? kCriticalReadFault
                              : op == FileOp::kSeek ? kCriticalSeekError
                                                    : kCriticalGeneralFailure);
    default:
      return kCriticalBase + kCriticalGeneralFailure;
  }
}

}  // namespace linux_platform

using linux_platform::DosErrorFromErrno;
using linux_platform::FileOp;

namespace {

void Open(FileObject& file, const FileNameText& name) {
  linux_platform::CheckUserInterrupt();
  file.name.Assign(name);
  file.open = false;
  file.record_size = 1;
  file.handle = -1;
  if (name.length >= PATH_MAX) {
    SetIoFailure(3);
    return;
  }
  // The show asks for read and write access, so a file that can only be read
  // fails like a missing one; but it never writes, so the descriptor it keeps
  // is opened for reading only and nothing can reach the file through it.
  // O_NONBLOCK keeps a FIFO or device from holding the show; anything but a
  // regular file is refused.
  const std::string path = linux_platform::PathIgnoringCase(file.name.chars);
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    SetIoFailure(DosErrorFromErrno(errno, FileOp::kOpen));
    return;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    SetIoFailure(DosErrorFromErrno(errno, FileOp::kOpen));
    return;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool directory = S_ISDIR(st.st_mode);
    close(fd);
    SetIoFailure(directory ? 5 : 2);
    return;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.handle = fd;
  file.open = true;
  linux_platform::g_open_fds.push_back(fd);
}

uint16_t Read(FileObject& file, uint8_t* buffer, uint16_t count) {
  linux_platform::CheckUserInterrupt();
  if (linux_platform::g_fail_next_read != 0) {
    SetIoFailure(linux_platform::g_fail_next_read);
    linux_platform::g_fail_next_read = 0;
    return 0;
  }
  if (!file.open) {
    SetIoFailure(6);
    return 0;
  }
  uint16_t done = 0;
  while (done < count) {
    const ssize_t got = read(file.handle, buffer + done, count - done);
    if (got < 0) {
      if (errno == EINTR) {
        linux_platform::CheckUserInterrupt();
        continue;
      }
      SetIoFailure(DosErrorFromErrno(errno, FileOp::kRead));
      return 0;
    }
    if (got == 0) break;
    done = static_cast<uint16_t>(done + got);
  }
  return done;
}

}  // namespace

void OpenFile(FileObject& file, const FileNameText& name) {
  Open(file, name);
  linux_platform::Tell(FileOperation::Kind::kOpen, file);
}

uint16_t ReadBlock(FileObject& file, uint8_t* buffer, uint16_t count) {
  const uint16_t done = Read(file, buffer, count);
  linux_platform::Tell(FileOperation::Kind::kRead, file, done, buffer);
  return done;
}

int32_t FileLength(FileObject& file) {
  linux_platform::CheckUserInterrupt();
  if (!file.open) {
    SetIoFailure(6);
    return 0;
  }
  struct stat st;
  if (fstat(file.handle, &st) != 0) {
    SetIoFailure(DosErrorFromErrno(errno, FileOp::kSeek));
    return 0;
  }
  // DOS lengths are 32-bit signed: a longer file reads as the largest.
  if (st.st_size > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(st.st_size);
}

namespace {

// The file object is closed whatever close() says.
void Close(FileObject& file) {
  if (!file.open) {
    SetIoFailure(6);
    return;
  }
  linux_platform::ForgetFd(file.handle);
  const int result = close(file.handle);
  file.open = false;
  file.handle = -1;
  if (linux_platform::g_fail_next_close != 0) {
    SetIoFailure(linux_platform::g_fail_next_close);
    linux_platform::g_fail_next_close = 0;
  } else if (result != 0 && errno != EINTR) {
    SetIoFailure(DosErrorFromErrno(errno, FileOp::kClose));
  }
}

}  // namespace

void CloseFile(FileObject& file) {
  linux_platform::CheckUserInterrupt();
  Close(file);
  linux_platform::Tell(FileOperation::Kind::kClose, file);
}
