// werbpic show's cache of pictures: found again under the image's bytes and
// the options, never through a name planted in it, not used when others may
// write into it, and trimmed oldest first, of its own names only.
#include "picture_cache.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "show_folder.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// XDG_CACHE_HOME for the length of a test; the cache made in it goes with
// it.
class CacheHome {
 public:
  explicit CacheHome(const std::string& dir) : dir_(dir) {
    const char* old = getenv("XDG_CACHE_HOME");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("XDG_CACHE_HOME", dir.c_str(), 1);
  }
  ~CacheHome() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_ + "/werbshow", ignored);
    if (had_) {
      setenv("XDG_CACHE_HOME", old_.c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
  }

 private:
  std::string dir_;
  bool had_ = false;
  std::string old_;
};

const Bytes kPicture = {0x00, 0x10, 0xF7, 0xF7};  // 16 wide, one row of two runs

void SetAge(const std::string& path, time_t seconds_ago) {
  const timeval now{time(nullptr) - seconds_ago, 0};
  const timeval times[2] = {now, now};
  ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

TEST(PictureCache, KeepsAndFindsByTheImageAndTheOptions) {
  front::ShowFolder home;
  ASSERT_TRUE(home.ok());
  const CacheHome env(home.dir() + "/cache");
  const tools::PictureCache cache;
  ASSERT_TRUE(cache.ok());
  struct stat st {};
  ASSERT_EQ(stat(cache.dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the cache is the user's own";

  const std::string name = tools::PictureCache::Name({1, 2, 3}, "w640fem");
  EXPECT_NE(name, tools::PictureCache::Name({1, 2, 4}, "w640fem")) << "another image";
  EXPECT_NE(name, tools::PictureCache::Name({1, 2, 3}, "w640fkm")) << "other options";
  Bytes found;
  EXPECT_FALSE(cache.Find(name, found));
  cache.Keep(name, kPicture);
  ASSERT_TRUE(cache.Find(name, found));
  EXPECT_EQ(found, kPicture);
  // Names that are not the cache's own are neither read nor written.
  for (const std::string& bad : {std::string("../x.pic"), std::string("notes.txt"), name + "/"}) {
    cache.Keep(bad, kPicture);
    EXPECT_FALSE(cache.Find(bad, found)) << bad;
  }
}

TEST(PictureCache, NeitherFollowsAPlantedNameNorUsesAFolderOthersMayWrite) {
  front::ShowFolder home;
  ASSERT_TRUE(home.ok());
  const CacheHome env(home.dir());
  ASSERT_EQ(mkdir((home.dir() + "/werbshow").c_str(), 0700), 0);
  const tools::PictureCache cache;
  ASSERT_TRUE(cache.ok());
  // A link in place of a picture: not read, and a new picture replaces the
  // link itself, never the file it names.
  const std::string name = tools::PictureCache::Name({9}, "k");
  const std::string target = home.dir() + "/someone-elses.pic";
  { std::ofstream(target, std::ios::binary).write("\x00\x10\xF7\xF7", 4); }
  ASSERT_EQ(symlink(target.c_str(), (cache.dir() + "/" + name).c_str()), 0);
  Bytes found;
  EXPECT_FALSE(cache.Find(name, found));
  cache.Keep(name, {0x00, 0x10, 0xF1, 0xF1});
  std::ifstream in(target, std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, std::string("\x00\x10\xF7\xF7", 4)) << "the linked file was written";
  // A folder that others may write into is not used at all.
  ASSERT_EQ(chmod(cache.dir().c_str(), 0777), 0);
  EXPECT_FALSE(tools::PictureCache().ok());
  ASSERT_EQ(chmod(cache.dir().c_str(), 0700), 0);
}

TEST(PictureCache, TrimsTheLeastRecentlyUsedOfItsOwnPictures) {
  front::ShowFolder home;
  ASSERT_TRUE(home.ok());
  const CacheHome env(home.dir());
  const tools::PictureCache cache(2 * kPicture.size());  // room for two
  ASSERT_TRUE(cache.ok());
  std::vector<std::string> names;
  for (uint8_t i = 0; i < 3; ++i) {
    names.push_back(tools::PictureCache::Name({i}, "k"));
    cache.Keep(names.back(), kPicture);
    SetAge(cache.dir() + "/" + names.back(), 100 - i * 10);  // the first oldest
  }
  const std::string other = cache.dir() + "/notes.txt";
  { std::ofstream(other) << "not a picture of the cache's, and larger than the limit"; }
  SetAge(other, 1000);
  // The oldest picture used again is kept; the next oldest goes.
  Bytes found;
  ASSERT_TRUE(cache.Find(names[0], found));
  cache.Trim();
  EXPECT_TRUE(cache.Find(names[0], found));
  EXPECT_FALSE(cache.Find(names[1], found));
  EXPECT_TRUE(cache.Find(names[2], found));
  EXPECT_EQ(access(other.c_str(), F_OK), 0) << "a file not the cache's own was removed";
}

}  // namespace
