// The modelled PC on its own: Graphics Controller ports, latches and the
// write rule, the video and keyboard BIOS, the keyboard path through IRQ1,
// and the visible screen with its palette and PNG.
#include "machine.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "access_log.hpp"
#include "png_writer.hpp"
#include "screen.hpp"

namespace {

pc::Machine& M() {
  return pc::gMachine;
}

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

Regs Video(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.dx = dx;
  M().VideoBios(r.ax, r.bx, r.cx, r.dx);
  return r;
}

uint16_t ReadKey() {
  Regs r;
  M().KeyboardBios(r.ax, r.bx, r.cx, r.dx);
  return r.ax;
}

// Records what the machine tells its front end, and types keys on request.
class RecordingFront : public pc::FrontEnd {
 public:
  bool display = true;
  std::vector<uint8_t> modes;
  std::vector<bool> refreshes;
  std::vector<bool> polls;
  std::vector<uint16_t> to_type;
  int awaited = 0;
  int tail_writes = 0;

  bool DisplayAvailable() override { return display; }
  void VideoModeSet(uint8_t mode) override { modes.push_back(mode); }
  void RefreshSet(bool on) override { refreshes.push_back(on); }
  void KeyPolled(bool waiting) override { polls.push_back(waiting); }
  void KeyboardTailWritten() override { ++tail_writes; }
  void AwaitKeystroke() override {
    ++awaited;
    M().TypeKey(to_type.at(static_cast<size_t>(awaited - 1)));
  }
};

class Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    M().Reset(pc::Settings{});
    M().SetFrontEnd(&front);
  }
  void TearDown() override {
    M().SetFrontEnd(nullptr);
    M().Reset(pc::Settings{});
  }
  RecordingFront front;
};

// --- Graphics Controller ports, latches, write rule ---

TEST_F(Machine, GraphicsControllerPortsTakeByteAndWordWrites) {
  M().Out8(0x3CE, 0x08);
  M().Out8(0x3CF, 0x3C);
  EXPECT_EQ(M().GcIndex(), 0x08);
  EXPECT_EQ(M().BitMask(), 0x3C);

  // Word to 3CEh: index from the low byte, the register so selected from the
  // high byte.
  M().Out16(0x3CE, 0x0F01);
  EXPECT_EQ(M().GcIndex(), 0x01);
  EXPECT_EQ(M().EnableSetReset(), 0x0F);
  EXPECT_EQ(M().BitMask(), 0x3C);

  // The index stays until written again.
  M().Out8(0x3CF, 0x03);
  EXPECT_EQ(M().EnableSetReset(), 0x03);
  EXPECT_EQ(M().In8(0x3CF), 0x03);

  // Word to 3CFh: the low byte to the selected register, the high byte to
  // the port after it, which is not the Graphics Controller.
  M().Out16(0x3CF, 0x0807);
  EXPECT_EQ(M().GcIndex(), 0x01);
  EXPECT_EQ(M().EnableSetReset(), 0x07);
  EXPECT_EQ(M().BitMask(), 0x3C);
}

TEST_F(Machine, WordPortWriteIsLoggedAsOneAccess) {
  werbtest::AccessLog log;
  M().Out16(0x3CF, 0x0807);
  M().Out16(0x3CE, 0xFF08);
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0].access, (pc::Access{pc::AccessKind::kOut16, 0x3CF, 0, 0x0807}));
  EXPECT_EQ(log.entries[1].access, (pc::Access{pc::AccessKind::kOut16, 0x3CE, 0, 0xFF08}));
}

TEST_F(Machine, ReadLoadsAllFourLatches) {
  M().SetPlaneWord(300, 0x11223344);
  EXPECT_EQ(M().Read8(0xA000, 300), 0x44);  // read map 0: plane 0
  EXPECT_EQ(M().Latch(), 0x11223344u);
  M().Out16(0x3CE, 0x0204);  // read map select: plane 2
  EXPECT_EQ(M().Read8(0xA000, 300), 0x22);

  // Bit Mask 0: a write stores the latches, all four planes of them.
  M().Out16(0x3CE, 0x0008);
  M().Write8(0xA000, 9000, 0xFF);
  EXPECT_EQ(M().PlaneWord(9000), 0x11223344u);

  // A word read is two byte reads: the latches keep the second byte.
  M().SetPlaneWord(301, 0x55667788);
  M().Read16(0xA000, 300);
  EXPECT_EQ(M().Latch(), 0x55667788u);
}

// A word access to memory does what two byte accesses do, the low byte at
// the offset first, and is logged as the one access it is.
TEST_F(Machine, WordAccessesAreTwoByteAccessesLoggedAsOne) {
  struct Case {
    const char* name;
    uint16_t segment, offset;
    uint8_t enable_set_reset, set_reset, bit_mask, read_map;
    uint16_t value;
  };
  const Case cases[] = {
      {"plain write", 0xA000, 200, 0x00, 0x00, 0xFF, 0, 0x1234},
      {"set/reset in two planes, bit mask", 0xA000, 4000, 0x05, 0x0C, 0x3C, 1, 0xA55A},
      {"last offset wraps to the first", 0xA000, 0xFFFF, 0x0F, 0x09, 0xF0, 3, 0x00FF},
      {"bit mask 0 stores the latch", 0xA000, 38398, 0x00, 0x00, 0x00, 2, 0xFFFF},
      {"data area slot", 0x0040, 0x1E, 0x00, 0x00, 0xFF, 0, 0x3920},
      {"data area last word", 0x0040, 0xFE, 0x00, 0x00, 0xFF, 0, 0xBEEF},
  };
  auto pair = std::make_unique<pc::Machine>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t next = static_cast<uint16_t>(c.offset + 1);
    pc::Machine* machines[] = {&M(), pair.get()};
    for (pc::Machine* m : machines) {
      m->Reset(pc::Settings{});
      m->SetPlaneWord(c.offset, 0x11223344);
      m->SetPlaneWord(next, 0x55667788);
      m->SetPlaneWord(7, 0x99AABBCC);
      m->Read8(0xA000, 7);  // the latch
      m->Out16(0x3CE, static_cast<uint16_t>(c.enable_set_reset << 8 | 0x01));
      m->Out16(0x3CE, static_cast<uint16_t>(c.set_reset << 8 | 0x00));
      m->Out16(0x3CE, static_cast<uint16_t>(c.bit_mask << 8 | 0x08));
      m->Out16(0x3CE, static_cast<uint16_t>(c.read_map << 8 | 0x04));
    }
    {
      werbtest::AccessLog log;
      M().Write16(c.segment, c.offset, c.value);
      EXPECT_EQ(
          log.Accesses(),
          (std::vector<pc::Access>{{pc::AccessKind::kWrite16, c.segment, c.offset, c.value}}));
    }
    pair->Write8(c.segment, c.offset, static_cast<uint8_t>(c.value));
    pair->Write8(c.segment, next, static_cast<uint8_t>(c.value >> 8));
    EXPECT_EQ(M().PlaneWord(c.offset), pair->PlaneWord(c.offset));
    EXPECT_EQ(M().PlaneWord(next), pair->PlaneWord(next));
    EXPECT_EQ(M().Bda16(c.offset), pair->Bda16(c.offset));
    if (c.segment == 0x0040) {
      EXPECT_EQ(M().Bda16(c.offset), c.value);
    }

    uint16_t word = 0;
    {
      werbtest::AccessLog log;
      word = M().Read16(c.segment, c.offset);
      EXPECT_EQ(log.Accesses(),
                (std::vector<pc::Access>{{pc::AccessKind::kRead16, c.segment, c.offset, word}}));
    }
    const uint8_t lo = pair->Read8(c.segment, c.offset);
    const uint8_t hi = pair->Read8(c.segment, next);
    EXPECT_EQ(word, lo | hi << 8);
    EXPECT_EQ(M().Latch(), pair->Latch());
  }
  // A word at the data area's last byte runs past what the model keeps: it
  // reads FFFFh and writes nothing.
  M().Reset(pc::Settings{});
  M().Write16(0x0040, 0xFF, 0x1234);
  EXPECT_EQ(M().Bda8(0xFF), 0x00);
  EXPECT_EQ(M().Read16(0x0040, 0xFF), 0xFFFF);
}

TEST_F(Machine, WriteRuleCombinesSetResetByteAndLatches) {
  const struct {
    uint8_t set_reset, enable, bit_mask;
    uint32_t latch;
    uint8_t byte;
    uint32_t stored;  // plane 3 in the high byte
  } cases[] = {
      {0x05, 0x0F, 0xFF, 0x00000000, 0x12, 0x00FF00FF},  // the byte plays no part
      {0x0F, 0x00, 0xFF, 0x00000000, 0xA5, 0xA5A5A5A5},  // the byte into every plane
      {0x01, 0x03, 0xFF, 0x00000000, 0x3C, 0x3C3C00FF},  // planes 0-1 set/reset, 2-3 the byte
      {0x0F, 0x0F, 0x0F, 0x11223344, 0x00, 0x1F2F3F4F},  // low pixels colour 15, high latch
      {0x00, 0x0F, 0xF0, 0xFFFFFFFF, 0x00, 0x0F0F0F0F},
      {0x0A, 0x0F, 0x00, 0x11223344, 0xFF, 0x11223344},  // nothing selected: latches
  };
  for (const bool byte_ports : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << (byte_ports ? "byte" : "word") << " ports, SR " << int{c.set_reset} << " ESR "
                   << int{c.enable} << " BM " << int{c.bit_mask});
      M().SetPlaneWord(100, c.latch);
      M().Read8(0xA000, 100);
      const uint8_t values[][2] = {{0, c.set_reset}, {1, c.enable}, {8, c.bit_mask}};
      for (const auto& v : values) {
        if (byte_ports) {
          M().Out8(0x3CE, v[0]);
          M().Out8(0x3CF, v[1]);
        } else {
          M().Out16(0x3CE, static_cast<uint16_t>(v[1] << 8 | v[0]));
        }
      }
      M().Write8(0xA000, 200, c.byte);
      EXPECT_EQ(M().PlaneWord(200), c.stored);
    }
  }
}

// --- Video BIOS ---

TEST_F(Machine, ModeSetPutsTheAdapterAndDataAreaInPlace) {
  M().SetPlaneWord(38399, 0xFFFFFFFF);
  M().SetPlaneWord(65535, 0x12345678);
  M().Out16(0x3CE, 0x0500);
  M().Out16(0x3CE, 0x0F01);
  M().Out16(0x3CE, 0x1C08);
  Video(0x1201, 0x36);

  Video(0x0012);
  EXPECT_EQ(M().VideoMode(), 0x12);
  EXPECT_EQ(M().Bda16(0x4A), 80);
  EXPECT_EQ(M().PlaneWord(38399), 0u);
  EXPECT_EQ(M().PlaneWord(65535), 0u);
  EXPECT_EQ(M().SetReset(), 0);
  EXPECT_EQ(M().EnableSetReset(), 0);
  EXPECT_EQ(M().BitMask(), 0xFF);
  EXPECT_TRUE(M().RefreshOn());
  EXPECT_EQ(front.modes, std::vector<uint8_t>{0x12});

  // Bit 7 keeps display memory.
  M().SetPlaneWord(10, 0xABCDEF01);
  Video(0x0092);
  EXPECT_EQ(M().PlaneWord(10), 0xABCDEF01u);

  const struct { uint8_t mode, columns; } text[] = {{0, 40}, {1, 40}, {2, 80}, {3, 80}, {7, 80}};
  for (const auto& t : text) {
    Video(t.mode);
    EXPECT_EQ(M().VideoMode(), t.mode);
    EXPECT_EQ(M().Bda16(0x4A), t.columns) << int{t.mode};
    EXPECT_EQ(M().TextRows(), 25);
    const Regs r = Video(0x0F00);
    EXPECT_EQ(r.ax, t.columns << 8 | t.mode);
  }
  // A mode the adapter does not offer changes nothing.
  Video(0x0013);
  EXPECT_EQ(M().VideoMode(), 7);
}

TEST_F(Machine, FontCallsReportAndChangeTheRows) {
  const struct {
    uint8_t start_rows;
    uint8_t dl;
  } cases[] = {{25, 24}, {28, 27}, {43, 42}, {50, 49}};
  for (const auto& c : cases) {
    pc::Settings s;
    s.start_rows = c.start_rows;
    M().Reset(s);
    EXPECT_EQ(Video(0x1130, 0, 0x1200).dx, 0x1200 | c.dl) << int{c.start_rows};
  }
  Video(0x0003);
  EXPECT_EQ(Video(0x1130).dx & 0xFF, 24);
  Video(0x1112, 0x0000);  // the 8 x 8 font
  EXPECT_EQ(M().TextRows(), 50);
  EXPECT_EQ(Video(0x1130).dx & 0xFF, 49);
  Video(0x0003);
  EXPECT_EQ(M().TextRows(), 25);
}

TEST_F(Machine, DisplayCombinationAnswersWhenTheFrontEndCanShow) {
  Regs r = Video(0x1A00);
  EXPECT_EQ(r.ax & 0xFF, 0x1A);
  EXPECT_EQ(r.bx & 0xFF, 0x08);
  front.display = false;
  r = Video(0x1A00);
  EXPECT_NE(r.ax & 0xFF, 0x1A);
}

TEST_F(Machine, RefreshSwitchesOffAndOn) {
  Video(0x0012);
  EXPECT_EQ(Video(0x1201, 0x36).ax & 0xFF, 0x12);
  EXPECT_FALSE(M().RefreshOn());
  Video(0x1201, 0x36);
  EXPECT_FALSE(M().RefreshOn());
  Video(0x1200, 0x10);  // another BL: not the refresh switch
  EXPECT_FALSE(M().RefreshOn());
  Video(0x1200, 0x36);
  EXPECT_TRUE(M().RefreshOn());
  EXPECT_EQ(front.refreshes, (std::vector<bool>{false, false, true}));
}

// --- Keyboard path ---

TEST_F(Machine, InterruptMaskRegisterIsOneWholeByte) {
  for (const uint8_t start : {0xB8, 0x00}) {
    pc::Settings s;
    s.pic_mask = start;
    M().Reset(s);
    EXPECT_EQ(M().In8(0x21), start);
    M().Out8(0x21, 0x5A);
    EXPECT_EQ(M().In8(0x21), 0x5A);
    EXPECT_EQ(M().PicMask(), 0x5A);
  }
}

TEST_F(Machine, KeystrokesGoInAtTheTailAndComeOutAtTheHead) {
  // Far more keys than slots, typed and read in turn, so that the buffer
  // wraps from 003Dh to 001Eh several times.
  for (uint16_t i = 0; i < 40; ++i) {
    const uint16_t key = static_cast<uint16_t>(0x1E61 + i);
    const uint16_t tail = M().Bda16(0x1C);
    M().TypeKey(key);
    EXPECT_EQ(M().Bda16(tail), key);
    EXPECT_EQ(M().Bda16(0x1C), tail == 0x3C ? 0x1E : tail + 2);
    EXPECT_EQ(ReadKey(), key);
    EXPECT_TRUE(M().KeyboardBufferEmpty());
    const uint16_t head = M().Bda16(0x1A);
    EXPECT_GE(head, 0x1E);
    EXPECT_LE(head, 0x3C);
  }
}

TEST_F(Machine, FullBufferDropsTheNewKeystroke) {
  for (uint16_t i = 0; i < 16; ++i) M().TypeKey(static_cast<uint16_t>(0x0200 + i));
  // 16 slots, one always free: the 16th keystroke is dropped.
  for (uint16_t i = 0; i < 15; ++i) EXPECT_EQ(ReadKey(), 0x0200 + i);
  EXPECT_TRUE(M().KeyboardBufferEmpty());
  EXPECT_EQ(M().HeldBackKeys(), 0u);
}

TEST_F(Machine, KeystrokesWhileMaskedAreHeldBackAndComeInOrder) {
  M().Out8(0x21, 0xBA);
  M().TypeKey(0x011B);
  M().TypeKey(0x3920);
  M().TypeKey(0x3B00);
  EXPECT_TRUE(M().KeyboardBufferEmpty());
  EXPECT_EQ(M().HeldBackKeys(), 3u);
  M().Out8(0x21, 0xFA);  // another bit changes: IRQ1 still held off
  EXPECT_TRUE(M().KeyboardBufferEmpty());
  M().Out8(0x21, 0xB8);
  EXPECT_EQ(M().HeldBackKeys(), 0u);
  EXPECT_EQ(ReadKey(), 0x011B);
  EXPECT_EQ(ReadKey(), 0x3920);
  EXPECT_EQ(ReadKey(), 0x3B00);
  EXPECT_TRUE(M().KeyboardBufferEmpty());

  // More held back than the buffer holds: the last ones are dropped.
  M().Out8(0x21, 0x02);
  for (uint16_t i = 0; i < 18; ++i) M().TypeKey(static_cast<uint16_t>(0x0300 + i));
  M().Out8(0x21, 0x00);
  for (uint16_t i = 0; i < 15; ++i) EXPECT_EQ(ReadKey(), 0x0300 + i);
  EXPECT_TRUE(M().KeyboardBufferEmpty());
}

TEST_F(Machine, KeyboardBiosWaitsThroughTheFrontEnd) {
  front.to_type = {0x1C0D};
  EXPECT_EQ(ReadKey(), 0x1C0D);
  EXPECT_EQ(front.awaited, 1);
  M().TypeKey(0x0000);  // Ctrl-Break's key word
  EXPECT_EQ(ReadKey(), 0x0000);
  EXPECT_EQ(front.awaited, 1);
}

TEST_F(Machine, TailThenHeadReadIsAPoll) {
  M().Read16(0x40, 0x1A);  // head alone
  M().Read16(0x40, 0x1C);
  M().Read16(0x40, 0x1A);
  M().TypeKey(0x3920);
  M().Read16(0x40, 0x1C);
  M().Read8(0xA000, 0);  // something between: no poll
  M().Read16(0x40, 0x1A);
  M().Read16(0x40, 0x1C);
  M().Read16(0x40, 0x1A);
  EXPECT_EQ(front.polls, (std::vector<bool>{false, true}));
}

// The front end hears of every word written to the keyboard tail (the
// buffer's flush), and of nothing else written near it.
TEST_F(Machine, TailWritesAreToldToTheFrontEnd) {
  M().Write16(0x40, 0x1A, 0x0020);  // head
  M().Write16(0x40, 0x1E, 0x3920);  // a slot
  M().Write8(0x40, 0x1C, 0x20);     // a byte of the tail
  M().Write16(0xA000, 0x1C, 0);     // display memory at the same offset
  M().TypeKey(0x3920);              // the BIOS puts a key in
  EXPECT_EQ(front.tail_writes, 0);
  M().Write16(0x40, 0x1C, M().Bda16(0x1A));
  EXPECT_EQ(front.tail_writes, 1);
  M().Write16(0x40, 0x1C, M().Bda16(0x1A));
  EXPECT_EQ(front.tail_writes, 2);
}

// --- The visible screen ---

// Every reading of the planes as pixels goes through EightColours: checked
// against the bits themselves, pixel x being bit 7 - x of each plane's byte.
TEST(PlaneWord, EightColoursAreThePlanesBitsPixelByPixel) {
  const auto colour_of = [](uint32_t word, unsigned x) {
    unsigned c = 0;
    for (unsigned plane = 0; plane < 4; ++plane) c |= ((word >> (8 * plane + 7 - x)) & 1u) << plane;
    return c;
  };
  std::vector<uint32_t> words = {0x00000000, 0xFFFFFFFF, 0x000000FF, 0x80402010,
                                 0x01020408, 0xF0F0F0F0, 0x0F0F0F0F, 0xAA55AA55};
  std::mt19937 rng(15);
  for (int i = 0; i < 2000; ++i) words.push_back(static_cast<uint32_t>(rng()));
  for (const uint32_t word : words) {
    SCOPED_TRACE(word);
    const uint64_t eight = pc::EightColours(word);
    uint32_t nibbles_want = 0;
    for (unsigned x = 0; x < 8; ++x) {
      const unsigned c = colour_of(word, x);
      EXPECT_EQ((eight >> (8 * x)) & 0xFF, c) << "pixel " << x;
      EXPECT_EQ(pc::ColourAt(word, x), c) << "pixel " << x;
      nibbles_want |= c << (x % 2 == 0 ? 4 : 0) << (8 * (x / 2));
    }
    EXPECT_EQ(pc::EightColoursAsNibbles(eight), nibbles_want);
  }
  // Literal: plane 3's bit 7, plane 2's bit 6, plane 1's bit 5, plane 0's bit 4.
  EXPECT_EQ(pc::EightColours(0x80402010), 0x0000000001020408ull);
  EXPECT_EQ(pc::EightColoursAsNibbles(pc::EightColours(0x80402010)), 0x00002184u);
  EXPECT_EQ(pc::EightColours(0x000000FF), 0x0101010101010101ull);
}

TEST(Screen, PaletteIsTheDefaultOfMode12h) {
  const uint32_t want[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                             0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                             0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) {
    const pc::Rgb& c = pc::kPalette[static_cast<size_t>(i)];
    EXPECT_EQ(static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b), want[i]) << "colour " << i;
  }
}

// Pixels of every colour at known places: colour c at (c * 37, c * 29).
void DrawSample() {
  pc::gMachine.Reset(pc::Settings{});
  for (uint8_t c = 0; c < 16; ++c) {
    const uint32_t x = c * 37u, y = c * 29u;
    const uint32_t offset = y * 80 + x / 8;
    uint32_t word = pc::gMachine.PlaneWord(offset);
    for (unsigned plane = 0; plane < 4; ++plane) {
      if ((c >> plane) & 1) word |= 1u << (8 * plane + 7 - x % 8);
    }
    pc::gMachine.SetPlaneWord(offset, word);
  }
  pc::gMachine.SetPlaneWord(38400, 0xFFFFFFFF);  // row 480: never shown
}

TEST(Screen, ImageShowsRows0To479ThroughThePalette) {
  DrawSample();
  const std::vector<uint8_t> colours = pc::ScreenColours(pc::gMachine);
  const std::vector<uint8_t> rgb = pc::ScreenRgb(pc::gMachine);
  std::vector<uint8_t> nibbles(640 * 480 / 2);
  pc::ScreenNibblesInto(pc::gMachine, nibbles.data());
  EXPECT_EQ(nibbles, pc::PackNibbles(colours, 640, 480));
  std::vector<uint32_t> xrgb(640 * 480);
  pc::ScreenXrgbInto(pc::gMachine, xrgb.data());
  std::vector<uint8_t> rgba(640 * 480 * 4);
  pc::ScreenRgbaInto(pc::gMachine, rgba.data());
  ASSERT_EQ(colours.size(), 640u * 480u);
  ASSERT_EQ(rgb.size(), 640u * 480u * 3u);
  size_t lit = 0;
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint8_t c = colours[i];
    const uint32_t x = static_cast<uint32_t>(i % 640), y = static_cast<uint32_t>(i / 640);
    EXPECT_EQ(c, pc::gMachine.PixelColour(x, y));
    const pc::Rgb& p = pc::kPalette[c];
    EXPECT_EQ(rgb[3 * i], p.r);
    EXPECT_EQ(rgb[3 * i + 1], p.g);
    EXPECT_EQ(rgb[3 * i + 2], p.b);
    EXPECT_EQ(xrgb[i] & 0xFFFFFF, static_cast<uint32_t>(p.r << 16 | p.g << 8 | p.b));
    EXPECT_EQ((std::vector<uint8_t>(&rgba[4 * i], &rgba[4 * i + 4])),
              (std::vector<uint8_t>{p.r, p.g, p.b, 0xFF}));
    if (c != 0) ++lit;
  }
  EXPECT_EQ(lit, 15u);
  for (uint8_t c = 0; c < 16; ++c) EXPECT_EQ(colours[c * 29u * 640 + c * 37u], c);
  EXPECT_EQ(rgb[(6 * 29 * 640 + 6 * 37) * 3 + 1], 0x55);  // colour 6 is brown
}

TEST(Screen, PngReadsBackAsTheScreen) {
  DrawSample();
  const std::vector<uint8_t> rgb = pc::ScreenRgb(pc::gMachine);
  char path[] = "/tmp/werb-png-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(pc::WritePngFile(path, rgb.data(), 640, 480), "");

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path)) << image.message;
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 480u);
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLORMAP, 0u);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr)) << image.message;
  unlink(path);
  EXPECT_TRUE(back == rgb);
}

// Screens go out as 4-bit palette PNGs: the same pixels as the RGB image,
// written beside the target and renamed over it, leaving nothing else.
TEST(Screen, PalettePngReadsBackAsTheScreenAndTakesThePlaceOfTheOld) {
  DrawSample();
  const std::vector<uint8_t> colours = pc::ScreenColours(pc::gMachine);
  const std::vector<uint8_t> rgb = pc::ScreenRgb(pc::gMachine);
  std::vector<uint8_t> nibbles(640 * 480 / 2);
  pc::ScreenNibblesInto(pc::gMachine, nibbles.data());
  EXPECT_EQ(nibbles, pc::PackNibbles(colours, 640, 480));
  char dir[] = "/tmp/werb-png-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/001.png";
  FILE* old = fopen(path.c_str(), "w");
  ASSERT_NE(old, nullptr);
  fputs("an older shot", old);
  fclose(old);
  ASSERT_EQ(pc::WritePalettePngFile(path, nibbles.data(), 640, 480, pc::kPalette), "");

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 480u);
  EXPECT_NE(image.format & PNG_FORMAT_FLAG_COLORMAP, 0u);
  EXPECT_EQ(image.colormap_entries, 16u);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr)) << image.message;
  EXPECT_TRUE(back == rgb);
  // Smaller than the RGB image, and the only file in the folder.
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_LT(st.st_size, 640 * 480 / 2);
  DIR* d = opendir(dir);
  ASSERT_NE(d, nullptr);
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(d);
  EXPECT_EQ(names, std::vector<std::string>{"001.png"});
  unlink(path.c_str());
  rmdir(dir);
}

TEST(Screen, PngToAnUnwritablePlaceReportsIt) {
  const std::vector<uint8_t> rgb(640 * 480 * 3, 0);
  EXPECT_NE(pc::WritePngFile("/nonexistent-dir/shot.png", rgb.data(), 640, 480), "");
  EXPECT_NE(
      pc::WritePalettePngFile("/nonexistent-dir/shot.png", rgb.data(), 640, 480, pc::kPalette), "");
}

}  // namespace
