// Planar drawing: FillSpan, PlotPixel and RestoreGraphicsController on the
// modelled VGA, watched access by access.
#include "hardware/graphics.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "access_log.hpp"
#include "machine.hpp"
#include "screen.hpp"

namespace {

using pc::Access;
using pc::AccessKind;
using werbtest::AccessLog;
using werbtest::LoggedAccess;

using Memory = std::vector<uint32_t>;

void VideoBios(uint16_t ax, uint16_t bx = 0) {
  uint16_t cx = 0, dx = 0;
  pc::gMachine.VideoBios(ax, bx, cx, dx);
}

Memory Snapshot() {
  return Memory(pc::gMachine.Planes(), pc::gMachine.Planes() + pc::kPlaneBytes);
}

void Randomize(std::mt19937& rng, uint32_t from = 0, uint32_t to = pc::kPlaneBytes) {
  for (uint32_t offset = from; offset < to && offset < pc::kPlaneBytes; ++offset) {
    pc::gMachine.SetPlaneWord(offset, static_cast<uint32_t>(rng()));
  }
}

// What a pixel of colour c at linear position (x, y) does to display memory,
// worked out plane by plane from the pixel layout alone.
void PaintPixel(Memory& memory, uint32_t x, uint32_t y, uint8_t colour) {
  const uint32_t offset = 80 * y + x / 8;
  if (offset >= memory.size()) return;
  const unsigned bit = 7 - x % 8;
  for (unsigned plane = 0; plane < 4; ++plane) {
    const uint32_t mask = 1u << (8 * plane + bit);
    memory[offset] = (colour >> plane) & 1 ? memory[offset] | mask : memory[offset] & ~mask;
  }
}

void PaintSpan(Memory& memory, uint32_t x1, uint32_t x2, uint32_t row, uint8_t colour) {
  for (uint32_t x = x1; x <= x2; ++x) PaintPixel(memory, x, row, colour);
}

// Empty when display memory is as expected, else where it first differs.
std::string FirstDifference(const Memory& want) {
  for (uint32_t offset = 0; offset < pc::kPlaneBytes; ++offset) {
    if (pc::gMachine.PlaneWord(offset) != want[offset]) {
      char text[96];
      snprintf(text, sizeof text, "offset %u: planes %08X, want %08X", offset,
               pc::gMachine.PlaneWord(offset), want[offset]);
      return text;
    }
  }
  return {};
}

// Memory values play no part in a literal comparison: the byte written in a
// read-modify-write is any value.
std::vector<Access> WithoutMemoryValues(std::vector<Access> accesses) {
  for (Access& a : accesses) {
    if (a.kind == AccessKind::kRead8 || a.kind == AccessKind::kWrite8) a.value = 0;
  }
  return accesses;
}

Access Gc16(uint16_t value) {
  return {AccessKind::kOut16, 0x3CE, 0, value};
}
Access Out8(uint16_t port, uint8_t value) {
  return {AccessKind::kOut8, port, 0, value};
}
Access Rd(uint16_t offset) {
  return {AccessKind::kRead8, 0xA000, offset, 0};
}
Access Wr(uint16_t offset) {
  return {AccessKind::kWrite8, 0xA000, offset, 0};
}

class Graphics : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::gMachine.Reset(pc::Settings{});
    VideoBios(0x0012);
    PlotPixel(0, 0, 0);  // Enable Set/Reset 0Fh, as before every picture
  }
  void TearDown() override { pc::gMachine.Reset(pc::Settings{}); }
};

// --- FillSpan ---

struct SpanExample {
  uint16_t x1, x2;
  bool one_byte;  // x1 and x2 in one byte that x2 does not end
  uint16_t first_byte, last_byte;
  uint8_t first_mask;
  uint16_t whole_bytes;
  uint8_t last_mask;  // 0: no last byte
};

// Byte numbers are counted from the start of the row.
const SpanExample kSpanExamples[] = {
    {0, 0, true, 0, 0, 0x80, 0, 0},           {7, 7, true, 0, 0, 0x01, 0, 0},
    {3, 5, true, 0, 0, 0x1C, 0, 0},           {0, 7, false, 0, 0, 0xFF, 0, 0},
    {3, 7, false, 0, 0, 0x1F, 0, 0},          {3, 8, false, 0, 1, 0x1F, 0, 0x80},
    {0, 15, false, 0, 1, 0xFF, 1, 0},         {3, 20, false, 0, 2, 0x1F, 1, 0xF8},
    {5, 28, false, 0, 3, 0x07, 2, 0xF8},      {0, 639, false, 0, 79, 0xFF, 79, 0},
    {630, 654, false, 78, 81, 0x03, 2, 0xFE},
};

TEST_F(Graphics, FillSpanExamplesWriteTheirBytesUnderTheirMasks) {
  constexpr uint16_t kRow = 7;
  constexpr uint8_t kColour = 0x0B;
  for (const SpanExample& ex : kSpanExamples) {
    SCOPED_TRACE(testing::Message() << "FillSpan(" << ex.x1 << ", " << ex.x2 << ")");
    AccessLog log;
    FillSpan(ex.x1, ex.x2, kRow, kColour);

    // Only Graphics Controller writes and display memory accesses.
    int set_reset_writes = 0, bit_mask_writes = 0;
    for (const LoggedAccess& e : log.entries) {
      const Access& a = e.access;
      if (a.kind == AccessKind::kOut16) {
        ASSERT_EQ(a.where, 0x3CE);
        if ((a.value & 0xFF) == 0x00) {
          ++set_reset_writes;
          EXPECT_EQ(a.value >> 8, kColour);
        } else {
          ASSERT_EQ(a.value & 0xFF, 0x08);
          ++bit_mask_writes;
        }
      } else {
        ASSERT_TRUE(a.kind == AccessKind::kRead8 || a.kind == AccessKind::kWrite8);
        ASSERT_EQ(a.where, 0xA000);
      }
    }
    EXPECT_EQ(set_reset_writes, 1);
    EXPECT_EQ(bit_mask_writes, ex.one_byte || ex.last_mask == 0 ? 2 : 3);

    // Every byte of the span once, in ascending order.
    const auto writes = log.VideoMemory(AccessKind::kWrite8);
    const uint16_t row_start = kRow * 80;
    ASSERT_EQ(writes.size(), ex.last_byte - ex.first_byte + 1u);
    for (size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].access.offset, row_start + ex.first_byte + i);
      EXPECT_EQ(writes[i].enable_set_reset, 0x0F);
      EXPECT_EQ(writes[i].set_reset, kColour);
    }
    EXPECT_EQ(writes.front().bit_mask, ex.first_mask);
    const size_t whole_end = ex.last_mask != 0 ? writes.size() - 1 : writes.size();
    for (size_t i = 1; i < whole_end; ++i) EXPECT_EQ(writes[i].bit_mask, 0xFF) << "byte " << i;
    EXPECT_EQ(whole_end - 1, ex.one_byte ? 0u : ex.whole_bytes);
    if (ex.last_mask != 0) {
      EXPECT_EQ(writes.back().bit_mask, ex.last_mask);
    }

    // The edge bytes only are read, each right before its write.
    const auto reads = log.VideoMemory(AccessKind::kRead8);
    ASSERT_EQ(reads.size(), ex.last_mask != 0 ? 2u : 1u);
    for (size_t i = 0; i + 1 < log.entries.size(); ++i) {
      const Access& a = log.entries[i].access;
      if (a.kind != AccessKind::kRead8) continue;
      EXPECT_EQ(log.entries[i + 1].access.kind, AccessKind::kWrite8);
      EXPECT_EQ(log.entries[i + 1].access.offset, a.offset);
    }
    EXPECT_EQ(reads.front().access.offset, row_start + ex.first_byte);
    if (ex.last_mask != 0) {
      EXPECT_EQ(reads.back().access.offset, row_start + ex.last_byte);
    }
  }
}

TEST_F(Graphics, FillSpanProgramsAndAccessesInItsOrder) {
  const struct {
    uint16_t x1, x2;
    std::vector<Access> want;
  } cases[] = {
      {3, 5, {Gc16(0x0500), Gc16(0x1F08), Gc16(0x1C08), Rd(560), Wr(560)}},
      // n = 1: the Bit Mask goes to FFh although no whole byte follows.
      {0, 7, {Gc16(0x0500), Gc16(0xFF08), Rd(560), Wr(560), Gc16(0xFF08)}},
      {3,
       20,
       {Gc16(0x0500), Gc16(0x1F08), Rd(560), Wr(560), Gc16(0xFF08), Wr(561), Gc16(0xF808), Rd(562),
        Wr(562)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "FillSpan(" << c.x1 << ", " << c.x2 << ", 7, 5)");
    AccessLog log;
    FillSpan(c.x1, c.x2, 7, 5);
    EXPECT_EQ(WithoutMemoryValues(log.Accesses()), c.want);
  }
}

TEST_F(Graphics, FillSpanColoursExactlyItsPixelsOnRandomMemory) {
  std::mt19937 rng(12345);
  Randomize(rng);
  // Bases in the middle of a row and near its end, so that long spans go on
  // into the next row.
  for (const uint16_t base : {40, 616}) {
    for (uint16_t m = 0; m < 8; ++m) {
      for (uint16_t length = 1; length <= 40; ++length) {
        const uint16_t x1 = static_cast<uint16_t>(base + m);
        const uint16_t x2 = static_cast<uint16_t>(x1 + length - 1);
        const uint16_t row = static_cast<uint16_t>(1 + rng() % 470);
        const uint8_t colour = static_cast<uint8_t>(rng() % 16);
        Randomize(rng, (row - 1) * 80u, (row + 2) * 80u);
        Memory want = Snapshot();
        PaintSpan(want, x1, x2, row, colour);
        FillSpan(x1, x2, row, colour);
        const std::string diff = FirstDifference(want);
        ASSERT_EQ(diff, "") << "FillSpan(" << x1 << ", " << x2 << ", " << row << ", " << int{colour}
                            << ")";
      }
    }
  }
}

TEST_F(Graphics, SpanPastColumn639GoesOnInTheNextRow) {
  std::mt19937 rng(7);
  Randomize(rng);
  const Memory before = Snapshot();
  FillSpan(630, 654, 3, 7);
  for (uint32_t x = 630; x < 640; ++x) EXPECT_EQ(pc::gMachine.PixelColour(x, 3), 7) << x;
  for (uint32_t x = 0; x < 15; ++x) EXPECT_EQ(pc::gMachine.PixelColour(x, 4), 7) << x;
  Memory want = before;
  PaintSpan(want, 630, 639, 3, 7);
  PaintSpan(want, 0, 14, 4, 7);
  EXPECT_EQ(FirstDifference(want), "");
}

// Everything of the machine that a span can change: the planes, then the
// latch, the index and the sixteen Graphics Controller registers.
std::vector<uint32_t> MachineState() {
  std::vector<uint32_t> state = Snapshot();
  state.push_back(pc::gMachine.Latch());
  state.push_back(pc::gMachine.GcIndex());
  for (uint8_t i = 0; i < 16; ++i) state.push_back(pc::gMachine.GcRegister(i));
  return state;
}

// A span drawn with nothing attending to the accesses, with a keyboard tail
// read just before and with an observer leaves the machine the same. The
// spans follow one another, so that each begins on the registers and latch
// that the one before left, also past the end of display memory.
TEST_F(Graphics, FillSpanLeavesTheSameMachineWhetherAttendedOrNot) {
  const struct {
    uint16_t x1, x2, row;
    uint8_t colour;
  } spans[] = {
      {3, 5, 7, 5},     {0, 7, 9, 12},     {3, 20, 100, 9},      {7, 8, 479, 1},
      {630, 654, 2, 0}, {0, 639, 818, 15}, {120, 200, 819, 6},   {1, 1, 65535, 3},
      {6, 9, 400, 10},  {8, 15, 401, 0},   {0, 0xFFFF, 300, 14}, {13, 13, 0, 7},
  };
  enum class Way { kUnattended, kAfterTailRead, kObserved };
  std::vector<std::vector<uint32_t>> after[3];
  for (const Way way : {Way::kUnattended, Way::kAfterTailRead, Way::kObserved}) {
    pc::gMachine.Reset(pc::Settings{});
    VideoBios(0x0012);
    PlotPixel(0, 0, 0);
    std::mt19937 rng(21);
    Randomize(rng);
    for (const auto& s : spans) {
      if (way == Way::kAfterTailRead) {
        pc::gMachine.Read16(pc::kBiosDataSegment, pc::kBdaKeyboardTail);
      }
      if (way == Way::kObserved) {
        AccessLog log;
        FillSpan(s.x1, s.x2, s.row, s.colour);
        EXPECT_FALSE(log.entries.empty());
      } else {
        FillSpan(s.x1, s.x2, s.row, s.colour);
      }
      EXPECT_FALSE(pc::gMachine.Attending()) << "after FillSpan(" << s.x1 << ", " << s.x2 << ")";
      after[static_cast<int>(way)].push_back(MachineState());
    }
  }
  for (size_t i = 0; i < std::size(spans); ++i) {
    SCOPED_TRACE(testing::Message() << "span " << i);
    EXPECT_TRUE(after[0][i] == after[1][i]);
    EXPECT_TRUE(after[0][i] == after[2][i]);
  }
  // The spans did change the machine, differently from one another.
  EXPECT_FALSE(after[0][0] == after[0][1]);
  EXPECT_FALSE(after[0][2] == after[0][3]);
}

TEST_F(Graphics, ScreenClearZeroesTheVisibleOffsetsOnly) {
  std::mt19937 rng(99);
  Randomize(rng);
  const Memory before = Snapshot();
  PlotPixel(0, 0, 0);
  for (uint16_t row = 0; row < 480; ++row) FillSpan(0, 639, row, 0);
  Memory want = before;
  for (uint32_t offset = 0; offset < 38400; ++offset) want[offset] = 0;
  EXPECT_EQ(FirstDifference(want), "");
}

TEST_F(Graphics, RowsFrom480OnChangeNothingOnTheScreen) {
  const std::vector<uint8_t> blank(640 * 480, 0);
  for (const uint16_t row : {480, 600, 818}) {
    SCOPED_TRACE(row);
    pc::gMachine.Reset(pc::Settings{});
    VideoBios(0x0012);
    PlotPixel(0, 0, 0);
    FillSpan(0, 639, row, 15);
    FillSpan(630, 654, row, 9);  // on 818 this reaches into row 819
    EXPECT_EQ(pc::ScreenColours(pc::gMachine), blank);
    Memory want(pc::kPlaneBytes, 0);
    PaintSpan(want, 0, 639, row, 15);
    PaintSpan(want, 630, 654, row, 9);
    EXPECT_EQ(FirstDifference(want), "");
  }
}

TEST_F(Graphics, BytesPastTheEndOfDisplayMemoryAreNeitherReadNorWritten) {
  const struct {
    uint16_t row, x1, x2;
    uint32_t first, last;  // offsets touched; first > last: none
  } cases[] = {
      {818, 630, 654, 65518, 65521},  // all of it exists
      {819, 0, 639, 65520, 65535},    // cut after column 127
      {819, 120, 200, 65535, 65535},  // only its first byte exists
      {819, 128, 639, 1, 0},         {820, 0, 639, 1, 0},
      {65535, 3, 5, 1, 0},           {65535, 0, 654, 1, 0},
  };
  std::mt19937 rng(4);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "FillSpan(" << c.x1 << ", " << c.x2 << ", " << c.row << ")");
    Randomize(rng);
    Memory want = Snapshot();
    PaintSpan(want, c.x1, c.x2, c.row, 12);
    AccessLog log;
    FillSpan(c.x1, c.x2, c.row, 12);
    EXPECT_EQ(FirstDifference(want), "");
    std::vector<uint32_t> touched;
    for (const LoggedAccess& e : log.entries) {
      if (e.access.where == 0xA000) touched.push_back(e.access.offset);
    }
    if (c.first > c.last) {
      EXPECT_TRUE(touched.empty());
    } else {
      ASSERT_FALSE(touched.empty());
      EXPECT_EQ(touched.front(), c.first);
      EXPECT_EQ(touched.back(), c.last);
      for (const uint32_t offset : touched) EXPECT_GE(offset, c.first);
    }
    // The registers are programmed as for any span of these columns.
    std::vector<Access> ports;
    for (const LoggedAccess& e : log.entries) {
      if (e.access.kind == AccessKind::kOut16) ports.push_back(e.access);
    }
    AccessLog on_screen;
    FillSpan(c.x1, c.x2, 0, 12);
    std::vector<Access> want_ports;
    for (const LoggedAccess& e : on_screen.entries) {
      if (e.access.kind == AccessKind::kOut16) want_ports.push_back(e.access);
    }
    EXPECT_EQ(ports, want_ports);
  }
}

// --- PlotPixel ---

TEST_F(Graphics, PlotPixelProgramsWithSixByteWrites) {
  AccessLog log;
  PlotPixel(13, 2, 9);
  const std::vector<Access> want = {
      {AccessKind::kRead16, 0x0040, 0x004A, 80},
      Out8(0x3CE, 0x00),
      Out8(0x3CF, 9),
      Out8(0x3CE, 0x01),
      Out8(0x3CF, 0x0F),
      Out8(0x3CE, 0x08),
      Out8(0x3CF, 0x04),
      Rd(161),
      Wr(161),
  };
  EXPECT_EQ(WithoutMemoryValues(log.Accesses()), want);
}

TEST_F(Graphics, PlotPixelFindsItsRowWithTheColumnWord) {
  const struct {
    uint16_t columns, x, y;
    uint16_t offset;
  } cases[] = {
      {80, 639, 479, 38399},   {100, 9, 3, 301},
      {0x1234, 0, 0, 0},  // row 0: the column word does not enter
      {0, 5, 300, 0},          {80, 7, 819, 65520},
      {80, 0, 820, 64},         // 65,600 wraps at 65,536
      {0xFFFF, 8, 2, 65535},    // 2 x 65,535 + 1 wraps too
      {0xFFFF, 16, 0xFFFF, 3},  // 65,535 x 65,535 + 2 as well
  };
  std::mt19937 rng(21);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "columns " << c.columns << ", (" << c.x << ", " << c.y << ")");
    Randomize(rng);
    pc::gMachine.SetBda16(0x4A, c.columns);
    Memory want = Snapshot();
    PaintPixel(want, (c.x % 8) + 8u * (c.offset % 80), c.offset / 80, 6);
    AccessLog log;
    PlotPixel(c.x, c.y, 6);
    const auto writes = log.VideoMemory(AccessKind::kWrite8);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].access.offset, c.offset);
    EXPECT_EQ(FirstDifference(want), "");
  }
}

// --- The Graphics Controller between operations ---

TEST_F(Graphics, EachOperationLeavesTheGraphicsControllerAsDocumented) {
  pc::gMachine.Reset(pc::Settings{});
  VideoBios(0x0012);
  auto& m = pc::gMachine;
  EXPECT_EQ(m.SetReset(), 0);
  EXPECT_EQ(m.EnableSetReset(), 0);
  EXPECT_EQ(m.BitMask(), 0xFF);

  std::mt19937 rng(3);
  Randomize(rng);
  const struct {
    const char* what;
    void (*run)();
    uint8_t set_reset, enable_set_reset, bit_mask, index;
  } steps[] = {
      {"PlotPixel(13, 2, 9)", [] { PlotPixel(13, 2, 9); }, 9, 0x0F, 0x04, 8},
      {"FillSpan(3, 20, 5, 6)", [] { FillSpan(3, 20, 5, 6); }, 6, 0x0F, 0xF8, 8},
      {"FillSpan(0, 15, 6, 2)", [] { FillSpan(0, 15, 6, 2); }, 2, 0x0F, 0xFF, 8},
      {"FillSpan(3, 5, 7, 4)", [] { FillSpan(3, 5, 7, 4); }, 4, 0x0F, 0x1C, 8},
      {"RestoreGraphicsController()", [] { RestoreGraphicsController(); }, 4, 0, 0xFF, 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.run();
    EXPECT_EQ(m.SetReset(), s.set_reset);
    EXPECT_EQ(m.EnableSetReset(), s.enable_set_reset);
    EXPECT_EQ(m.BitMask(), s.bit_mask);
    EXPECT_EQ(m.GcIndex(), s.index);
  }
  EXPECT_EQ(m.PixelColour(13, 2), 9);

  // Plain processor writes again: the byte goes into every plane, whatever
  // the latches hold.
  m.SetPlaneWord(5000, 0x12345678);
  m.Read8(0xA000, 5000);
  for (const uint8_t d : {0xA5, 0x00, 0xFF, 0x3C}) {
    m.Write8(0xA000, 1000, d);
    EXPECT_EQ(m.PlaneWord(1000), d * 0x01010101u) << int{d};
  }
}

TEST_F(Graphics, RestoreGraphicsControllerWritesTheDataPortFirst) {
  FillSpan(3, 20, 5, 6);
  AccessLog log;
  RestoreGraphicsController();
  const std::vector<Access> want = {Out8(0x3CF, 0xFF), Out8(0x3CE, 0x01), Out8(0x3CF, 0x00)};
  EXPECT_EQ(log.Accesses(), want);
}

}  // namespace
