/*
 * Gives a show its own temporary folder, fills it with numbered picture files, and runs the show
 * on it. The constructor sweeps away folders left by killed programs, then makes, registers and
 * locks a new one; Put and CopyIn write pictures into it, and RecordShow runs the show from it and
 * gathers the screens and the exit code. The sweep relies on the lock: it deletes a folder only
 * after taking the folder's flock itself. When no folder could be made, dir_ stays empty, and Put
 * and CopyIn fail before opening anything.
 */
#include "show_folder.hpp"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "output_file.hpp"
#include "runner.hpp"
#include "screen.hpp"
#include "scripted.hpp"

namespace front {

namespace {
// The most that the show reads of one file: the header and 256 blocks.
constexpr off_t kMostRead = 2 + 256 * 4096;

// write may take only part of the data, so the loop goes on from where it stopped. A return of 0
// counts as failure, since repeating it might never end.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

std::string PictureFileName(uint16_t number) {
  char name[16];
  // The remainder keeps the name at three digits: 7 gives WERB007.PIC, and 1007 gives the same
  // name.
  snprintf(name, sizeof name, "WERB%03u.PIC", static_cast<unsigned>(number % 1000));
  return name;
}

namespace {

constexpr char kFolderPrefix[] = "werb-";
constexpr size_t kFolderRandom = 6;  // mkdtemp's XXXXXX

bool IsPictureName(const char* name) {
  return strlen(name) == 11 && memcmp(name, "WERB", 4) == 0 && isdigit(name[4]) &&
         isdigit(name[5]) && isdigit(name[6]) && memcmp(name + 7, ".PIC", 4) == 0;
}

// The show folders in `base` that no program holds, left by one that was
// killed: each is removed when it is this user's and holds only pictures.
void RemoveStaleFolders(const std::string& base) {
  DIR* d = opendir(base.c_str());
  if (d == nullptr) return;
  const int at = dirfd(d);
  while (const dirent* e = readdir(d)) {
    const size_t length = strlen(e->d_name);
    if (length != sizeof kFolderPrefix - 1 + kFolderRandom ||
        memcmp(e->d_name, kFolderPrefix, sizeof kFolderPrefix - 1) != 0) {
      continue;
    }
    // The checks and the deletion of pictures go through this descriptor, so they concern the
    // directory opened here even if its name changes meanwhile. O_NOFOLLOW refuses a symbolic
    // link.
    const int folder = openat(at, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    struct stat st {};
    DIR* inside = nullptr;
    // Its maker locks it the moment it is made: one changed in the last
    // seconds may be another's that is not locked yet.
    if (fstat(folder, &st) == 0 && st.st_uid == geteuid() && st.st_mtime + 2 < time(nullptr) &&
        flock(folder, LOCK_EX | LOCK_NB) == 0) {
      // closedir closes the descriptor it was given, so it gets a duplicate; `folder` stays open
      // for the unlinkat calls and keeps the lock until its own close.
      inside = fdopendir(dup(folder));
    }
    if (inside != nullptr) {
      std::vector<std::string> pictures;
      bool only_pictures = true;
      while (const dirent* f = readdir(inside)) {
        if (strcmp(f->d_name, ".") == 0 || strcmp(f->d_name, "..") == 0) continue;
        struct stat fs {};
        if (!IsPictureName(f->d_name) ||
            fstatat(folder, f->d_name, &fs, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(fs.st_mode)) {
          only_pictures = false;
          break;
        }
        pictures.push_back(f->d_name);
      }
      closedir(inside);
      if (only_pictures) {
        for (const std::string& name : pictures) unlinkat(folder, name.c_str(), 0);
        // Succeeds only on an empty directory, so a file added after the listing keeps the folder
        // in place.
        unlinkat(at, e->d_name, AT_REMOVEDIR);
      }
    }
    close(folder);
  }
  closedir(d);
}

}  // namespace

std::string ShowFolder::TemporaryBase() const {
  const char* tmp = getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

ShowFolder::ShowFolder() {
  linux_platform::InstallCleanup();
  static std::once_flag stale;
  // Once per process, however many folders it makes.
  std::call_once(stale, [this] { RemoveStaleFolders(TemporaryBase()); });
  std::string pattern = TemporaryBase() + "/" + kFolderPrefix + std::string(kFolderRandom, 'X');
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    error_ = strerror(errno);
    return;
  }
  dir_ = buf.data();
  cleanup_slot_ = linux_platform::RegisterCleanup(dir_, true);
  lock_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock_ >= 0) flock(lock_, LOCK_EX | LOCK_NB);
}

ShowFolder::~ShowFolder() {
  if (lock_ >= 0) close(lock_);
  if (dir_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
  linux_platform::ForgetCleanup(cleanup_slot_);
}

bool ShowFolder::Put(uint16_t number, const std::vector<uint8_t>& bytes) {
  if (dir_.empty()) return false;
  const int fd = open(PicturePath(number).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes.data(), bytes.size());
  // close comes first in the test so that the descriptor is released even after a failed write.
  return close(fd) == 0 && written;
}

CopyResult ShowFolder::CopyIn(uint16_t number, const std::string& source) {
  if (dir_.empty()) return {"cannot make a temporary folder", true};
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (in < 0) return {strerror(errno)};
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string err = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    close(in);
    return {err};
  }
  const int out = open(PicturePath(number).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    const std::string err = strerror(errno);
    close(in);
    return {err, true};
  }
  // Only what the show can read is copied; the rest of a longer file becomes
  // a hole, so the length (which sets the number of reads) stays the same.
  CopyResult result;
  std::vector<uint8_t> buf(65536);
  off_t copied = 0;
  while (copied < kMostRead && copied < st.st_size) {
    // The last request shrinks to the limit. kMostRead is 1,048,578, so a source of 2,000,000
    // bytes takes 16 full reads and one of 2 bytes, and ftruncate below then stretches the copy to
    // 2,000,000.
    const size_t want = static_cast<size_t>(std::min<off_t>(kMostRead - copied, 65536));
    const ssize_t n = read(in, buf.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.error = strerror(errno);
      break;
    }
    // The source became shorter than fstat said; ftruncate still gives the copy the length first
    // seen.
    if (n == 0) break;
    if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) {
      result = {strerror(errno), true};
      break;
    }
    copied += n;
  }
  if (result.error.empty() && ftruncate(out, st.st_size) != 0) result = {strerror(errno), true};
  close(in);
  if (close(out) != 0 && result.error.empty()) result = {strerror(errno), true};
  return result;
}

ShowRecord RecordShow(const ShowFolder& folder, const std::vector<uint16_t>& keys) {
  ShowRecord record;
  ScriptedFrontEnd front;
  front.keys = keys;
  // Called during RunShow, so `record` must outlive the run, as it does here.
  front.on_wait = [&record](uint16_t) {
    record.screens.push_back(pc::ScreenColours(pc::gMachine));
  };
  ShowSetup setup;
  setup.program_path = folder.ProgramPath();
  setup.front = &front;
  record.exit_code = RunShow(setup);
  return record;
}

}  // namespace front
