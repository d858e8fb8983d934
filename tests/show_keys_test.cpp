// Keys and the show: what is dropped while a picture is drawn, what ends a
// wait, and how extended keys, Ctrl-Break and Ctrl-C are read.
#include <gtest/gtest.h>

#include "control/show.hpp"
#include "key_names.hpp"
#include "show_harness.hpp"

namespace {

using namespace front::keys;
using showtest::Bands;
using showtest::Numbers;
using showtest::Play;

// Moments in the drawing of the first picture at which a key is typed.
enum class Moment { kClear, kBlockRead, kRowSpan, kRefreshOn };

// Types `key` once at the chosen moment of picture 1, a 10-row picture:
// during the clear, while its block is read with the keyboard held off,
// while the span of `row` is written, or as the refresh goes on.
struct KeyAt {
  Moment moment;
  int row;
  uint16_t key;
  bool typed = false;
  size_t held_back = 0;  // keys held back right after typing
  bool blank = false;
  bool decoding = false;

  void operator()(const front::ShowEvent& e) {
    if (typed || e.picture != 1) return;
    using K = front::ShowEventKind;
    bool now = false;
    if (e.kind == K::kRefreshOff) blank = true;
    if (e.kind == K::kRefreshOn) {
      now = moment == Moment::kRefreshOn;
    } else if (blank && e.kind == K::kMask) {
      decoding = true;
      now = moment == Moment::kBlockRead;
    } else if (blank && e.kind == K::kDisplayWritten) {
      now = decoding ? moment == Moment::kRowSpan && e.value / 80 == row
                     : moment == Moment::kClear && e.value / 80 == 240;
    }
    if (!now) return;
    typed = true;
    pc::gMachine.TypeKey(key);
    held_back = pc::gMachine.HeldBackKeys();
  }
};

TEST(ShowKeys, KeysTypedWhileDrawingAreDroppedAtRowEnds) {
  const struct {
    const char* what;
    Moment moment;
    int row;
    uint16_t key;
    bool kept;  // still waiting when the wait starts
  } cases[] = {
      {"Esc during the clear", Moment::kClear, 0, kEsc, false},
      {"Esc while the block is read", Moment::kBlockRead, 0, kEsc, false},
      {"Esc while row 0 is drawn", Moment::kRowSpan, 0, kEsc, false},
      {"a while row 5 is drawn", Moment::kRowSpan, 5, 0x1E61, false},
      {"Esc while row 8 is drawn", Moment::kRowSpan, 8, kEsc, false},
      // The last row's span is drawn after the last row end.
      {"Esc while the last row is drawn", Moment::kRowSpan, 9, kEsc, true},
      {"a while the last row is drawn", Moment::kRowSpan, 9, 0x1E61, true},
      {"Esc as the refresh goes on", Moment::kRefreshOn, 0, kEsc, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    front::ShowFolder folder;
    ASSERT_TRUE(folder.Put(1, Bands(10)));
    ASSERT_TRUE(folder.Put(2, Bands(3)));
    KeyAt key_at{c.moment, c.row, c.key};
    showtest::Options options;
    options.keys = {kSpace, kEsc};
    options.on_event = [&key_at](const front::ShowEvent& e) { key_at(e); };
    const showtest::Result r = Play(folder, options);
    ASSERT_TRUE(key_at.typed);
    EXPECT_EQ(key_at.held_back, c.moment == Moment::kBlockRead ? 1u : 0u);
    ASSERT_FALSE(r.key_waiting_at_start.empty());
    EXPECT_EQ(r.key_waiting_at_start[0], c.kept);
    // A kept Esc ends the show at the first wait. Any other key moves on: a
    // kept one is read in place of the scripted Space, which is flushed.
    EXPECT_EQ(r.code, ExitEscape);
    EXPECT_EQ(r.waits, Numbers(1, c.kept && c.key == kEsc ? 1 : 2));
  }
}

TEST(ShowKeys, SeveralKeysWhileShownAdvanceOnePicture) {
  front::ShowFolder folder;
  for (uint16_t n = 1; n <= 3; ++n) ASSERT_TRUE(folder.Put(n, Bands(4)));
  showtest::Options options;
  options.keys = {kSpace, kEsc};
  options.on_wait = [](uint16_t number) {
    if (number != 1) return;
    for (uint16_t key : {uint16_t{0x2D78}, kEsc, kEsc}) pc::gMachine.TypeKey(key);
  };
  const showtest::Result r = Play(folder, options);
  // x is read; both Esc and the Space are flushed; picture 2 waits afresh.
  EXPECT_EQ(r.code, ExitEscape);
  EXPECT_EQ(r.waits, Numbers(1, 2));
  EXPECT_EQ(r.key_waiting_at_start, std::vector<bool>({false, false}));
}

TEST(ShowKeys, EscLeavesTheKeysAfterItInTheBuffer) {
  front::ShowFolder folder;
  ASSERT_TRUE(folder.Put(1, Bands(4)));
  showtest::Options options;
  options.keys = {kEsc};
  options.on_access = [](const pc::Access& a) {
    // A second key comes in right behind the Esc, before it is read.
    if (a.kind == pc::AccessKind::kKeyboardBios) pc::gMachine.TypeKey(0x2D78);
  };
  const showtest::Result r = Play(folder, options);
  EXPECT_EQ(r.code, ExitEscape);
  EXPECT_TRUE(r.last_mode_set.keys_waiting);
}

TEST(ShowKeys, ExtendedKeysCtrlBreakAndCtrlC) {
  const struct {
    const char* what;
    std::vector<uint16_t> keys;
    int code;
    uint16_t last_wait;
    std::vector<uint8_t> pending;  // PendingScanCode at the start of each wait
  } cases[] = {
      // F1 reads as 0 and leaves scan code 59: the next wait ends on the next
      // key, Esc, but 59 is read in its place and the Esc is flushed.
      {"F1, then Esc", {kF1, kEsc, kEsc}, ExitEscape, 3, {0, 59, 0}},
      {"Up, then a", {kUp, 0x1E61, kSpace}, ExitNoPicture, 3, {0, 72, 0}},
      // Alt+] leaves scan code 27, which ends the show at the next picture.
      {"Alt+]", {0x1B00, kSpace}, ExitEscape, 2, {0, 27}},
      {"F1, then Alt+]", {kF1, 0x1B00, kSpace}, ExitNoPicture, 3, {0, 59, 0}},
      {"F12, then Esc", {kF12, kEsc, kSpace}, ExitNoPicture, 3, {0, 0x86, 0}},
      {"Ctrl-Break and Ctrl-C move on", {kCtrlBreak, kCtrlC, kEsc}, ExitEscape, 3, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    front::ShowFolder folder;
    for (uint16_t n = 1; n <= 3; ++n) ASSERT_TRUE(folder.Put(n, Bands(2)));
    std::vector<uint8_t> pending;
    showtest::Options options;
    options.keys = c.keys;
    options.on_wait = [&pending](uint16_t) { pending.push_back(PendingScanCode); };
    const showtest::Result r = Play(folder, options);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.waits, Numbers(1, c.last_wait));
    EXPECT_EQ(pending, c.pending);
    // A pending scan code never ends a wait by itself.
    EXPECT_EQ(r.key_waiting_at_start, std::vector<bool>(r.waits.size(), false));
  }
}

}  // namespace
