// The span decoder and the block reader on their own: outlet calls in order,
// reads and the extra byte, runs merged across blocks, rows past the screen.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "picture/block_reader.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// A picture file read as the show reads it: header first, then blocks.
struct FakeFile {
  explicit FakeFile(Bytes b = {}) : bytes(std::move(b)) {}
  Bytes bytes;
  size_t pos = 0;
  std::vector<uint16_t> reads;  // sizes of the data reads, in order

  uint16_t Read(uint8_t* buffer, uint16_t count) {
    const size_t n = std::min<size_t>(count, bytes.size() - pos);
    memcpy(buffer, bytes.data() + pos, n);
    pos += n;
    return static_cast<uint16_t>(n);
  }
};

struct Span {
  uint16_t x1, x2, row;
  uint8_t colour;
  bool operator==(const Span&) const = default;
};

// What the outlets saw.
struct Outlets {
  std::vector<std::string> calls;
  std::vector<Span> spans;
  int hooks = 0;
  int masks = 0;
  int unmasks = 0;
  bool log_calls = true;
};

std::string SpanText(uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour) {
  return "span(" + std::to_string(x1) + "," + std::to_string(x2) + "," + std::to_string(row) + "," +
         std::to_string(colour) + ")";
}

// The show's steps for one picture, from the header read on, with the
// outlets recorded. `first` clears ReadBuffer as program start-up does.
void DecodePicture(FakeFile& file, Outlets& out, bool first = true) {
  if (first) memset(ReadBuffer, 0, sizeof ReadBuffer);
  BytesRead = file.Read(ReadBuffer, kHeaderBytes);
  BlockCount = CountBlocks(static_cast<int32_t>(file.bytes.size()));
  const uint16_t width = HeaderWidth(ReadBuffer[0], ReadBuffer[1]);
  ASSERT_TRUE(PictureWidthValid(width)) << width;
  ResetDecoder(Decoder, width);
  ReadAndDecodeWith(
      BlockCount,
      [&](uint8_t* buffer, uint16_t n) {
        const uint16_t got = file.Read(buffer, n);
        file.reads.push_back(got);
        return got;
      },
      [&] { ++out.masks; }, [&] { ++out.unmasks; },
      [&](uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour) {
        out.spans.push_back({x1, x2, row, colour});
        if (out.log_calls) out.calls.push_back(SpanText(x1, x2, row, colour));
      },
      [&] {
        ++out.hooks;
        if (out.log_calls) out.calls.push_back("hook");
      });
}

TEST(Decoder, WorkedExamplesGiveTheirOutletCallsInOrder) {
  struct Case {
    Bytes file;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{0x00, 0x10, 0x3F, 0x0F}, {"hook", "span(0,15,0,3)", "hook"}},
      {{0x00, 0x14, 0x53, 0x5F}, {"hook", "span(0,19,0,5)"}},
      {{0x00, 0x14, 0x1B, 0x03, 0x43, 0x0F, 0x53},
       {"span(0,11,0,1)", "hook", "span(16,19,0,4)", "hook", "span(16,19,1,5)"}},
      {{0x00, 0x14, 0x1F, 0x2F, 0x3F},
       {"span(0,15,0,1)", "hook", "span(16,31,0,2)", "span(0,11,1,2)", "hook", "span(12,27,1,3)",
        "span(0,7,2,3)"}},
      {{0x00, 0x14, 0x1F}, {}},
      {{0x00, 0x14, 0x2F}, {"span(0,15,0,2)"}},
  };
  for (const Case& c : cases) {
    FakeFile file(c.file);
    Outlets out;
    DecodePicture(file, out);
    EXPECT_EQ(out.calls, c.calls) << "file of " << c.file.size() << " bytes";
    EXPECT_EQ(BlockCount, 0);
    EXPECT_EQ(out.masks, 1);
    EXPECT_EQ(out.unmasks, 1);
  }
}

TEST(Decoder, ResetKeepsTheByteFieldsAndStartsAtTheTopLeft) {
  SpanDecoder d{};
  d.Column = 30;
  d.Row = 7;
  d.SpanStart = 12;
  d.SpanColour = 4;
  d.NewColour = 9;
  d.RunLength = 5;
  ResetDecoder(d, 320);
  EXPECT_EQ(d.PictureWidth, 320);
  EXPECT_EQ(d.Column, 0);
  EXPECT_EQ(d.Row, 0);
  EXPECT_EQ(d.SpanStart, 0);
  EXPECT_EQ(d.SpanColour, 0);
  EXPECT_EQ(d.NewColour, 9);
  EXPECT_EQ(d.RunLength, 5);
}

TEST(BlockReader, CountBlocksKeepsEightBits) {
  const struct {
    int32_t length;
    uint8_t count;
  } cases[] = {{0, 1},       {2, 1},       {4093, 1},           {4094, 2},       {307202, 76},
               {1048573, 0}, {1048574, 1}, {1048573 + 4096, 1}, {0x7FFFFFFF, 1}, {0x7FFFFFFE, 1}};
  for (const auto& c : cases) EXPECT_EQ(CountBlocks(c.length), c.count) << c.length;
}

// File byte at `offset` of the length tables: distinct enough to tell apart
// where the extra byte came from.
uint8_t PatternByte(size_t offset) {
  return static_cast<uint8_t>(offset * 7 + 3);
}

TEST(BlockReader, FileLengthsGiveTheirReadsAndExtraByte) {
  struct Case {
    size_t length;
    std::vector<uint16_t> reads;  // empty: `full` reads of 4096 and one of `last`
    size_t full;
    uint16_t last;
    uint16_t extra_position;  // 1-based position in ReadBuffer
    // File offset the extra byte came from; -1: past ReadBuffer (decodes as
    // 00h); -2: not from this file.
    int extra_offset;
  };
  const Case cases[] = {
      {2, {0}, 0, 0, 1, 0},
      {4093, {4091}, 0, 0, 4092, -2},
      {4094, {4092, 0}, 0, 0, 1, 2},
      {4098, {4096, 0}, 0, 0, 1, 2},
      {4099, {4096, 1}, 0, 0, 2, 4099 - 4096},
      {307202, {}, 75, 0, 1, 307202 - 4096},
      {1048573, {}, 255, 4091, 4092, 1048573 - 4096},
      {1048574, {4096}, 0, 0, 4097, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    FakeFile file;
    file.bytes.resize(c.length);
    file.bytes[0] = 0x02;  // width 640
    file.bytes[1] = 0x80;
    for (size_t i = 2; i < c.length; ++i) file.bytes[i] = PatternByte(i);
    Outlets out;
    out.log_calls = false;
    // Earlier pictures left this in ReadBuffer.
    memset(ReadBuffer, 0xA5, sizeof ReadBuffer);
    DecodePicture(file, out, /*first=*/false);

    std::vector<uint16_t> want = c.reads;
    if (want.empty()) {
      want.assign(c.full, 4096);
      want.push_back(c.last);
    }
    EXPECT_EQ(file.reads, want);
    EXPECT_EQ(out.masks, static_cast<int>(want.size()));
    EXPECT_EQ(out.unmasks, static_cast<int>(want.size()));
    EXPECT_EQ(BytesRead, c.extra_position);
    // The last byte decoded is the extra one.
    uint8_t extra;
    if (c.extra_offset == -1) {
      extra = 0x00;
    } else if (c.extra_offset == -2) {
      extra = 0xA5;  // a single read of 4091 bytes: what was there before
    } else {
      extra = file.bytes[c.extra_offset];
    }
    EXPECT_EQ(Decoder.NewColour, extra >> 4);
    EXPECT_EQ(Decoder.RunLength, (extra & 0x0F) + 1);
    if (c.extra_offset >= 0) {
      EXPECT_EQ(ReadBuffer[c.extra_position - 1], extra);
    }
  }
}

TEST(BlockReader, OneColourRowAcrossABlockBoundaryIsOneSpan) {
  // 640 wide, every row forty runs of 16 pixels in the row's own colour:
  // row 102 holds data bytes 4080 to 4119, across the end of the first block.
  FakeFile file({0x02, 0x80});
  for (int row = 0; row < 110; ++row) {
    for (int i = 0; i < 40; ++i) file.bytes.push_back(MakeRunByte(1 + row % 15, 16));
  }
  Outlets out;
  out.log_calls = false;
  DecodePicture(file, out);
  ASSERT_EQ(file.reads.size(), 2u);
  ASSERT_EQ(out.spans.size(), 110u);
  for (int row = 0; row < 110; ++row) {
    EXPECT_EQ(out.spans[row], (Span{0, 639, static_cast<uint16_t>(row), uint8_t(1 + row % 15)}));
  }
  EXPECT_EQ(out.hooks, 110);
}

TEST(BlockReader, WellFormedFileIgnoresWhatReadBufferHeld) {
  // 3 rows of 20 with colour changes, colour 0 stretches and a row that
  // ends in colour 0; the extra byte only closes the last row.
  const Bytes picture = {0x00, 0x14, 0x1B, 0x03, 0x43, 0x0F, 0x53, 0x2F, 0x23};
  std::vector<Span> first;
  for (int fill = -1; fill < 256; fill += 17) {
    FakeFile file(picture);
    Outlets out;
    out.log_calls = false;
    if (fill >= 0) memset(ReadBuffer, fill, sizeof ReadBuffer);
    DecodePicture(file, out, /*first=*/fill < 0);
    EXPECT_EQ(out.hooks, 3);
    for (const Span& span : out.spans) EXPECT_LT(span.x2, 20);
    if (fill < 0) {
      first = out.spans;
    } else {
      EXPECT_EQ(out.spans, first) << "ReadBuffer held " << fill;
    }
  }
  EXPECT_EQ(first.back(), (Span{0, 19, 2, 2}));
}

TEST(BlockReader, DataEndingInsideARowDependsOnTheExtraByte) {
  // Row 0: colour 2 at 0-15, colour 1 at 16-18; the extra byte is at
  // position 3, which this file's reads do not fill.
  const Bytes picture = {0x00, 0x14, 0x2F, 0x12};
  const struct {
    uint8_t held;
    bool last_stretch_drawn;
  } cases[] = {{0x00, true}, {0x1F, false}, {0x10, false}, {0x2F, true}};
  for (const auto& c : cases) {
    FakeFile file(picture);
    Outlets out;
    memset(ReadBuffer, 0, sizeof ReadBuffer);
    ReadBuffer[2] = c.held;
    DecodePicture(file, out, /*first=*/false);
    std::vector<std::string> want = {"span(0,15,0,2)"};
    if (c.last_stretch_drawn) want.push_back("span(16,18,0,1)");
    EXPECT_EQ(out.calls, want) << int(c.held);
  }
}

TEST(BlockReader, RowsPastTheScreenReachTheSinkAndNeverComeBack) {
  // 16 wide, one 16-pixel run per row. 600 rows: one span for each row.
  // 70,000 rows: rows past 65,535 keep to the bottom, never back to the top.
  for (const uint32_t rows : {600u, 70000u}) {
    FakeFile file({0x00, 0x10});
    for (uint32_t r = 0; r < rows; ++r) file.bytes.push_back(MakeRunByte(1 + r % 15, 16));
    Outlets out;
    out.log_calls = false;
    DecodePicture(file, out);
    ASSERT_EQ(out.spans.size(), rows);
    EXPECT_EQ(out.hooks, static_cast<int>(rows));
    uint32_t below_screen = 0;
    uint16_t last_row = 0;
    for (uint32_t r = 0; r < rows; ++r) {
      const Span& s = out.spans[r];
      ASSERT_EQ(s, (Span{0, 15, s.row, uint8_t(1 + r % 15)})) << r;
      if (r < 65535) {
        ASSERT_EQ(s.row, r);
      }
      ASSERT_GE(s.row, last_row) << r;
      last_row = s.row;
      if (s.row >= kScreenRows) ++below_screen;
    }
    EXPECT_EQ(below_screen, rows - kScreenRows);
  }
}

}  // namespace
