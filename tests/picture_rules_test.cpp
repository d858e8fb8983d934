// werbpic check's reading of a picture file, held against the walk it made
// before it took one pass (kept here as the reference): the same findings,
// in the same words and order, and the same summary, over malformed files of
// every kind and over random ones, with and without a cap.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "picture/block_reader.hpp"
#include "picture/format.hpp"
#include "rules/picture_rules.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// --- the reference: the two-walk reading, as it was -------------------------

std::string Num(uint64_t n) {
  return std::to_string(n);
}
// Zero takes the plural: 0 gives "0 pixels", 1 "1 pixel", 3 "3 pixels".
std::string Plural(uint64_t n, const char* one, const char* many) {
  return Num(n) + " " + (n == 1 ? one : many);
}

// The running totals of the first walk. first_hidden keeps its 0 when no run passes the end of row
// 479.
struct Walk {
  uint64_t pixels = 0;
  uint64_t crossings = 0;
  uint64_t first_hidden = 0;  // offset of the run that reaches row 480
};

// `size` counts the bytes at `data`, `length` is that of the whole file, and the two may differ.
// Findings come in the order of their bytes, then the one on an unfinished last row, then the one
// on length.
inspect::PictureSummary ReferenceCheckPicture(const uint8_t* data, size_t size, uint64_t length, size_t cap,
                            const std::function<void(const inspect::Finding&)>& found) {
  inspect::PictureSummary s;
  s.bytes = length;
  // Both sizes must cover the header. One byte given of an 11-byte file ends here as well, with
  // the finding at offset 11 and width and rows left as they were initialised.
  if (length < kHeaderBytes || size < kHeaderBytes) {
    found({length,
           "shorter than 2 bytes: the show takes the missing header bytes from what the "
           "picture before left (0 for the first)"});
    return s;
  }
  s.width = HeaderWidth(data[0], data[1]);
  // Returning here also keeps a width of 0 away from the divisions below.
  if (!PictureWidthValid(s.width)) {
    found({0, "width " + Num(s.width) + " is out of range (16 to 640): the show ends here"});
    return s;
  }
  const uint64_t read = inspect::BytesTheShowReads(length);
  // The walk stops at whichever comes first, what the show reads or what was given, so it never
  // goes past `data`.
  const uint64_t end = std::min<uint64_t>(read, size);
  const uint64_t width = s.width;
  // The pixels in 480 rows, and so the position of the first pixel that does not show: 7680 at
  // width 16.
  const uint64_t screen_end = uint64_t{kScreenRows} * width;

  // The first walk counts, so that the second can tell each finding in
  // order, with the totals it needs.
  Walk total;
  for (uint64_t at = kHeaderBytes; at < end; ++at) {
    const uint64_t length_here = RunLength(data[at]);
    // A run crosses when it starts in one row and ends beyond it. At width 20, three runs of 16
    // start at columns 0, 16 and 12: the first fits, and the other two cross.
    if (total.pixels % width + length_here > width) ++total.crossings;
    // Every run has at least one pixel, so the total keeps growing and at most one run meets both
    // conditions. The <= takes in a run that starts exactly at row 480.
    if (total.pixels <= screen_end && total.pixels + length_here > screen_end) {
      total.first_hidden = at;
    }
    total.pixels += length_here;
  }
  // Only full rows count; a rest is told further down.
  s.rows = total.pixels / width;

  uint64_t pixels = 0, crossings = 0;
  for (uint64_t at = kHeaderBytes; at < end; ++at) {
    const uint8_t run = data[at];
    const uint64_t length_here = RunLength(run);
    const uint64_t column = pixels % width;
    if (column + length_here > width) {
      ++crossings;
      // With five crossings and a cap of 3, three are told singly and the fourth brings "2 more
      // runs cross". A cap of 0 gives just the summary, at the first crossing. With SIZE_MAX this
      // branch takes every crossing, so the wrapped cap + 1 is never compared.
      if (crossings <= cap) {
        found({at, "run of " + Plural(length_here, "pixel", "pixels") + " in colour " +
                       Num(RunColour(run)) + " crosses the end of row " + Num(pixels / width) +
                       " by " + Plural(column + length_here - width, "pixel", "pixels")});
      } else if (crossings == cap + 1) {
        const uint64_t more = total.crossings - cap;
        found({at, Plural(more, "more run crosses", "more runs cross") +
                       " the end of a row from here on (not told one by one)"});
      }
    }
    // Tested after the crossing, so a run that does both is told as crossing first. The test on
    // s.rows keeps 480 rows and one pixel quiet: first_hidden is set then, but no full row lies
    // past the screen.
    if (s.rows > kScreenRows && at == total.first_hidden) {
      found({at,
             Num(s.rows) + " rows, more than 480: rows from 480 on (from this byte) do not show"});
    }
    pixels += length_here;
  }
  const uint64_t left = total.pixels % width;
  // Rows are numbered from 0, so the count of full rows is also the number of the unfinished one.
  // At width 20, two runs of 16 make 32 pixels: inside row 1, after 12 of its 20.
  if (left != 0) {
    found({end, "data ends inside row " + Num(s.rows) + ", after " + Num(left) + " of its " +
                    Num(width) + " pixels"});
  }
  if (read < length) {
    found({read, "longer than 1,048,573 bytes: the show reads only the first " + Num(read) +
                     " bytes; the last " + Plural(length - read, "byte is", "bytes are") +
                     " not read"});
  }
  return s;
}

// --- the comparison ---------------------------------------------------------

struct Result {
  inspect::PictureSummary summary;
  std::vector<inspect::Finding> findings;
};

// Takes either reading as `check`, so both get the same arguments and their findings are collected
// the same way, in the order told.
template <typename Check>
Result Run(Check check, const Bytes& data, uint64_t length, size_t cap) {
  Result r;
  r.summary = check(data.data(), data.size(), length, cap,
                    [&r](const inspect::Finding& f) { r.findings.push_back(f); });
  return r;
}

void ExpectSame(const Bytes& data, uint64_t length) {
  // The caps cover no single findings, a few, the checker's own constant, and no limit in
  // practice.
  for (const size_t cap : {size_t{0}, size_t{1}, size_t{3}, inspect::kFindingsOfAKind, SIZE_MAX}) {
    SCOPED_TRACE("cap " + std::to_string(cap));
    const Result want = Run(ReferenceCheckPicture, data, length, cap);
    const Result got = Run(inspect::CheckPicture, data, length, cap);
    EXPECT_EQ(got.summary.bytes, want.summary.bytes);
    EXPECT_EQ(got.summary.width, want.summary.width);
    EXPECT_EQ(got.summary.rows, want.summary.rows);
    // Fatal, because the loop below indexes both lists by the length of one.
    ASSERT_EQ(got.findings.size(), want.findings.size());
    for (size_t i = 0; i < got.findings.size(); ++i) {
      EXPECT_EQ(got.findings[i].offset, want.findings[i].offset) << "finding " << i;
      EXPECT_EQ(got.findings[i].what, want.findings[i].what) << "finding " << i;
    }
  }
}

// The header holds the width with its high byte first: 640 becomes 0x02 0x80. Widths out of range
// are written as they are, since some cases need them.
Bytes Picture(uint16_t width, const Bytes& runs) {
  Bytes out = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width)};
  out.insert(out.end(), runs.begin(), runs.end());
  return out;
}

Bytes Repeat(const Bytes& part, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Then(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PictureRules, OnePassTellsWhatTheTwoPassesTold) {
  // A row of 640 in runs of 16 (40 bytes); of 16 in one run.
  const Bytes row640 = Repeat({0x3F}, 40), row16 = {0x5F};
  struct Case {
    const char* what;
    Bytes data;
    uint64_t extra;  // the file's length past the bytes given
  };
  Bytes crossing_at_row_480 = Repeat(row16, 480);
  // 479 rows of 16 and one run of 15 make 7679 pixels. The 0x51 after them adds two, from column
  // 15 of row 479 into row 480, so one byte brings both findings.
  crossing_at_row_480.back() = 0x5E;  // row 479 one short: the next run crosses into row 480
  crossing_at_row_480.insert(crossing_at_row_480.end(), {0x51, 0x5F, 0x5F});
  // 30000 rows of 40 bytes and the header make 1,200,002 bytes, past the 1,048,573 that the
  // finding on length names.
  Bytes long_file = Picture(640, Repeat(row640, 30000));
  const std::vector<Case> cases = {
      {"empty", {}, 0},
      {"one byte", {0x02}, 0},
      {"one byte given of a longer file", {0x02}, 10},
      {"header only", Picture(20, {}), 0},
      {"width 0", Picture(0, {0x11}), 0},
      {"width 15", Picture(15, {0x1E}), 0},
      {"width 16, one row", Picture(16, row16), 0},
      {"width 641", Picture(641, row640), 0},
      {"width 65535", Picture(65535, {}), 0},
      {"two rows of 20", Picture(20, {0x1B, 0x03, 0x43, 0x0F, 0x53}), 0},
      {"runs crossing row ends", Picture(20, {0x1F, 0x2F, 0x3F}), 0},
      {"ends inside a row", Picture(20, {0x1F, 0x2F}), 0},
      {"a run ends exactly at a row end", Picture(32, {0x1F, 0x2F}), 0},
      {"many crossings", Picture(17, Repeat({0x1F, 0x2F, 0x30}, 400)), 0},
      {"480 rows", Picture(16, Repeat(row16, 480)), 0},
      {"481 rows", Picture(16, Repeat(row16, 481)), 0},
      {"480 rows and a pixel", Picture(16, Then(Repeat(row16, 480), {0x10})), 0},
      {"a crossing run reaches row 480", Picture(16, crossing_at_row_480), 0},
      {"crossings before and after row 480",
       Picture(17, Repeat({0x1F, 0x2F, 0x30}, 3000)), 0},
      {"640 x 1000", Picture(640, Repeat(row640, 1000)), 0},
      {"longer than the show reads", long_file, 0},
      {"given short of a long file", Bytes(long_file.begin(), long_file.begin() + 5000), 3000000},
      {"a multiple of the block size long", Picture(16, Repeat(row16, 4096 * 3)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSame(c.data, c.data.size() + c.extra);
  }
}

TEST(PictureRules, OnePassTellsWhatTheTwoPassesToldOfRandomFiles) {
  // The seed is fixed and the standard defines mt19937's output, so every run tests the same
  // files.
  std::mt19937 random(27);
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE("file " + std::to_string(i));
    // Every tenth file draws a width from 0 to 699, which lets in some that are out of range. Of
    // the others, those with i divisible by 3 range from 16 to 640, and the rest from 16 to 55,
    // where a few thousand runs fill more than 480 rows.
    const uint16_t width = static_cast<uint16_t>(
        i % 10 == 0 ? random() % 700 : 16 + random() % (i % 3 == 0 ? 625 : 40));
    Bytes runs(random() % (i % 7 == 0 ? 40000 : 2000));
    // Mostly runs that fill rows of a width that is a multiple of 16 or 8,
    // with a wrong byte here and there.
    const int usual = static_cast<int>(random() % 16);
    for (uint8_t& b : runs) {
      // The colour goes into the high four bits and the usual length, less one, into the low four.
      // About one byte in fifty is wholly random.
      b = static_cast<uint8_t>(random() % 50 == 0 ? random() : (random() % 16) << 4 | usual);
    }
    const Bytes data = Picture(width, runs);
    // Every fifth file claims to be longer than the bytes given, by up to 1,999,999, so some claim
    // more than the show reads.
    const uint64_t extra = i % 5 == 0 ? random() % 2000000 : 0;
    ExpectSame(data, data.size() + extra);
  }
}

}  // namespace
