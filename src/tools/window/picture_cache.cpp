/*
 * Keeps finished pictures as files in a folder of the user's, so that the same image with the same
 * options need not be made again. A caller gets a name from Name, tries Find, and on a miss makes
 * the picture and gives it to Keep. A file's modification time serves as its time of last use:
 * Find renews it, and Trim deletes from the oldest on. When the constructor finds no usable
 * folder, dir_ stays empty and Find, Keep and Trim do nothing.
 */
#include "picture_cache.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "output_file.hpp"
#include "picture/format.hpp"

namespace tools {

namespace {

constexpr char kSuffix[] = ".pic";
constexpr size_t kHexDigits = 2 * SHA256_DIGEST_SIZE;

// A folder of this user's that no one else can write into, made if missing.
bool OwnFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // The mkdir above also passes when the name is taken, by whatever it may be. lstat does not
  // follow a link, so a link to a folder is refused too.
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A name this cache gives: 64 hexadecimal digits, a dash, the options'
// key, ".pic".
bool IsCacheName(const std::string& name) {
  // sizeof kSuffix counts the closing zero, so the shortest name is 64 + 1 + 5 = 70 characters,
  // which leaves at least one for the key.
  if (name.size() < kHexDigits + 1 + sizeof kSuffix || name[kHexDigits] != '-') return false;
  for (size_t i = 0; i < kHexDigits; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  // No slash can pass, so the name stays within the folder. A key with a capital or a dash is
  // refused as well, and its picture would not be kept.
  for (size_t i = kHexDigits + 1; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '.')) return false;
  }
  return name.compare(name.size() - (sizeof kSuffix - 1), sizeof kSuffix - 1, kSuffix) == 0;
}

}  // namespace

PictureCache::PictureCache(uint64_t limit_bytes) : limit_(limit_bytes) {
  std::string base;
  const char* xdg = getenv("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored, as the XDG rules ask, and HOME is used instead.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/') return;
    base = std::string(home) + "/.cache";
  }
  // Makes only the last folder of the path; the one above it must be there.
  if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return;
  const std::string dir = base + "/werbshow";
  if (OwnFolder(dir)) dir_ = dir;
}

std::string PictureCache::Name(const std::vector<uint8_t>& image, const std::string& key) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, image.size(), image.data());
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string name;
  // High half of the byte first: 0xa7 becomes "a7".
  for (uint8_t b : digest) name += {kHex[b >> 4], kHex[b & 15]};
  return name + "-" + key + kSuffix;
}

bool PictureCache::Find(const std::string& name, std::vector<uint8_t>& picture) const {
  if (dir_.empty() || !IsCacheName(name)) return false;
  const std::string path = dir_ + "/" + name;
  // O_NOFOLLOW refuses a link in place of the picture, and O_NONBLOCK keeps the open from hanging
  // on a FIFO until fstat can turn it down.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool found = false;
  // A picture is at most its header and one byte a pixel.
  constexpr off_t kLargest = 2 + off_t{kMaxPictureWidth} * kScreenRows;
  // At least 2 bytes, because the header's two are read below.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() && st.st_size >= 2 &&
      st.st_size <= kLargest) {
    picture.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < picture.size()) {
      const ssize_t n = read(fd, picture.data() + done, picture.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // An end before the size fstat gave means the file has shrunk; it then counts as not found.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    found = done == picture.size() && PictureWidthValid(HeaderWidth(picture[0], picture[1]));
    // Used now: the last to go when the folder is trimmed.
    if (found) futimens(fd, nullptr);
  }
  close(fd);
  // ShowView goes by the empty vector, not by the result, to see that a picture must be made.
  if (!found) picture.clear();
  return found;
}

void PictureCache::Keep(const std::string& name, const std::vector<uint8_t>& picture) const {
  if (dir_.empty() || !IsCacheName(name)) return;
  linux_platform::OutputFile file;
  // Open and Write return an error text, which is empty on success.
  if (!file.Open(dir_ + "/" + name, true).empty()) return;
  if (file.Write(picture.data(), picture.size()).empty()) file.Commit();
}

void PictureCache::Trim() const {
  if (dir_.empty()) return;
  DIR* d = opendir(dir_.c_str());
  if (d == nullptr) return;
  struct Entry {
    timespec used;
    uint64_t size;
    std::string name;
  };
  std::vector<Entry> entries;
  uint64_t total = 0;
  while (const dirent* e = readdir(d)) {
    if (!IsCacheName(e->d_name)) continue;
    struct stat st {};
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    entries.push_back({st.st_mtim, static_cast<uint64_t>(st.st_size), e->d_name});
    total += static_cast<uint64_t>(st.st_size);
  }
  // With a limit of 100 and files of 60, 30 and 20, oldest first, the total is 110; removing the
  // 60 leaves 50 and the rest stay.
  if (total > limit_) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                            : a.used.tv_nsec < b.used.tv_nsec;
    });
    for (const Entry& e : entries) {
      if (total <= limit_) break;
      // A file that cannot be removed still counts, so the next oldest is tried.
      if (unlinkat(dirfd(d), e.name.c_str(), 0) == 0) total -= e.size;
    }
  }
  closedir(d);
}

}  // namespace tools
