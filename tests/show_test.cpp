// The show end to end on the modelled PC: which pictures are shown, in what
// order, and how the show ends when pictures are missing, bad or unreadable.
#include "control/show.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "key_names.hpp"
#include "show_harness.hpp"

namespace {

using showtest::Bands;
using showtest::Numbers;
using showtest::Picture;
using showtest::Play;

// Picture n shows its three digits as three runs on row 0, in colours digit
// + 1: columns 0-4, 5-9 and 10-15.
std::vector<uint8_t> NumberedPicture(uint16_t n) {
  const auto colour = [](int digit) { return static_cast<uint8_t>((digit + 1) << 4); };
  return Picture(
      16, {static_cast<uint8_t>(colour(n / 100) | 4), static_cast<uint8_t>(colour(n / 10 % 10) | 4),
           static_cast<uint8_t>(colour(n % 10) | 5)});
}

int ShownNumber() {
  const auto digit = [](uint32_t x) { return pc::gMachine.PixelColour(x, 0) - 1; };
  return digit(0) * 100 + digit(5) * 10 + digit(10);
}

class FullShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new front::ShowFolder;
    for (uint16_t n = 1; n <= 999; ++n) ASSERT_TRUE(folder_->Put(n, NumberedPicture(n)));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static front::ShowFolder* folder_;
};
front::ShowFolder* FullShow::folder_ = nullptr;

TEST_F(FullShow, ShowsAllPicturesInOrderAndEndsAfter999) {
  showtest::Options options;
  options.keep_screens = false;
  std::vector<int> shown;
  std::vector<std::string> digits(1000), names(1000);
  options.on_wait = [&](uint16_t number) {
    shown.push_back(ShownNumber());
    digits[number] = std::string(PictureDigits.chars, PictureDigits.length);
    names[number] = std::string(PictureName.chars, PictureName.length);
  };
  const showtest::Result r = Play(*folder_, options);
  EXPECT_EQ(r.code, ExitDone);
  EXPECT_EQ(r.waits, Numbers(1, 999));  // no wrap back to 1, nothing past 999
  // Each wait shows the picture read from the file of its own number.
  std::vector<int> want(r.waits.begin(), r.waits.end());
  EXPECT_EQ(shown, want);
  const struct {
    uint16_t number;
    const char* digits;
  } cases[] = {{1, "001"}, {9, "009"}, {10, "010"}, {99, "099"}, {100, "100"}, {999, "999"}};
  for (const auto& c : cases) {
    EXPECT_EQ(digits[c.number], c.digits) << c.number;
    EXPECT_EQ(names[c.number], folder_->dir() + "/WERB" + c.digits + ".PIC") << c.number;
  }
  // Picture 999 is on the screen, refreshed, when the show ends.
  ASSERT_TRUE(r.last_mode_set.seen);
  EXPECT_EQ(r.last_mode_set.mode, 0x12);
  EXPECT_TRUE(r.last_mode_set.refresh_on);
  EXPECT_EQ(r.last_mode_set.open_files, 0);
}

TEST_F(FullShow, EscOnPicture999EndsWithEscape) {
  showtest::Options options;
  options.keep_screens = false;
  options.keys.assign(998, front::keys::kSpace);
  options.keys.push_back(front::keys::kEsc);
  const showtest::Result r = Play(*folder_, options);
  EXPECT_EQ(r.code, ExitEscape);
  EXPECT_EQ(r.waits, Numbers(1, 999));
}

TEST(Show, EndsAtTheFirstMissingPicture) {
  front::ShowFolder folder;
  for (uint16_t n : {1, 2, 3, 4, 5, 7, 8, 9, 10}) ASSERT_TRUE(folder.Put(n, NumberedPicture(n)));
  const showtest::Result r = Play(folder);
  EXPECT_EQ(r.code, ExitNoPicture);
  EXPECT_EQ(r.waits, Numbers(1, 5));
  // Picture 5 stays on the screen until the text mode comes back.
  ASSERT_TRUE(r.last_mode_set.seen);
  EXPECT_EQ(r.last_mode_set.mode, 0x12);
  EXPECT_EQ(r.last_mode_set.screen, r.screens.back());
  EXPECT_EQ(r.last_mode_set.open_files, 0);
}

TEST(Show, NoPictureAtAllLeavesTheBlackScreenOfTheModeSet) {
  front::ShowFolder folder;
  showtest::Options options;
  // Display memory holds something before the mode set, which clears it.
  options.on_access = [](const pc::Access& a) {
    if (a.kind == pc::AccessKind::kVideoBios && a.value == 0x1A00) {
      for (uint32_t i = 0; i < pc::kPlaneBytes; ++i) pc::gMachine.SetPlaneWord(i, 0x5A5A5A5A);
    }
  };
  const showtest::Result r = Play(folder, options);
  EXPECT_EQ(r.code, ExitNoPicture);
  EXPECT_TRUE(r.waits.empty());
  ASSERT_TRUE(r.last_mode_set.seen);
  EXPECT_EQ(r.last_mode_set.mode, 0x12);
  EXPECT_EQ(r.last_mode_set.screen, std::vector<uint8_t>(640 * 480, 0));
  EXPECT_EQ(r.refresh_switches, 0);
}

TEST(Show, PicturesAreLookedUpBesideTheProgram) {
  front::ShowFolder folder;
  // A deep folder: its whole path is used, however long.
  std::string deep = folder.dir();
  for (int i = 0; i < 12; ++i) {
    deep += "/folder-with-a-long-name-" + std::to_string(i);
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  ASSERT_GT(deep.size(), 300u);
  ASSERT_TRUE(folder.Put(1, NumberedPicture(1)));
  ASSERT_TRUE(folder.Put(2, NumberedPicture(2)));
  for (uint16_t n = 1; n <= 3; ++n) {
    std::ofstream(deep + "/WERB00" + std::to_string(n) + ".PIC", std::ios::binary)
        .write(reinterpret_cast<const char*>(NumberedPicture(n).data()), 5);
  }
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  ASSERT_EQ(chdir(folder.dir().c_str()), 0);
  const std::string deep_program = deep + "/werbshow";
  const struct {
    const char* path;
    size_t pictures;
  } cases[] = {
      {"", 2},          // no path: the current folder
      {"werbshow", 2},  // no directory part: the current folder
      {"./werbshow", 2},
      {deep_program.c_str(), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    showtest::Options options;
    options.program_path = c.path;
    std::vector<int> shown;
    options.on_wait = [&shown](uint16_t) { shown.push_back(ShownNumber()); };
    const showtest::Result r = Play(folder, options);
    EXPECT_EQ(r.code, ExitNoPicture);
    EXPECT_EQ(r.waits, Numbers(1, static_cast<uint16_t>(c.pictures)));
    std::vector<int> want(r.waits.begin(), r.waits.end());
    EXPECT_EQ(shown, want);
  }
  EXPECT_EQ(chdir(cwd), 0);
  free(cwd);
}

// Counts writes to display memory from the moment picture `from` is opened.
struct VideoWrites {
  uint16_t from;
  int count = 0;
  void operator()(const front::ShowEvent& e) {
    if (e.picture >= from && e.kind == front::ShowEventKind::kDisplayWritten) ++count;
  }
};

TEST(Show, WidthOutOfRangeEndsBeforeTheScreenIsTouched) {
  const struct {
    uint8_t high, low;
    bool valid;
  } widths[] = {{0x00, 0x00, false}, {0x00, 0x0F, false}, {0x00, 0x10, true},
                {0x02, 0x80, true},  {0x02, 0x81, false}, {0x80, 0x02, false}};
  for (uint16_t bad_number : {1, 3}) {
    for (const auto& w : widths) {
      SCOPED_TRACE(testing::Message() << "picture " << bad_number << ", width bytes " << int{w.high}
                                      << " " << int{w.low});
      front::ShowFolder folder;
      for (uint16_t n = 1; n < bad_number; ++n) ASSERT_TRUE(folder.Put(n, Bands(30 + n)));
      ASSERT_TRUE(folder.Put(bad_number, {w.high, w.low, 0xFF, 0xFF, 0xFF}));
      VideoWrites writes{bad_number};
      showtest::Options options;
      options.on_event = [&writes](const front::ShowEvent& e) { writes(e); };
      const showtest::Result r = Play(folder, options);
      ASSERT_TRUE(r.last_mode_set.seen);
      if (w.valid) {
        EXPECT_EQ(r.code, ExitNoPicture);
        EXPECT_EQ(r.waits, Numbers(1, bad_number));
        continue;
      }
      EXPECT_EQ(r.code, ExitBadWidth);
      EXPECT_EQ(r.waits, Numbers(1, bad_number - 1));
      EXPECT_EQ(writes.count, 0);
      EXPECT_EQ(r.refresh_switches, 2 * (bad_number - 1));  // none for the bad picture
      EXPECT_EQ(r.last_mode_set.mode, 0x12);
      EXPECT_TRUE(r.last_mode_set.refresh_on);
      EXPECT_EQ(r.last_mode_set.open_files, 1);  // left to the end of the program
      const std::vector<uint8_t> previous =
          r.screens.empty() ? std::vector<uint8_t>(640 * 480, 0) : r.screens.back();
      EXPECT_EQ(r.last_mode_set.screen, previous);
    }
  }
}

// Files shorter than the header take the bytes they lack from what the
// previous picture left in ReadBuffer.
TEST(Show, ShortFilesTakeTheirWidthFromWhatTheBufferHolds) {
  const struct {
    const char* what;
    std::vector<std::vector<uint8_t>> files;  // pictures 1, 2, ...
    int code;
    size_t waits;
    uint16_t last_width;  // PictureWidth at the last wait
  } cases[] = {
      {"empty first picture: width 0", {{}}, ExitBadWidth, 0, 0},
      {"1-byte first picture 01: width 256", {{0x01}}, ExitNoPicture, 1, 256},
      {"1-byte first picture 02: width 512", {{0x02}}, ExitNoPicture, 1, 512},
      {"1-byte first picture 03: width 768", {{0x03}}, ExitBadWidth, 0, 0},
      {"empty after data 01 40: width 320", {{0x00, 0x10, 0x01, 0x40}, {}}, ExitNoPicture, 2, 320},
      {"empty after data 0F 0F: width 3855", {{0x00, 0x10, 0x0F, 0x0F}, {}}, ExitBadWidth, 1, 16},
      {"empty after a header-only file", {{0x00, 0x10}, {}}, ExitNoPicture, 2, 16},
      {"02 after data 3F 80: width 640", {{0x00, 0x10, 0x3F, 0x80}, {0x02}}, ExitNoPicture, 2, 640},
      {"02 after data 3F 81: width 641", {{0x00, 0x10, 0x3F, 0x81}, {0x02}}, ExitBadWidth, 1, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    front::ShowFolder folder;
    for (size_t i = 0; i < c.files.size(); ++i) {
      ASSERT_TRUE(folder.Put(static_cast<uint16_t>(i + 1), c.files[i]));
    }
    std::vector<uint16_t> widths;
    showtest::Options options;
    options.on_wait = [&widths](uint16_t) { widths.push_back(PictureWidth); };
    const showtest::Result r = Play(folder, options);
    EXPECT_EQ(r.code, c.code);
    ASSERT_EQ(r.waits.size(), c.waits);
    if (c.waits > 0) {
      EXPECT_EQ(widths.back(), c.last_width);
    }
    // A short picture, once accepted, is blank.
    if (c.waits == c.files.size() && c.files.back().size() < 2) {
      EXPECT_EQ(r.screens.back(), std::vector<uint8_t>(640 * 480, 0));
    }
  }
}

TEST(Show, FailedReadEndsTheShowAtTheNextPicture) {
  front::ShowFolder folder;
  for (uint16_t n = 1; n <= 6; ++n) ASSERT_TRUE(folder.Put(n, Bands(480)));
  showtest::Options options;
  int blanks = 0;
  int reads_of_4 = 0;
  options.on_access = [&](const pc::Access& a) {
    if (a.kind == pc::AccessKind::kVideoBios && a.value == 0x1201) ++blanks;
    // The third block read of picture 4 fails (DOS read fault).
    if (blanks == 4 && a.kind == pc::AccessKind::kOut8 && a.where == pc::kPicMaskPort &&
        (a.value & 0x02) != 0 && ++reads_of_4 == 3) {
      linux_platform::FailNextRead(30);
    }
  };
  std::vector<bool> refresh_at_wait;
  options.on_wait = [&](uint16_t) { refresh_at_wait.push_back(pc::gMachine.RefreshOn()); };
  const showtest::Result r = Play(folder, options);
  EXPECT_EQ(r.code, ExitNoPicture);
  EXPECT_EQ(r.waits, Numbers(1, 4));  // picture 4 is shown and waits as usual
  EXPECT_EQ(refresh_at_wait, std::vector<bool>(4, true));
  // Picture 4 lacks what the failed block held; its first two blocks (rows 0
  // to 203) are there.
  EXPECT_NE(r.screens[3], r.screens[2]);
  EXPECT_TRUE(
      std::equal(r.screens[3].begin(), r.screens[3].begin() + 640 * 204, r.screens[2].begin()));
  // Picture 5 was opened, and is left open when the show ends there.
  EXPECT_EQ(r.last_mode_set.open_files, 1);
  EXPECT_EQ(r.last_mode_set.screen, r.screens[3]);
}

}  // namespace
