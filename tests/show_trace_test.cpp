// The trace of a show: one line per event, told from what the show does.
#include "show_trace.hpp"

#include <gtest/gtest.h>

#include <string>

#include "control/show.hpp"
#include "key_names.hpp"
#include "show_harness.hpp"

namespace {

using namespace front::keys;
using showtest::Bands;

// Plays small generated picture folders through the show harness and compares trace text and exit
// code with the expected ones. TraceShow hands each reported access to a ShowTrace, gathers its
// lines, and adds the exit line once the show has returned its code.
struct Traced {
  int code;
  std::string text;
};

Traced TraceShow(const front::ShowFolder& folder, showtest::Options options) {
  std::string text;
  front::ShowTrace trace([&text](const std::string& line) { text += line + "\n"; });
  // The caller's hook is copied out before on_access is replaced, or the wrapper would end up
  // calling itself. The trace sees an access before the hook can act on it.
  auto also = options.on_access;
  options.on_access = [&](const pc::Access& a) {
    trace.Observe(a);
    if (also) also(a);
  };
  options.keep_screens = false;
  const int code = showtest::Play(folder, options).code;
  trace.Exit(code);
  return {code, text};
}

TEST(ShowTrace, TellsAFailedReadAndTheEndItBrings) {
  front::ShowFolder folder;
  ASSERT_TRUE(folder.Put(1, Bands(480)));
  ASSERT_TRUE(folder.Put(2, Bands(3)));
  ASSERT_TRUE(folder.Put(3, Bands(3)));
  showtest::Options options;
  int blanks = 0;
  options.on_access = [&blanks](const pc::Access& a) {
    // Only accesses that match both conditions are counted, and the failure is armed once, at the
    // second: picture 1 reads normally and picture 2's read fails.
    if (a.kind == pc::AccessKind::kVideoBios && a.value == 0x1201 && ++blanks == 2) {
      linux_platform::FailNextRead(30);
    }
  };
  const Traced t = TraceShow(folder, options);
  const std::string at = folder.dir() + "/WERB00";
  EXPECT_EQ(t.code, ExitNoPicture);
  // The failed read does not end picture 2, which draws 0 spans and still takes its key. Status 30
  // stays pending and makes the open of picture 3 count as failed. Sizes are 2 + 40 per band: 480
  // * 40 + 2 = 19202.
  EXPECT_EQ(t.text, "picture 1: opened " + at + "1.PIC (19202 bytes)\n" +
                        "picture 1: width 640\n"
                        "picture 1: 5 blocks read, 19200 bytes\n"
                        "picture 1: 480 spans drawn\n"
                        "picture 1: key space read as 32\n"
                        "picture 2: opened " +
                        at + "2.PIC (122 bytes)\n" +
                        "picture 2: width 640\n"
                        "picture 2: read 1 failed (status 30); the next picture will not be "
                        "opened\n"
                        "picture 2: 1 block read, 0 bytes\n"
                        "picture 2: 0 spans drawn\n"
                        "picture 2: key space read as 32\n"
                        "picture 3: opened " +
                        at + "3.PIC, but a failed file operation (status 30) was still pending\n" +
                        "exit 3 (no picture)\n");
}

TEST(ShowTrace, TellsHowEachKeyIsRead) {
  front::ShowFolder folder;
  for (uint16_t n = 1; n <= 3; ++n) ASSERT_TRUE(folder.Put(n, Bands(1)));
  showtest::Options options;
  // The low byte of 0x1B00 is zero, so it reads as 0 and leaves its high byte, 0x1B = 27, for the
  // next read. Picture 3 gets that 27 instead of the space and ends as on Esc.
  options.keys = {kCtrlBreak, 0x1B00, kSpace};
  const Traced t = TraceShow(folder, options);
  EXPECT_EQ(t.code, ExitEscape);
  const std::string at = folder.dir() + "/WERB00";
  std::string want;
  for (int n = 1; n <= 3; ++n) {
    const std::string p = "picture " + std::to_string(n) + ": ";
    want += p + "opened " + at + std::to_string(n) + ".PIC (42 bytes)\n" + p + "width 640\n" + p +
            "1 block read, 40 bytes\n" + p + "1 span drawn\n";
    want += p + (n == 1   ? "key ctrl-break read as 3\n"
                 : n == 2 ? "key 0x1B00 read as 0, scan code 27 pending\n"
                          : "key space typed; the pending scan code 27 is read in its place: the "
                            "show ends\n");
  }
  EXPECT_EQ(t.text, want + "exit 1 (escape)\n");
}

TEST(ShowTrace, TellsTheEndsThatComeOutsideTheShow) {
  front::ShowFolder folder;
  ASSERT_TRUE(folder.Put(1, Bands(1)));
  showtest::Options options;
  // The interrupt arrives during picture 1's wait, yet the key is still read; the exit line must
  // follow it directly.
  options.on_wait = [](uint16_t) { linux_platform::RequestUserInterrupt(); };
  Traced t = TraceShow(folder, options);
  EXPECT_EQ(t.code, ExitInterrupted);
  EXPECT_NE(t.text.find("picture 1: key space read as 32\nexit 255 (interrupted)\n"),
            std::string::npos)
      << t.text;

  showtest::Options no_display;
  no_display.display_available = false;
  t = TraceShow(folder, no_display);
  EXPECT_EQ(t.text, "exit 2 (no display)\n");
}

}  // namespace
