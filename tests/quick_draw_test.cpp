// The modelled PC's quick drawing of whole blocks against the exact one, span
// by span through the Graphics Controller, every access one by one (as with
// an observer attached): after every picture the whole
// machine (every plane word, the latch, every Graphics Controller register,
// the BIOS data area, the interrupt mask) and the reader's state (the
// decoder's fields, BytesRead, BlockCount, ReadBuffer) must be the same
// after every block, on random display memory and with whatever the reader
// held before.
#include "quick_draw.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hardware/graphics.hpp"
#include "machine.hpp"
#include "picture/block_reader.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

struct ReaderState {
  SpanDecoder decoder;
  uint16_t bytes_read;
  uint8_t block_count;
  Bytes buffer;

  static ReaderState Take() {
    return {Decoder, BytesRead, BlockCount, Bytes(ReadBuffer, ReadBuffer + kReadBufferBytes)};
  }
  void Put() const {
    Decoder = decoder;
    BytesRead = bytes_read;
    BlockCount = block_count;
    std::copy(buffer.begin(), buffer.end(), ReadBuffer);
  }
};

// Where two machines differ, in words; empty when they do not.
std::string Difference(const pc::Machine& a, const pc::Machine& b) {
  for (uint32_t off = 0; off < pc::kPlaneBytes; ++off) {
    if (a.PlaneWord(off) != b.PlaneWord(off)) {
      return "plane word " + std::to_string(off) + ": " + std::to_string(a.PlaneWord(off)) +
             " against " + std::to_string(b.PlaneWord(off));
    }
  }
  if (a.Latch() != b.Latch()) return "latch";
  if (a.GcIndex() != b.GcIndex()) return "index register";
  for (uint8_t i = 0; i < 16; ++i) {
    if (a.GcRegister(i) != b.GcRegister(i)) return "register " + std::to_string(i);
  }
  for (uint16_t i = 0; i < pc::kBdaSize; ++i) {
    if (a.Bda8(i) != b.Bda8(i)) return "BIOS data byte " + std::to_string(i);
  }
  if (a.PicMask() != b.PicMask()) return "interrupt mask";
  if (a.Attending() != b.Attending()) return "attention";
  return "";
}

std::string Difference(const ReaderState& a, const ReaderState& b) {
  const SpanDecoder& x = a.decoder;
  const SpanDecoder& y = b.decoder;
  if (x.PictureWidth != y.PictureWidth || x.Column != y.Column || x.Row != y.Row ||
      x.SpanStart != y.SpanStart || x.SpanColour != y.SpanColour || x.NewColour != y.NewColour ||
      x.RunLength != y.RunLength) {
    return "decoder fields";
  }
  if (a.bytes_read != b.bytes_read) return "BytesRead";
  if (a.block_count != b.block_count) return "BlockCount";
  if (a.buffer != b.buffer) return "ReadBuffer";
  return "";
}

// Sees every access, and so keeps the machine on its exact way: one access
// after another, none taken together.
struct Counter : pc::AccessObserver {
  long seen = 0;
  void Observe(const pc::Access&) override { ++seen; }
};

// The machine and the reader after a block, as they are without an observer.
struct Snapshot {
  std::unique_ptr<pc::Machine> machine;
  ReaderState reader;

  static Snapshot Take(Counter* counter = nullptr) {
    pc::gMachine.SetObserver(nullptr);
    Snapshot s{std::make_unique<pc::Machine>(pc::gMachine), ReaderState::Take()};
    pc::gMachine.SetObserver(counter);
    return s;
  }
};

struct Outcome {
  std::vector<Snapshot> after_block;  // and the last after the picture
  int quick_blocks = 0;
};

// Draws `file` (header and data) as the show does after its clear, either
// with whole blocks at once where the bus can or byte by byte with every
// access observed, and keeps the state after every block.
Outcome Draw(const Bytes& file, bool quick) {
  Counter counter;
  Counter* const observer = quick ? nullptr : &counter;
  pc::gMachine.SetObserver(observer);
  size_t pos = kHeaderBytes;
  const auto read = [&](uint8_t* buffer, uint16_t n) {
    const size_t got = std::min<size_t>(n, file.size() - pos);
    std::copy(file.begin() + static_cast<ptrdiff_t>(pos),
              file.begin() + static_cast<ptrdiff_t>(pos + got), buffer);
    pos += got;
    return static_cast<uint16_t>(got);
  };
  Outcome out;
  ResetDecoder(Decoder, HeaderWidth(file[0], file[1]));
  BlockCount = CountBlocks(static_cast<int32_t>(file.size()));
  bool first = true;
  ReadAndDecodeWith(
      BlockCount, read,
      [&] {
        if (!first) out.after_block.push_back(Snapshot::Take(observer));
        first = false;
        MaskKeyboardIrq();
      },
      [] { UnmaskKeyboardIrq(); },
      [](uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour) { FillSpan(x1, x2, row, colour); },
      [] { FlushKeyboardBuffer(); },
      [&](SpanDecoder& d, const uint8_t* bytes, uint16_t count) {
        if (!quick) return false;
        const bool taken = DrawBlock(d, bytes, count);
        out.quick_blocks += taken;
        return taken;
      });
  out.after_block.push_back(Snapshot::Take());
  EXPECT_EQ(counter.seen > 0, !quick) << "the exact way is observed";
  return out;
}

// A machine in mode 12h after the picture's PlotPixel(0, 0, 0), with random
// display memory, latch, Set/Reset and Bit Mask, keys in the buffer and a
// ReadBuffer full of what an earlier picture might have left.
void Prepare(std::mt19937& rng) {
  pc::gMachine.Reset(pc::Settings{});
  uint16_t ax = 0x0012, bx = 0, cx = 0, dx = 0;
  pc::gMachine.VideoBios(ax, bx, cx, dx);
  PlotPixel(0, 0, 0);
  for (uint32_t off = 0; off < pc::kPlaneBytes; ++off) pc::gMachine.SetPlaneWord(off, rng());
  pc::gMachine.Read8(pc::kVideoSegment, static_cast<uint16_t>(rng()));
  pc::gMachine.Out16(pc::kGcIndexPort, static_cast<uint16_t>((rng() & 0x0F) << 8));
  pc::gMachine.Out16(pc::kGcIndexPort, static_cast<uint16_t>((rng() & 0xFF) << 8 | 0x08));
  for (int k = 0; k < 3; ++k) pc::gMachine.TypeKey(static_cast<uint16_t>(rng()));
  for (uint8_t& b : ReadBuffer) b = static_cast<uint8_t>(rng());
  BytesRead = static_cast<uint16_t>(rng() % 4097);
}

// Draws `file` both ways from the same random start and compares; returns
// the number of blocks the quick way drew.
int ExpectSameBothWays(const Bytes& file, std::mt19937& rng, const std::string& what) {
  SCOPED_TRACE(what + ", " + std::to_string(file.size()) + " bytes, width " +
               std::to_string(HeaderWidth(file[0], file[1])));
  Prepare(rng);
  const auto start = std::make_unique<pc::Machine>(pc::gMachine);
  const ReaderState reader = ReaderState::Take();
  const Outcome exact = Draw(file, false);
  pc::gMachine = *start;
  reader.Put();
  const Outcome quick = Draw(file, true);
  EXPECT_EQ(exact.after_block.size(), quick.after_block.size());
  for (size_t i = 0; i < exact.after_block.size() && i < quick.after_block.size(); ++i) {
    const Snapshot& a = exact.after_block[i];
    const Snapshot& b = quick.after_block[i];
    EXPECT_EQ(Difference(*a.machine, *b.machine), "") << "after block " << i + 1;
    EXPECT_EQ(Difference(a.reader, b.reader), "") << "after block " << i + 1;
  }
  return quick.quick_blocks;
}

Bytes Header(uint16_t width) {
  return {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width & 0xFF)};
}

// Rows of exactly `width` pixels, runs of random colours (0 among them) and
// lengths up to `longest`.
Bytes WellFormed(uint16_t width, int rows, int longest, std::mt19937& rng) {
  Bytes file = Header(width);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width;) {
      const int n = std::min<int>(1 + static_cast<int>(rng() % longest), width - x);
      file.push_back(MakeRunByte(static_cast<uint8_t>(rng() % 16), static_cast<uint16_t>(n)));
      x += n;
    }
  }
  return file;
}

// A picture as the encoder makes one of a photograph: a smooth gradient,
// ordered-dithered to the 16 colours, so that neighbours mostly differ.
Bytes Dithered(uint16_t width, int rows) {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  std::vector<uint8_t> px(static_cast<size_t>(width) * rows);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      const int level = (x * 15 * 16 / width + y * 3) % 256 + kBayer[y % 4][x % 4];
      px[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((level / 16) % 16);
    }
  }
  Bytes file = Header(width);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width;) {
      const uint8_t c = px[static_cast<size_t>(y) * width + x];
      int n = 1;
      while (n < 16 && x + n < width && px[static_cast<size_t>(y) * width + x + n] == c) ++n;
      file.push_back(MakeRunByte(c, static_cast<uint16_t>(n)));
      x += n;
    }
  }
  return file;
}

Bytes Random(uint16_t width, size_t data_bytes, std::mt19937& rng) {
  Bytes file = Header(width);
  for (size_t i = 0; i < data_bytes; ++i) file.push_back(static_cast<uint8_t>(rng()));
  return file;
}

TEST(QuickDraw, LeavesTheWholeMachineAsTheExactDrawingDoes) {
  std::mt19937 rng(16);
  int quick = 0;
  // Well-formed pictures, from one-pixel runs to sixteen-pixel runs, of
  // widths that do and do not fill a screen row, over one and many blocks.
  for (const uint16_t width : {16, 17, 100, 320, 625, 626, 633, 639, 640}) {
    for (const int longest : {1, 3, 16}) {
      quick += ExpectSameBothWays(WellFormed(width, 480 * 640 / width / 4, longest, rng), rng,
                                  "well-formed, runs up to " + std::to_string(longest));
    }
  }
  quick += ExpectSameBothWays(Dithered(640, 480), rng, "dithered photograph");
  quick += ExpectSameBothWays(Dithered(640, 200), rng, "dithered, partial screen");
  quick += ExpectSameBothWays(Dithered(400, 300), rng, "dithered, narrow");
  // Random bytes: runs cross row ends, and at widths of 626 and more the
  // part past the edge wraps onto the next screen row.
  for (const uint16_t width : {16, 40, 333, 600, 626, 630, 639, 640}) {
    for (const size_t data : {1, 2, 17, 4091, 4092, 4095, 4096, 9000, 30000}) {
      quick += ExpectSameBothWays(Random(width, data, rng), rng, "random bytes");
    }
  }
  // Only colour 0, and only one colour: nothing or everything pending.
  quick += ExpectSameBothWays(Bytes{0x02, 0x80, 0x0F, 0x0F, 0x0F}, rng, "colour 0");
  Bytes one = Header(640);
  one.resize(2 + 40 * 300, 0x5F);
  quick += ExpectSameBothWays(one, rng, "one colour");
  // Rows past the screen and past the end of display memory: the quick way
  // hands over to the exact one before the end.
  quick += ExpectSameBothWays(WellFormed(640, 900, 16, rng), rng, "900 rows");
  quick += ExpectSameBothWays(Random(640, 300000, rng), rng, "rows far past display memory");
  // A worked example of two rows, whose extra byte comes from the header.
  quick += ExpectSameBothWays(Bytes{0x00, 0x14, 0x1B, 0x03, 0x43, 0x0F, 0x53}, rng, "two rows");
  // The quick way was taken, and for most blocks.
  EXPECT_GT(quick, 200);
}

// Runs of `colour` making up `pixels` pixels, the last run 16 long (or all
// of them if fewer).
void Runs(Bytes& file, uint8_t colour, int pixels) {
  while (pixels > 32) {
    file.push_back(MakeRunByte(colour, 16));
    pixels -= 16;
  }
  if (pixels > 16) {
    file.push_back(MakeRunByte(colour, static_cast<uint16_t>(pixels - 16)));
    pixels = 16;
  }
  file.push_back(MakeRunByte(colour, static_cast<uint16_t>(pixels)));
}

// Whole rows of `width` taking exactly `bytes` bytes (runs of 16 and 8).
void RowsOfBytes(Bytes& file, uint16_t width, size_t bytes) {
  const size_t per_row = (width + 15u) / 16u;
  size_t extra = bytes % per_row;
  for (size_t row = 0; row < bytes / per_row; ++row) {
    int left = width;
    for (uint8_t c = 1; left > 0; c = static_cast<uint8_t>(c % 15 + 1)) {
      const int n = std::min(16, left);
      if (extra > 0 && n == 16) {
        file.push_back(MakeRunByte(c, 8));
        file.push_back(MakeRunByte(static_cast<uint8_t>(c % 15 + 1), 8));
        --extra;
      } else {
        file.push_back(MakeRunByte(c, static_cast<uint16_t>(n)));
      }
      left -= n;
    }
  }
}

// A block that ends just after the pixels a run carries past a 626-or-more
// wide row's edge, spilling onto the next screen row, have been given out
// at the start of the next row: the last span of the block begins with them,
// and its first byte, read last, must find the part past the edge already
// drawn. Once given out at a colour change, once at the row end.
TEST(QuickDraw, CarriedPixelsGivenOutLastInABlock) {
  std::mt19937 rng(3);
  int quick = 0;
  for (const uint16_t width : {630, 640}) {
    const int past = width == 640 ? 5 : 15;  // pixels carried onto the next row
    for (const bool at_row_end : {false, true}) {
      Bytes tail;
      Runs(tail, 6, width + past - 16);
      tail.push_back(MakeRunByte(3, 16));  // crosses the edge by `past`
      if (at_row_end) {
        Runs(tail, 3, width - past);  // the rest of the row in the carried colour
        tail.push_back(MakeRunByte(0, 16));
      } else {
        tail.push_back(MakeRunByte(3, static_cast<uint16_t>(8 - past % 8)));
        tail.push_back(MakeRunByte(5, 16));
      }
      Bytes file = Header(width);
      RowsOfBytes(file, width, kReadBufferBytes - tail.size());
      file.insert(file.end(), tail.begin(), tail.end());
      ASSERT_EQ(file.size(), 2u + kReadBufferBytes);
      for (int i = 0; i < 200; ++i) file.push_back(0x7F);
      quick += ExpectSameBothWays(
          file, rng, at_row_end ? "given out at the row end" : "given out at a colour change");
    }
    // The same in the first row that a block begins: the first block ends
    // just before the run that crosses the edge, and the last block, three
    // bytes, crosses it and gives out the carried span at a colour change.
    // Its extra byte is what the first block left at position 4: the new
    // colour is that byte's, so the extra byte gives out nothing.
    Bytes before_edge;
    Runs(before_edge, 6, width + past - 16);
    Bytes file = Header(width);
    RowsOfBytes(file, width, kReadBufferBytes - before_edge.size());
    file.insert(file.end(), before_edge.begin(), before_edge.end());
    ASSERT_EQ(file.size(), 2u + kReadBufferBytes);
    const uint8_t left_at_4 = static_cast<uint8_t>(file[2 + 3] >> 4);
    ASSERT_NE(left_at_4, 0);
    const uint8_t carried = left_at_4 == 9 ? 10 : 9;
    file.push_back(MakeRunByte(carried, 16));
    file.push_back(MakeRunByte(carried, static_cast<uint16_t>(8 - past % 8)));
    file.push_back(MakeRunByte(left_at_4, 16));
    quick += ExpectSameBothWays(file, rng, "given out in the first row of a block");
  }
  EXPECT_EQ(quick, 12);
}

// FillSpan where nothing attends stores its whole bytes together; the
// machine must come out as with every access made one by one: the screen
// clear, spans of every length and edge, spans wrapping onto the next row,
// and rows at and past the end of display memory, from random display
// memory, latch and registers (Enable Set/Reset 0Fh as the show has it, and
// 0 or 05h, where the bytes written count).
TEST(QuickDraw, FillSpanTogetherAsByteByByte) {
  std::mt19937 rng(5);
  struct Span {
    uint16_t x1, x2, row;
    uint8_t colour;
  };
  std::vector<std::pair<std::string, std::vector<Span>>> cases;
  std::vector<Span> clear;
  for (uint16_t row = 0; row < 480; ++row) clear.push_back({0, 639, row, 0});
  cases.emplace_back("the screen clear", clear);
  std::vector<Span> edges;
  for (uint16_t x1 = 0; x1 < 24; ++x1) {
    for (uint16_t len = 1; len <= 40; ++len) {
      edges.push_back({x1, static_cast<uint16_t>(x1 + len - 1), static_cast<uint16_t>(rng() % 480),
                       static_cast<uint8_t>(rng() % 16)});
    }
  }
  cases.emplace_back("every edge and length", edges);
  cases.emplace_back("wrapping onto the next row",
                     std::vector<Span>{{630, 654, 3, 7}, {600, 654, 479, 9}, {0, 654, 10, 2}});
  std::vector<Span> far;
  for (const uint16_t row : {817, 818, 819, 820, 1000, 65535}) {
    far.push_back({0, 639, row, 12});
    far.push_back({5, 654, row, 3});
    far.push_back({120, 200, row, 4});
  }
  cases.emplace_back("rows at the end of display memory", far);
  for (const auto& [what, spans] : cases) {
    for (const uint8_t enable : {0x0F, 0x00, 0x05}) {
      SCOPED_TRACE(what + ", Enable Set/Reset " + std::to_string(enable));
      Prepare(rng);
      pc::gMachine.Out16(pc::kGcIndexPort, static_cast<uint16_t>(enable << 8 | 0x01));
      const auto start = std::make_unique<pc::Machine>(pc::gMachine);
      Counter counter;
      pc::gMachine.SetObserver(&counter);
      for (const Span& s : spans) FillSpan(s.x1, s.x2, s.row, s.colour);
      pc::gMachine.SetObserver(nullptr);
      const auto exact = std::make_unique<pc::Machine>(pc::gMachine);
      pc::gMachine = *start;
      for (const Span& s : spans) FillSpan(s.x1, s.x2, s.row, s.colour);
      EXPECT_GT(counter.seen, 0);
      EXPECT_EQ(Difference(*exact, pc::gMachine), "");
    }
  }
}

// The quick way is never taken while something attends to the machine, nor
// where Enable Set/Reset is not 0Fh.
TEST(QuickDraw, StepsAsideWhileAnythingAttends) {
  struct Recorder : pc::AccessObserver {
    int seen = 0;
    void Observe(const pc::Access&) override { ++seen; }
  };
  std::mt19937 rng(1);
  const Bytes file = WellFormed(640, 40, 4, rng);
  const auto try_block = [&] {
    SpanDecoder d{};
    ResetDecoder(d, 640);
    ColourRowsBlock end;
    const size_t block = std::min<size_t>(file.size() - 2, kReadBufferBytes);
    return pc::PaintRunBytes(d, file.data() + 2, static_cast<uint16_t>(block), end);
  };
  Prepare(rng);
  Recorder rec;
  pc::gMachine.SetObserver(&rec);
  EXPECT_FALSE(try_block());
  pc::gMachine.SetObserver(nullptr);
  pc::gMachine.Read16(pc::kBiosDataSegment, pc::kBdaKeyboardTail);  // a poll half done
  EXPECT_FALSE(try_block());
  pc::gMachine.Out8(pc::kGcIndexPort, 0x08);
  pc::gMachine.Out16(pc::kGcIndexPort, 0x0701);  // Enable Set/Reset 07h
  EXPECT_FALSE(try_block());
  pc::gMachine.Out16(pc::kGcIndexPort, 0x0F01);
  EXPECT_TRUE(try_block());
  // Nor for more than a block's bytes.
  SpanDecoder d{};
  ResetDecoder(d, 640);
  ColourRowsBlock end;
  EXPECT_FALSE(pc::PaintRunBytes(d, file.data() + 2, kReadBufferBytes + 1, end));
}

// Packing rows of colour numbers into the planes, SIMD and portable alike:
// drawn pixels (not 0) take their colour in all four planes, the others keep
// theirs; the row of colour numbers is left all 0.
TEST(QuickDraw, RowPackingKeepsUndrawnPixels) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> colours(640);
    const int density = round % 4;  // none, few, half, all drawn
    for (uint8_t& c : colours) {
      const bool drawn = density == 3 || (density > 0 && rng() % (4 - density) == 0);
      c = drawn ? static_cast<uint8_t>(1 + rng() % 15) : 0;
    }
    std::vector<uint32_t> before(80);
    for (uint32_t& w : before) w = rng();
    std::vector<uint32_t> want = before;
    for (int x = 0; x < 640; ++x) {
      if (colours[x] == 0) continue;
      const uint32_t bit = 0x80u >> (x % 8);
      uint32_t& w = want[x / 8];
      for (int plane = 0; plane < 4; ++plane) {
        const uint32_t lane = bit << (8 * plane);
        w = (colours[x] >> plane & 1) ? (w | lane) : (w & ~lane);
      }
    }
    std::vector<std::pair<const char*, void (*)(uint8_t*, uint32_t*)>> ways = {
        {"chosen", pc::PackColourRow}, {"portable", pc::PackColourRowPortable}};
#if defined(__x86_64__)
    ways.emplace_back("SSE2", pc::PackColourRowSse2);
    if (__builtin_cpu_supports("avx2")) ways.emplace_back("AVX2", pc::PackColourRowAvx2);
#endif
    for (const auto& [name, pack] : ways) {
      std::vector<uint32_t> got = before;
      std::vector<uint8_t> row = colours;
      pack(row.data(), got.data());
      EXPECT_EQ(got, want) << name << ", round " << round;
      EXPECT_EQ(row, std::vector<uint8_t>(640, 0)) << name << ", round " << round;
    }
  }
}

}  // namespace
