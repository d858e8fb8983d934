/*
 * Finds the images in a folder and puts them in natural order. ImagesInFolder records the starting
 * folder and hands over to ImagesIn, which sorts each folder's names with NaturalLess, keeps the
 * files that HasImageExtension accepts and calls itself for subfolders. One Visits goes through
 * the whole descent, so that a folder reached by several links is not listed twice.
 */
#include "image_list.hpp"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "command.hpp"

namespace tools {

namespace {
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // Leading zeros are skipped and the digits compared as text, so a number of any length
      // cannot overflow. For img007 and img10, one significant digit against two puts img007
      // first.
      size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] == '0') ++ei;
      while (ej < b.size() && b[ej] == '0') ++ej;
      size_t di = ei, dj = ej;
      while (di < a.size() && IsDigit(a[di])) ++di;
      while (dj < b.size() && IsDigit(b[dj])) ++dj;
      // More significant digits is the larger number; else digit by digit.
      if (di - ei != dj - ej) return di - ei < dj - ej;
      const int c = a.compare(ei, di - ei, b, ej, dj - ej);
      if (c != 0) return c < 0;
      i = di;
      j = dj;
      continue;
    }
    const char ca = Lower(a[i]), cb = Lower(b[j]);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
    ++i;
    ++j;
  }
  // At least one name has run out here; the one with less left goes first, so img comes before
  // img2.
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // img01 and img1, IMG1 and img1: byte order, so the order is always the same
}

bool HasImageExtension(const std::string& name) {
  static const char* const kExtensions[] = {".png",  ".jpg",  ".jpeg", ".gif",  ".bmp",  ".pbm",
                                            ".pgm",  ".ppm",  ".pnm",  ".pam",  ".webp", ".tif",
                                            ".tiff", ".heic", ".heif", ".avif", ".jxl"};
  for (const char* ext : kExtensions) {
    const size_t n = strlen(ext);
    // The name must be longer than the extension, so a file called just .png does not count.
    if (name.size() > n && std::equal(ext, ext + n, name.end() - static_cast<long>(n),
                                      [](char e, char c) { return e == Lower(c); })) {
      return true;
    }
  }
  return false;
}

namespace {
using FolderId = std::pair<dev_t, ino_t>;

// The folders met so far, by device and inode: each is looked in once, however
// many links lead to it; `seen` the folders on the way down (with their
// names), so that a link back up is told as a loop.
struct Visits {
  std::set<FolderId> visited;
  std::vector<std::pair<FolderId, std::string>> seen;
};

std::string ImagesIn(const std::string& dir, bool recursive, Visits& visits,
                     std::vector<std::string>& images, std::string& where, size_t* skipped) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    where = dir;
    return strerror(errno);
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno tells them apart, and it is
  // saved before closedir can change it.
  errno = 0;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  const int read_errno = errno;
  closedir(d);
  if (read_errno != 0) {
    where = dir;
    return strerror(read_errno);
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  // dir is not empty here, as opendir fails on an empty name.
  const std::string prefix = dir.back() == '/' ? dir : dir + "/";
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) continue;  // a dangling link
    if (S_ISDIR(st.st_mode)) {
      const FolderId id{st.st_dev, st.st_ino};
      if (!recursive) {
        if (skipped != nullptr) ++*skipped;
        continue;
      }
      // A folder met before is not entered again: if it is also on the way down it is reported as
      // a loop, while one reached by a second link elsewhere is passed over silently.
      if (!visits.visited.insert(id).second) {
        for (const auto& [up, up_name] : visits.seen) {
          if (up == id) {
            Error(path, "leads back to " + up_name + " (a loop), which is not looked in again");
          }
        }
        continue;
      }
      // seen holds just the current path, so the entry is popped before an error is returned too;
      // visited keeps its entries.
      visits.seen.emplace_back(id, path);
      const std::string error = ImagesIn(path, true, visits, images, where, skipped);
      visits.seen.pop_back();
      if (!error.empty()) return error;
    } else if (HasImageExtension(name)) {
      images.push_back(path);
    }
  }
  return "";
}
}  // namespace

std::string ImagesInFolder(const std::string& dir, bool recursive, std::vector<std::string>& images,
                           std::string& where, size_t* skipped) {
  Visits visits;
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    // The starting folder is entered as well, so that a link back to it is caught.
    visits.visited.insert({st.st_dev, st.st_ino});
    visits.seen.emplace_back(FolderId{st.st_dev, st.st_ino}, dir);
  }
  return ImagesIn(dir, recursive, visits, images, where, skipped);
}

}  // namespace tools
