// How the show ends: what is in force as each ending begins, the start-up
// text mode put back on every one of them, the user interrupt, and the order
// of one picture's cycle as the machine sees it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "control/show.hpp"
#include "key_names.hpp"
#include "show_harness.hpp"

namespace {

using namespace front::keys;
using showtest::Bands;
using showtest::Numbers;
using showtest::Picture;
using showtest::Play;

struct Start {
  const char* what;
  pc::Settings machine;
  uint8_t end_mode;  // the text mode that the show puts back
  uint8_t end_rows;
};

void PrintTo(const Start& start, std::ostream* os) {
  *os << start.what;
}

class ShowEndings : public ::testing::TestWithParam<Start> {};

// IRQ1 held off before the show starts: only the endings that never touch
// it leave it so.
constexpr uint8_t kStartMask = 0xBA;

TEST_P(ShowEndings, EachEndingLeavesItsStateAndPutsBackTheTextMode) {
  const Start& start = GetParam();
  const struct {
    int code;
    std::vector<std::vector<uint8_t>> pictures;  // pictures 1, 2, ...; all 999 when empty
    std::vector<uint16_t> keys;
    bool display = true;
    size_t waits;
    int open_files;  // as the ending begins
  } endings[] = {
      {ExitDone, {}, {}, true, 999, 0},
      {ExitEscape, {Bands(3), Bands(4)}, {kSpace, kEsc}, true, 2, 0},
      {ExitNoVga, {Bands(3)}, {}, false, 0, 0},
      {ExitNoPicture, {Bands(3), Bands(4)}, {}, true, 2, 0},
      {ExitBadWidth, {Bands(3), Picture(15, {0x1F})}, {}, true, 1, 1},
  };
  for (const auto& e : endings) {
    SCOPED_TRACE(testing::Message() << start.what << ", exit " << e.code);
    front::ShowFolder folder;
    if (e.pictures.empty()) {
      for (uint16_t n = 1; n <= 999; ++n) ASSERT_TRUE(folder.Put(n, Picture(16, {})));
    }
    for (size_t i = 0; i < e.pictures.size(); ++i) {
      ASSERT_TRUE(folder.Put(static_cast<uint16_t>(i + 1), e.pictures[i]));
    }
    showtest::Options options;
    options.machine = start.machine;
    options.machine.pic_mask = kStartMask;
    options.keys = e.keys;
    options.display_available = e.display;
    options.keep_screens = e.waits < 10;
    std::vector<uint8_t> last_screen(640 * 480, 0);
    if (!options.keep_screens) {
      options.on_wait = [&](uint16_t n) {
        if (n == 999) last_screen = pc::ScreenColours(pc::gMachine);
      };
    }
    const showtest::Result r = Play(folder, options);
    EXPECT_EQ(r.code, e.code);
    EXPECT_EQ(r.waits.size(), e.waits);
    if (options.keep_screens && !r.screens.empty()) last_screen = r.screens.back();

    const showtest::ModeSetState& s = r.last_mode_set;
    ASSERT_TRUE(s.seen);
    EXPECT_EQ(s.open_files, e.open_files);
    if (e.code == ExitNoVga) {
      // Mode 12h never set; the refresh and IRQ1 never touched.
      EXPECT_EQ(s.mode, start.end_mode);
      EXPECT_EQ(r.refresh_switches, 0);
      EXPECT_EQ(s.pic_mask, kStartMask);
    } else {
      // The last picture shown (or the black screen of the mode set) is on
      // display, refreshed, with IRQ1 let through and no other bit changed.
      EXPECT_EQ(s.mode, 0x12);
      EXPECT_TRUE(s.refresh_on);
      EXPECT_EQ(s.pic_mask, kStartMask & ~0x02);
      EXPECT_EQ(s.screen, last_screen);
      // The Graphics Controller is out of the drawing phase.
      EXPECT_EQ(s.enable_set_reset, 0);
      EXPECT_EQ(s.bit_mask, 0xFF);
    }
    EXPECT_EQ(r.final_mode, start.end_mode);
    EXPECT_EQ(r.final_rows, start.end_rows);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ShowEndings,
    ::testing::Values(Start{"text mode 3", {0x03, 25, 0xB8}, 0x03, 25},
                      Start{"graphics mode 12h", {0x12, 30, 0xB8}, 0x03, 25},
                      Start{"graphics mode 13h", {0x13, 25, 0xB8}, 0x03, 25},
                      Start{"text mode 3 with 50 rows", {0x03, 50, 0xB8}, 0x03, 50},
                      Start{"monochrome text mode 7", {0x07, 25, 0xB8}, 0x07, 25}),
    [](const testing::TestParamInfo<Start>& info) {
      std::string name;
      for (const char* p = info.param.what; *p != '\0'; ++p) {
        if (isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

TEST(ShowEnding, UserInterruptEndsWith255AtTheNextFileOperation) {
  front::ShowFolder folder;
  for (uint16_t n = 1; n <= 3; ++n) ASSERT_TRUE(folder.Put(n, Bands(20)));
  const struct {
    const char* what;
    bool while_drawing;  // else while picture 1 is shown
    size_t waits;
  } cases[] = {
      // The close after the wait is the next file operation.
      {"while shown", false, 1},
      // The next block read is: the show ends dark, with IRQ1 held off.
      {"while drawing picture 2", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    showtest::Options options;
    int blanks = 0;
    options.on_access = [&](const pc::Access& a) {
      if (c.while_drawing && a.kind == pc::AccessKind::kVideoBios && a.value == 0x1201 &&
          ++blanks == 2) {
        linux_platform::RequestUserInterrupt();
      }
    };
    options.on_wait = [&](uint16_t) {
      if (!c.while_drawing) linux_platform::RequestUserInterrupt();
    };
    const showtest::Result r = Play(folder, options);
    EXPECT_EQ(r.code, ExitInterrupted);
    EXPECT_EQ(r.waits.size(), c.waits);
    EXPECT_EQ(r.open_files_at_end, 1);  // released when the program has ended
    EXPECT_EQ(linux_platform::OpenFileCount(), 0);
    EXPECT_FALSE(linux_platform::UserInterruptRequested());
  }
  // The next show in the same process runs as usual.
  EXPECT_EQ(Play(folder).code, ExitNoPicture);
}

// One letter per event of the show, repeats folded: M mask IRQ1,
// U unmask, B refresh off, P PlotPixel, C clear, D drawn span, F keyboard
// buffer flushed, R RestoreGraphicsController, S refresh on, W key poll, K
// key read, T text mode (Terminate).
struct StepLog {
  std::string steps;
  int open_files_at_first_poll = -1;
  int open_files_at_key_read = -1;
  int writes_seen_with_refresh_on = 0;
  bool masked = false;
  std::vector<uint16_t> reads_while_masked;  // bytes delivered by each
  int reads_while_unmasked = 0;
  void operator()(const front::ShowEvent& e) {
    using K = front::ShowEventKind;
    char step = 0;
    switch (e.kind) {
      case K::kMask:
      case K::kUnmask:
        masked = e.kind == K::kMask;
        step = masked ? 'M' : 'U';
        break;
      case K::kRefreshOff:
        step = 'B';
        break;
      case K::kRefreshOn:
        step = 'S';
        break;
      case K::kModeSet:
        step = 'T';
        break;
      case K::kPixelPlotted:
        step = 'P';
        break;
      case K::kSpanDrawn:
        step = e.value == 0 ? 'C' : 'D';
        break;
      case K::kGraphicsRestored:
        step = 'R';
        break;
      case K::kBufferFlushed:
        step = 'F';
        break;
      case K::kKeyPoll:
        step = 'W';
        if (open_files_at_first_poll < 0)
          open_files_at_first_poll = linux_platform::OpenFileCount();
        break;
      case K::kKeyRead:
        step = 'K';
        if (open_files_at_key_read < 0) open_files_at_key_read = linux_platform::OpenFileCount();
        break;
      case K::kDisplayWritten:
        if (pc::gMachine.RefreshOn()) ++writes_seen_with_refresh_on;
        break;
      case K::kFileRead:
        if (masked) {
          reads_while_masked.push_back(e.value);
        } else {
          ++reads_while_unmasked;
        }
        break;
      default:
        break;
    }
    if (step != 0 && (steps.empty() || steps.back() != step)) steps += step;
  }
};

TEST(ShowEnding, OnePictureCycleInItsOrder) {
  front::ShowFolder folder;
  // 20 pixels wide, two rows, in one block: 12 of colour 1, 4 of 0 and 4 of
  // 4, then 16 of 0 and 4 of 5, so three spans.
  ASSERT_TRUE(folder.Put(1, Picture(20, {0x1B, 0x03, 0x43, 0x0F, 0x53})));
  StepLog log;
  front::ShowEvents events([&log](const front::ShowEvent& e) { log(e); });
  front::ScriptedFrontEnd front;
  std::string refresh_seen;
  front.on_refresh = [&](bool on) {
    refresh_seen += on ? '1' : '0';
    // The refresh goes on only once drawing is over.
    if (on) {
      EXPECT_EQ(pc::gMachine.EnableSetReset(), 0);
      EXPECT_EQ(pc::gMachine.BitMask(), 0xFF);
    }
  };
  bool break_checking_at_wait = true;
  front.on_wait = [&](uint16_t) { break_checking_at_wait = BreakChecking; };
  front::ShowSetup setup;
  setup.program_path = folder.ProgramPath();
  setup.front = &front;
  setup.observer = &events;
  EXPECT_EQ(front::RunShow(setup), ExitNoPicture);
  // Mode 12h set; header read masked; blank, PlotPixel, clear; one masked block read; the
  // spans with a flush at each row end; restore, refresh on, wait, read,
  // flush; then picture 2 is not found.
  EXPECT_EQ(log.steps, "TMUBPCMUDFDFDRSWKFMUT");
  // The header read, then the block read, lie inside their masked stretches.
  EXPECT_EQ(log.reads_while_masked, std::vector<uint16_t>({2, 5}));
  EXPECT_EQ(log.reads_while_unmasked, 0);
  EXPECT_EQ(refresh_seen, "01");
  // Ctrl-Break never ends the show through the console service.
  EXPECT_FALSE(break_checking_at_wait);
  EXPECT_EQ(log.writes_seen_with_refresh_on, 0);
  // The file is open while the picture waits and closed before the key is read.
  EXPECT_EQ(log.open_files_at_first_poll, 1);
  EXPECT_EQ(log.open_files_at_key_read, 0);
}

TEST(ShowEnding, NothingOfTheClearOrTheDrawingIsEverShown) {
  front::ShowFolder folder;
  ASSERT_TRUE(folder.Put(1, Bands(480)));  // five blocks
  ASSERT_TRUE(folder.Put(2, Picture(320, std::vector<uint8_t>(20 * 100, 0x5F))));
  ASSERT_TRUE(folder.Put(3, Bands(7)));
  StepLog log;
  showtest::Options options;
  options.on_event = [&log](const front::ShowEvent& e) { log(e); };
  const showtest::Result r = Play(folder, options);
  EXPECT_EQ(r.code, ExitNoPicture);
  EXPECT_EQ(r.waits, Numbers(1, 3));
  EXPECT_EQ(log.writes_seen_with_refresh_on, 0);
  EXPECT_EQ(r.refresh_switches, 6);
}

}  // namespace
