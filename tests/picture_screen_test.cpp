// Pictures through the whole show on the modelled PC: what the screen shows
// at the key wait.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "control/show.hpp"
#include "picture/format.hpp"
#include "show_folder.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Screen = std::vector<uint8_t>;

constexpr int kW = 640;
constexpr int kH = 480;

// Each picture in turn as one show; Space between them, Esc at the last.
front::ShowRecord Show(const std::vector<Bytes>& pictures) {
  front::ShowFolder folder;
  EXPECT_TRUE(folder.ok());
  for (size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_TRUE(folder.Put(static_cast<uint16_t>(i + 1), pictures[i]));
  }
  std::vector<uint16_t> keys(pictures.size(), front::kKeySpace);
  keys.back() = front::kKeyEsc;
  front::ShowRecord record = front::RecordShow(folder, keys);
  EXPECT_EQ(record.exit_code, ExitEscape);
  EXPECT_EQ(record.screens.size(), pictures.size());
  return record;
}

// A screen of colour 0 with stretches (row, x1, x2, colour) painted in.
struct Stretch {
  int row, x1, x2;
  uint8_t colour;
};
Screen Painted(const std::vector<Stretch>& stretches) {
  Screen s(kW * kH, 0);
  for (const Stretch& p : stretches) {
    for (int x = p.x1; x <= p.x2; ++x) s[p.row * kW + x] = p.colour;
  }
  return s;
}

// The first pixel where two screens differ, for the failure message.
std::string FirstDifference(const Screen& got, const Screen& want) {
  for (size_t i = 0; i < want.size(); ++i) {
    if (got[i] != want[i]) {
      return "row " + std::to_string(i / kW) + " column " + std::to_string(i % kW) + ": " +
             std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
    }
  }
  return "none";
}

Bytes Repeat(uint8_t run_byte, int times) {
  return Bytes(static_cast<size_t>(times), run_byte);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(PictureScreen, TwoRowExampleDrawsExactlyItsPixels) {
  const front::ShowRecord r = Show({{0x00, 0x14, 0x1B, 0x03, 0x43, 0x0F, 0x53}});
  ASSERT_EQ(r.screens.size(), 1u);
  const Screen want = Painted({{0, 0, 11, 1}, {0, 16, 19, 4}, {1, 16, 19, 5}});
  EXPECT_EQ(r.screens[0], want) << FirstDifference(r.screens[0], want);
}

TEST(PictureScreen, RunsCrossingRowEnds) {
  struct Case {
    const char* name;
    Bytes file;
    Screen want;
  };
  const Case cases[] = {
      // Stubs right of the picture; carried parts start the next rows.
      {"width 20",
       {0x00, 0x14, 0x1F, 0x2F, 0x3F},
       Painted({{0, 0, 15, 1}, {0, 16, 31, 2}, {1, 0, 11, 2}, {1, 12, 27, 3}, {2, 0, 7, 3}})},
      // The stub reaches column 640, which is column 0 of the next row, under
      // the carried part of the same colour.
      {"width 626",
       Cat({{0x02, 0x72}, Repeat(0x1F, 39), {0x10, 0x2F, 0x3F}, Repeat(0x0F, 37), {0x02}}),
       Painted({{0, 0, 624, 1}, {0, 625, 639, 2}, {1, 0, 14, 2}, {1, 15, 30, 3}})},
      // Exactly the run stream wrapped at 640.
      {"width 640",
       Cat({{0x02, 0x80}, Repeat(0x1F, 39), {0x1E, 0x2F, 0x3F}, Repeat(0x0F, 38), {0x00}}),
       Painted({{0, 0, 638, 1}, {0, 639, 639, 2}, {1, 0, 14, 2}, {1, 15, 30, 3}})},
  };
  for (const Case& c : cases) {
    const front::ShowRecord r = Show({c.file});
    ASSERT_EQ(r.screens.size(), 1u) << c.name;
    EXPECT_EQ(r.screens[0], c.want) << c.name << ": " << FirstDifference(r.screens[0], c.want);
  }
}

TEST(PictureScreen, SeventyThousandRowsLeaveExactlyTheFirst480) {
  Bytes file = {0x00, 0x10};
  for (int row = 0; row < 70000; ++row) file.push_back(MakeRunByte(1 + row % 15, 16));
  std::vector<Stretch> want;
  for (int row = 0; row < kH; ++row) want.push_back({row, 0, 15, uint8_t(1 + row % 15)});
  const front::ShowRecord r = Show({file});
  ASSERT_EQ(r.screens.size(), 1u);
  EXPECT_EQ(r.screens[0], Painted(want)) << FirstDifference(r.screens[0], Painted(want));
}

TEST(PictureScreen, WellFormedPictureLooksTheSameAfterOthers) {
  // A full-width picture with colour 0 at the end of rows and its last run
  // closing the last row exactly.
  std::mt19937 rng(7);
  Bytes picture = {0x02, 0x80};
  for (int row = 0; row < 40; ++row) {
    for (int i = 0; i < 39; ++i) picture.push_back(static_cast<uint8_t>(rng() % 256 | 0x0F));
    picture.push_back(row % 2 == 0 ? 0x0F : 0x7F);
  }
  // Pictures that leave different bytes all over ReadBuffer.
  Bytes noise_a = {0x01, 0x00}, noise_b = {0x00, 0x10};
  for (int i = 0; i < 6000; ++i) noise_a.push_back(static_cast<uint8_t>(rng()));
  for (int i = 0; i < 4096; ++i) noise_b.push_back(static_cast<uint8_t>(0xFF - i % 16));

  const Screen alone = Show({picture}).screens.at(0);
  EXPECT_NE(alone, Screen(kW * kH, 0));
  for (const Bytes& before : {noise_a, noise_b}) {
    const front::ShowRecord r = Show({before, picture});
    ASSERT_EQ(r.screens.size(), 2u);
    EXPECT_EQ(r.screens[1], alone) << FirstDifference(r.screens[1], alone);
  }
}

TEST(PictureScreen, DataEndingInsideARowDependsOnThePictureBefore) {
  // Colour 2 at 0-15 and colour 1 at 16-18: the last stretch shows unless the
  // byte left at position 3 of ReadBuffer has colour 1 as well.
  const Bytes partial = {0x00, 0x14, 0x2F, 0x12};
  const Screen both = Painted({{0, 0, 15, 2}, {0, 16, 18, 1}});
  const Screen cut = Painted({{0, 0, 15, 2}});
  EXPECT_EQ(Show({partial}).screens.at(0), both);
  EXPECT_EQ(Show({{0x00, 0x10, 0x3F, 0x3F, 0x3F}, partial}).screens.at(1), both);
  EXPECT_EQ(Show({{0x00, 0x10, 0x1F, 0x1F, 0x1F}, partial}).screens.at(1), cut);
}

}  // namespace
