// The modelled PC's quick paths: plane lanes, and the bookkeeping that an
// access does only when something needs it (a tail read to forget, an
// observer to tell).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "machine.hpp"

namespace {

TEST(PlaneLanes, EachBitGivesItsLane) {
  for (unsigned bits = 0; bits < 256; ++bits) {
    uint32_t want = 0;
    for (int plane = 0; plane < 4; ++plane) {
      if (bits & (1u << plane)) want |= 0xFFu << (8 * plane);
    }
    EXPECT_EQ(pc::PlaneLanes(static_cast<uint8_t>(bits)), want) << bits;
  }
}

TEST(MachineFastPath, ReadsReturnThePlaneThatReadMapSelectNames) {
  const auto machine = std::make_unique<pc::Machine>();
  pc::Machine& m = *machine;
  m.SetPlaneWord(9, 0x44332211);  // planes 0-3 hold 11h, 22h, 33h, 44h
  EXPECT_EQ(m.Read8(pc::kVideoSegment, 9), 0x11);
  for (uint8_t plane = 0; plane < 8; ++plane) {
    m.Out16(pc::kGcIndexPort, static_cast<uint16_t>(plane << 8 | 0x04));
    EXPECT_EQ(m.Read8(pc::kVideoSegment, 9), 0x11 * (1 + plane % 4)) << int(plane);
    m.Out8(pc::kGcIndexPort, 0x04);
    m.Out8(pc::kGcDataPort, static_cast<uint8_t>(3 - plane % 4));
    EXPECT_EQ(m.Read8(pc::kVideoSegment, 9), 0x11 * (4 - plane % 4)) << int(plane);
  }
  // A mode set and a reset program the adapter anew: plane 0 again.
  m.Out16(pc::kGcIndexPort, 0x0304);
  uint16_t ax = 0x0092, bx = 0, cx = 0, dx = 0;  // mode 12h, memory kept
  m.VideoBios(ax, bx, cx, dx);
  EXPECT_EQ(m.Read8(pc::kVideoSegment, 9), 0x11);
  m.Out16(pc::kGcIndexPort, 0x0204);
  m.Reset(pc::Settings{});
  m.SetPlaneWord(9, 0x44332211);
  EXPECT_EQ(m.Read8(pc::kVideoSegment, 9), 0x11);
}

// Counts the polls of the keyboard buffer: tail read, then head read.
struct PollCounter : pc::FrontEnd {
  int polls = 0;
  void KeyPolled(bool) override { ++polls; }
  void AwaitKeystroke() override {}
};

struct Recorder : pc::AccessObserver {
  std::vector<pc::Access> seen;
  void Observe(const pc::Access& a) override { seen.push_back(a); }
};

TEST(MachineFastPath, AnyAccessBetweenTailAndHeadMeansNoPoll) {
  const auto machine = std::make_unique<pc::Machine>();  // 256 KB of planes
  pc::Machine& m = *machine;
  PollCounter front;
  m.SetFrontEnd(&front);
  const auto tail = [&] { m.Read16(pc::kBiosDataSegment, pc::kBdaKeyboardTail); };
  const auto head = [&] { m.Read16(pc::kBiosDataSegment, pc::kBdaKeyboardHead); };
  tail();
  head();
  EXPECT_EQ(front.polls, 1);
  const std::vector<void (*)(pc::Machine&)> between = {
      [](pc::Machine& mm) { mm.Read8(pc::kVideoSegment, 5); },
      [](pc::Machine& mm) { mm.Write8(pc::kVideoSegment, 5, 0); },
      [](pc::Machine& mm) { mm.Out16(pc::kGcIndexPort, 0xFF08); },
      [](pc::Machine& mm) { mm.Out8(pc::kGcIndexPort, 8); },
      [](pc::Machine& mm) { mm.In8(pc::kPicMaskPort); },
  };
  for (auto* access : between) {
    tail();
    access(m);
    head();
  }
  EXPECT_EQ(front.polls, 1);
  // With an observer as well, and the observer set and cleared in between.
  Recorder rec;
  m.SetObserver(&rec);
  tail();
  m.Write8(pc::kVideoSegment, 1, 0);
  head();
  tail();
  head();
  EXPECT_EQ(front.polls, 2);
  EXPECT_EQ(rec.seen.size(), 5u);
  EXPECT_EQ(rec.seen[1].kind, pc::AccessKind::kWrite8);
  m.SetObserver(nullptr);
  tail();
  m.Out16(pc::kGcIndexPort, 0x0F01);
  head();
  tail();
  head();
  EXPECT_EQ(front.polls, 3);
  EXPECT_EQ(rec.seen.size(), 5u);
  m.SetFrontEnd(nullptr);
}

// The front end hears of every write of the interrupt mask register (the
// window takes its events there while a picture is drawn), after the keys
// held back have come in; other port writes say nothing.
TEST(MachineFastPath, MaskWritesReachTheFrontEndAfterHeldKeysCameIn) {
  struct Front : pc::FrontEnd {
    pc::Machine* m = nullptr;
    std::vector<bool> buffer_empty;
    void MaskWritten() override { buffer_empty.push_back(m->KeyboardBufferEmpty()); }
    void AwaitKeystroke() override {}
  };
  const auto machine = std::make_unique<pc::Machine>();
  pc::Machine& m = *machine;
  Front front;
  front.m = &m;
  m.SetFrontEnd(&front);
  m.Out8(pc::kPicMaskPort, 0xBA);  // IRQ1 held off
  m.TypeKey(0x3920);
  m.Out8(pc::kGcIndexPort, 0x08);
  m.Out16(pc::kGcIndexPort, 0xFF08);
  m.Out8(pc::kPicMaskPort, 0xB8);  // let through: the key comes in first
  m.Out16(0x20, 0xBA20);           // the high byte goes to port 21h
  m.Out16(0x21, 0x00B8);           // the low byte does
  EXPECT_EQ(front.buffer_empty, (std::vector<bool>{true, false, false, false}));
  m.SetFrontEnd(nullptr);
}

}  // namespace
