// The shots of `werbpic play`, written on other threads: the same files,
// byte for byte, as written one at a time on the show's thread, each moved
// into place in the order given; after the first that fails, none of the
// later ones, and nothing half-made left behind.
#include "shot_writer.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "png_writer.hpp"
#include "screen.hpp"

namespace {

constexpr size_t kWords = 640 * 480 / 8;

struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/werb-shots-XXXXXX";
    path = mkdtemp(name) != nullptr ? name : "";
  }
  ~Folder() {
    if (path.empty()) return;
    for (const std::string& name : Names()) {
      const std::string p = path + "/" + name;
      if (rmdir(p.c_str()) != 0) unlink(p.c_str());
    }
    rmdir(path.c_str());
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.insert(n);
      }
      closedir(d);
    }
    return names;
  }
  std::string Shot(int n) const { return path + "/" + std::to_string(100 + n) + ".png"; }
};

mode_t Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Screens of flat runs and of noise, as shows have both.
std::vector<std::vector<uint32_t>> Screens(int count) {
  std::mt19937 rng(static_cast<uint32_t>(count));
  std::vector<std::vector<uint32_t>> screens(count, std::vector<uint32_t>(kWords));
  for (int i = 0; i < count; ++i) {
    for (size_t w = 0; w < kWords; ++w) {
      screens[i][w] = i % 2 == 0 ? static_cast<uint32_t>((w / 2 + i) % 16) * 0x01010101u : rng();
    }
  }
  return screens;
}

TEST(ShotWriter, SameFilesInOrderOnAnyNumberOfThreads) {
  const std::vector<std::vector<uint32_t>> screens = Screens(24);
  // Written one at a time with the writer that the screens always had.
  Folder alone;
  ASSERT_FALSE(alone.path.empty());
  std::vector<uint8_t> nibbles(640 * 480 / 2);
  for (size_t i = 0; i < screens.size(); ++i) {
    pc::ScreenNibblesInto(screens[i].data(), nibbles.data());
    ASSERT_EQ(pc::WritePalettePngFile(alone.Shot(static_cast<int>(i)), nibbles.data(), 640, 480,
                                      pc::kPalette),
              "");
  }
  for (const unsigned threads : {0u, 1u, 3u, 8u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    // One shot is there already, from an earlier run: it is replaced.
    std::ofstream(folder.Shot(5)) << "an older shot";
    {
      tools::ShotWriter writer(threads);
      for (size_t i = 0; i < screens.size(); ++i) {
        writer.Add(folder.Shot(static_cast<int>(i)), screens[i].data(), true);
      }
      writer.Finish();
      EXPECT_FALSE(writer.Failed());
    }
    EXPECT_EQ(folder.Names(), alone.Names());
    for (size_t i = 0; i < screens.size(); ++i) {
      const std::string shot = folder.Shot(static_cast<int>(i));
      const std::string want = alone.Shot(static_cast<int>(i));
      EXPECT_EQ(Contents(shot), Contents(want)) << "shot " << i;
      // The permissions of a new file, or of the one replaced, whatever the
      // other threads do meanwhile.
      EXPECT_EQ(Mode(shot), Mode(want)) << "shot " << i;
    }
  }
}

// A shot whose place is taken by a folder cannot be made: the shots before
// it are in place, none after it, and no half-made file is left.
TEST(ShotWriter, NoneAfterTheFirstThatFails) {
  const std::vector<std::vector<uint32_t>> screens = Screens(30);
  for (const unsigned threads : {0u, 2u, 4u}) {
    for (const int failing : {0, 7, 29}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, shot " + std::to_string(failing));
      Folder folder;
      ASSERT_FALSE(folder.path.empty());
      ASSERT_EQ(mkdir(folder.Shot(failing).c_str(), 0777), 0);
      tools::ShotWriter writer(threads);
      for (size_t i = 0; i < screens.size(); ++i) {
        writer.Add(folder.Shot(static_cast<int>(i)), screens[i].data(), true);
      }
      writer.Finish();
      EXPECT_TRUE(writer.Failed());
      tools::ShotWriter::Failure failure;
      ASSERT_TRUE(writer.TakeFailure(failure));
      EXPECT_EQ(failure.path, folder.Shot(failing));
      EXPECT_EQ(failure.message, "is a folder");
      EXPECT_FALSE(failure.opened);
      EXPECT_FALSE(writer.TakeFailure(failure)) << "told once";
      std::set<std::string> want;
      for (int i = 0; i <= failing; ++i) want.insert(std::to_string(100 + i) + ".png");
      EXPECT_EQ(folder.Names(), want);
    }
  }
}

// Without `replace`, a file in a shot's place is kept and the shot fails.
TEST(ShotWriter, KeepsAFileThereWithoutReplace) {
  const std::vector<std::vector<uint32_t>> screens = Screens(3);
  for (const unsigned threads : {0u, 2u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    std::ofstream(folder.Shot(1)) << "my own";
    tools::ShotWriter writer(threads);
    for (size_t i = 0; i < screens.size(); ++i) {
      writer.Add(folder.Shot(static_cast<int>(i)), screens[i].data(), false);
    }
    writer.Finish();
    tools::ShotWriter::Failure failure;
    ASSERT_TRUE(writer.TakeFailure(failure));
    EXPECT_EQ(failure.path, folder.Shot(1));
    EXPECT_EQ(failure.message, "exists already (--force replaces it)");
    EXPECT_EQ(Contents(folder.Shot(1)), "my own");
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"100.png", "101.png"}));
  }
}

}  // namespace
