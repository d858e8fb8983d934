// The pictures werbpic show has made of images, kept for the next show in
// $XDG_CACHE_HOME/werbshow (~/.cache/werbshow), each under the SHA-256 of
// the image's bytes and the options that made it. The folder is the user's
// own (made 0700; one that is not a folder of theirs that only they can
// write is not used), each picture is written beside its name and renamed
// into place, and the folder is kept under a size, the oldest pictures going
// first.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace tools {

class PictureCache {
 public:
  // The folder from the environment; `limit_bytes` bounds what it holds.
  explicit PictureCache(uint64_t limit_bytes = 256u << 20);
  // False when there is no folder to use.
  bool ok() const { return !dir_.empty(); }
  const std::string& dir() const { return dir_; }

  // The name of the picture of `image` made with the options `key`.
  static std::string Name(const std::vector<uint8_t>& image, const std::string& key);
  // The picture kept under `name`, if there is one.
  bool Find(const std::string& name, std::vector<uint8_t>& picture) const;
  // Keeps `picture` under `name`; nothing is told when it cannot.
  void Keep(const std::string& name, const std::vector<uint8_t>& picture) const;
  // Removes the oldest pictures until the folder holds at most the limit.
  void Trim() const;

 private:
  std::string dir_;
  uint64_t limit_;
};

}  // namespace tools
