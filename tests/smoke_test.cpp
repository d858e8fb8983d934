// End-to-end checks that the show, the model and the runner fit together.
#include <gtest/gtest.h>

#include <vector>

#include "control/show.hpp"
#include "runner.hpp"
#include "scripted.hpp"
#include "show_folder.hpp"

// Runs whole shows with a scripted front end and checks the exit code and the state left in the
// shared pc::gMachine: the video mode after a show without pictures, and the pixels while a
// picture is up.
TEST(Smoke, EmptyFolderEndsWithNoPicture) {
  front::ScriptedFrontEnd fe;
  front::ShowSetup setup;
  setup.program_path = "/nonexistent-folder/werbshow";
  setup.front = &fe;
  EXPECT_EQ(front::RunShow(setup), ExitNoPicture);
  EXPECT_EQ(pc::gMachine.VideoMode(), 3);
}

TEST(Smoke, TwoRowPictureIsShownAndEscEnds) {
  front::ShowFolder folder;
  ASSERT_TRUE(folder.ok());
  // Width 0x0014 = 20, then runs of colour and length less one: 0x1B is 12 pixels of colour 1, and
  // 12 + 4 + 4 fill row 0.
  ASSERT_TRUE(folder.Put(1, {0x00, 0x14, 0x1B, 0x03, 0x43, 0x0F, 0x53}));
  front::ScriptedFrontEnd fe;
  fe.keys = {0x011B};
  std::vector<uint8_t> seen;
  fe.on_wait = [&](uint16_t number) {
    EXPECT_EQ(number, 1);
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < 24; ++x) seen.push_back(pc::gMachine.PixelColour(x, y));
    }
  };
  front::ShowSetup setup;
  setup.program_path = folder.ProgramPath();
  setup.front = &fe;
  EXPECT_EQ(front::RunShow(setup), ExitEscape);
  // Each wait adds 3 * 24 = 72 pixels, so this also proves there was exactly one.
  ASSERT_EQ(seen.size(), 72u);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 24; ++x) {
      uint8_t want = 0;
      if (y == 0 && x < 12) want = 1;
      if (y == 0 && x >= 16 && x < 20) want = 4;
      if (y == 1 && x >= 16 && x < 20) want = 5;
      EXPECT_EQ(seen[y * 24 + x], want) << x << "," << y;
    }
  }
}
