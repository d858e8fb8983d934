// The hardware controls: refresh switch, keyboard interrupt mask and the BIOS
// keyboard buffer, each watched access by access on the modelled PC.
#include "hardware/controls.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "access_log.hpp"
#include "machine.hpp"
#include "platform/platform.hpp"

namespace {

using pc::Access;
using pc::AccessKind;
using werbtest::AccessLog;

pc::Machine& M() {
  return pc::gMachine;
}

Access In21(uint8_t value) {
  // Interrupt mask register at port 21h. The unused offset field is 0 here and in Out21, as
  // operator== compares all four fields.
  return {AccessKind::kIn8, 0x21, 0, value};
}
Access Out21(uint8_t value) {
  return {AccessKind::kOut8, 0x21, 0, value};
}
// Segment 40h is the BIOS data area; its word at 1Ah is the keyboard buffer's head and the one at
// 1Ch its tail.
Access ReadWord(uint16_t offset, uint16_t value) {
  return {AccessKind::kRead16, 0x40, offset, value};
}

void StartWithMask(uint8_t mask) {
  pc::Settings s;
  s.pic_mask = mask;
  M().Reset(s);
}

// Head and tail as given; every slot of the buffer holds a key word of its own.
void SetBuffer(uint16_t head, uint16_t tail) {
  // Sixteen word slots, 1Eh to 3Ch. Slot 30h gets 1E30h, so a word that was moved or cleared shows
  // up in the flush test.
  for (uint16_t slot = 0x1E; slot < 0x3E; slot += 2) M().SetBda16(slot, 0x1E00 + slot);
  M().SetBda16(0x1A, head);
  M().SetBda16(0x1C, tail);
}

class Controls : public ::testing::Test {
 protected:
  // The machine is one global shared by the tests, so a mask or a dark screen left by one must not
  // reach the next.
  void TearDown() override { M().Reset(pc::Settings{}); }
};

// Masking sets bit 1 and unmasking clears it, with the other bits kept: B8h becomes BAh, then B8h
// again. Unmasking does not restore the starting value, which is why FFh ends as FDh.
TEST_F(Controls, MaskChangesBitOneOnly) {
  const struct {
    uint8_t start, masked, unmasked;
  } cases[] = {
      {0xB8, 0xBA, 0xB8},
      {0x00, 0x02, 0x00},
      {0xFF, 0xFF, 0xFD},  // held off before the show started: let through all the same
      {0xFD, 0xFF, 0xFD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask register " << std::hex << int{c.start});
    StartWithMask(c.start);
    AccessLog log;
    MaskKeyboardIrq();
    EXPECT_EQ(M().PicMask(), c.masked);
    UnmaskKeyboardIrq();
    EXPECT_EQ(M().PicMask(), c.unmasked);
    // Each call reads the port before writing it, so a change made by others to the other bits
    // survives. The PicMask checks in between add no entries.
    const std::vector<Access> want = {In21(c.start), Out21(c.masked), In21(c.masked),
                                      Out21(c.unmasked)};
    EXPECT_EQ(log.Accesses(), want);
  }
}

// The mask is a single bit, so one unmask undoes two masks and the next key reaches the buffer.
TEST_F(Controls, UnmaskKeepsNoCount) {
  StartWithMask(0xB8);
  MaskKeyboardIrq();
  MaskKeyboardIrq();
  EXPECT_EQ(M().PicMask(), 0xBA);
  UnmaskKeyboardIrq();
  EXPECT_EQ(M().PicMask(), 0xB8);
  M().TypeKey(0x3920);
  EXPECT_FALSE(M().KeyboardBufferEmpty());
}

TEST_F(Controls, KeysTypedWhileMaskedComeInOrderOnUnmask) {
  StartWithMask(0xB8);
  MaskKeyboardIrq();
  M().TypeKey(0x1E61);
  M().TypeKey(0x011B);
  M().TypeKey(0x3B00);
  EXPECT_FALSE(KeyWaiting());
  UnmaskKeyboardIrq();
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(M().Bda16(0x1E), 0x1E61);
  EXPECT_EQ(M().Bda16(0x20), 0x011B);
  EXPECT_EQ(M().Bda16(0x22), 0x3B00);
  // The buffer starts empty at 1Eh; three words of two bytes move the tail to 1Eh + 6 = 24h, where
  // the next key goes.
  EXPECT_EQ(M().Bda16(0x1C), 0x24);
  M().TypeKey(0x1C0D);  // and new ones as they come
  EXPECT_EQ(M().Bda16(0x24), 0x1C0D);
}

TEST_F(Controls, FlushMovesTheTailToTheHead) {
  const struct {
    uint16_t head, tail;
  } cases[] = {{0x30, 0x36}, {0x1E, 0x1E}, {0x3C, 0x20}, {0x2A, 0x2A}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "head " << c.head << " tail " << c.tail);
    M().Reset(pc::Settings{});
    SetBuffer(c.head, c.tail);
    AccessLog log;
    FlushKeyboardBuffer();
    EXPECT_EQ(M().Bda16(0x1A), c.head);
    EXPECT_EQ(M().Bda16(0x1C), c.head);
    for (uint16_t slot = 0x1E; slot < 0x3E; slot += 2) {
      EXPECT_EQ(M().Bda16(slot), 0x1E00 + slot);  // the contents stay
    }
    // Only the tail is written. With head 30h and tail 36h, three waiting keys are dropped by
    // setting the tail to 30h.
    const std::vector<Access> want = {ReadWord(0x1A, c.head),
                                      {AccessKind::kWrite16, 0x40, 0x1C, c.head}};
    EXPECT_EQ(log.Accesses(), want);
  }
}

// The test is for inequality, not order, because the buffer wraps: head 3Ch with tail 1Eh is one
// key in the last slot.
TEST_F(Controls, KeyWaitingComparesTailAndHead) {
  const struct {
    uint16_t head, tail;
    bool waiting;
  } cases[] = {
      {0x1E, 0x1E, false}, {0x30, 0x30, false}, {0x1E, 0x20, true},
      {0x30, 0x36, true},  {0x36, 0x30, true},  {0x3C, 0x1E, true},  // tail below the head
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "head " << c.head << " tail " << c.tail);
    M().Reset(pc::Settings{});
    SetBuffer(c.head, c.tail);
    AccessLog log;
    EXPECT_EQ(KeyWaiting(), c.waiting);
    const std::vector<Access> want = {ReadWord(0x1C, c.tail), ReadWord(0x1A, c.head)};
    EXPECT_EQ(log.Accesses(), want);
    EXPECT_EQ(M().Bda16(0x1A), c.head);
    EXPECT_EQ(M().Bda16(0x1C), c.tail);
  }
}

TEST_F(Controls, ScreenBlankTakesAnyNonZeroFlag) {
  const struct {
    // 0100h has a zero low byte, so it catches a flag cut down to eight bits.
    uint16_t blank;
    uint16_t ax;
  } cases[] = {{1, 0x1201}, {0x0100, 0x1201}, {0xFFFF, 0x1201}, {0, 0x1200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blank);
    M().Reset(pc::Settings{});
    AccessLog log;
    SetScreenBlank(c.blank);
    // Video BIOS function 12h with 36h in BL: AL 1 turns refresh off, AL 0 turns it on.
    const std::vector<Access> want = {{AccessKind::kVideoBios, 0x10, 0x0036, c.ax}};
    EXPECT_EQ(log.Accesses(), want);
    EXPECT_EQ(M().RefreshOn(), c.ax == 0x1200);
  }
}

TEST_F(Controls, BlankTwiceStaysDarkAndOneUnblankShows) {
  M().Reset(pc::Settings{});
  SetScreenBlank(1);
  SetScreenBlank(1);
  EXPECT_FALSE(M().RefreshOn());
  SetScreenBlank(0);
  EXPECT_TRUE(M().RefreshOn());
}

TEST_F(Controls, HeldBackScanCodeIsNotAKeyWaiting) {
  M().Reset(pc::Settings{});
  // A scan code still held here would be returned by the first ReadConsoleKey in place of the
  // typed key.
  PendingScanCode = 0;
  M().TypeKey(0x3B00);  // F1
  ASSERT_TRUE(KeyWaiting());
  // A key word with a zero low byte comes back in two reads: first 0, then its high byte, 3Bh =
  // 59. In between, the buffer is already empty, so KeyWaiting is false.
  EXPECT_EQ(ReadConsoleKey(), 0);
  EXPECT_FALSE(KeyWaiting());
  FlushKeyboardBuffer();
  EXPECT_EQ(PendingScanCode, 59);  // the flush leaves it alone
  AccessLog log;
  EXPECT_EQ(ReadConsoleKey(), 59);
  EXPECT_TRUE(log.entries.empty());  // returned at once, no BIOS call
  EXPECT_EQ(PendingScanCode, 0);
}

}  // namespace
