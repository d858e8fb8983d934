#include "rules/picture_rules.hpp"

#include <string.h>

#include <algorithm>
#include <vector>

#include "picture/block_reader.hpp"
#include "picture/format.hpp"

namespace inspect {

namespace {

std::string Num(uint64_t n) {
  return std::to_string(n);
}
std::string Plural(uint64_t n, const char* one, const char* many) {
  return Num(n) + " " + (n == 1 ? one : many);
}

// A crossing told one by one: where, which run, and how far it reaches
// past the end of which row.
struct Crossing {
  uint64_t offset;
  uint8_t run;
  uint64_t row;
  uint32_t past;
};

}  // namespace

uint64_t BytesTheShowReads(uint64_t length) {
  if (length <= static_cast<uint64_t>(kMaxPictureFileBytes)) return length;
  const uint8_t count = CountBlocks(static_cast<int32_t>(std::min<uint64_t>(length, INT32_MAX)));
  return std::min<uint64_t>(length,
                            kHeaderBytes + uint64_t{count == 0 ? 256u : count} * kReadBufferBytes);
}

PictureSummary CheckPicture(const uint8_t* data, size_t size, uint64_t length, size_t cap,
                            const std::function<void(const Finding&)>& found) {
  PictureSummary s;
  s.bytes = length;
  if (length < kHeaderBytes || size < kHeaderBytes) {
    found({length,
           "shorter than 2 bytes: the show takes the missing header bytes from what the "
           "picture before left (0 for the first)"});
    return s;
  }
  s.width = HeaderWidth(data[0], data[1]);
  if (!PictureWidthValid(s.width)) {
    found({0, "width " + Num(s.width) + " is out of range (16 to 640): the show ends here"});
    return s;
  }
  const uint64_t read = BytesTheShowReads(length);
  const uint64_t end = std::min<uint64_t>(read, size);
  const uint32_t width = s.width;

  // One walk: the column and row after each run, the crossings to tell and
  // where the counted rest begins, and the run that reaches past row 480.
  std::vector<Crossing> told;
  uint64_t row = 0, crossings = 0, more_at = 0, first_hidden = 0;
  uint32_t column = 0;
  bool hidden = false;
  const auto step = [&](uint64_t at) {
    const uint8_t run = data[at];
    column += RunLength(run);
    if (column >= width) {
      if (column > width) {
        ++crossings;
        if (crossings <= cap) {
          told.push_back({at, run, row, column - width});
        } else if (crossings == cap + 1) {
          more_at = at;
        }
      }
      column -= width;  // a run is never longer than a row
      ++row;
    }
    if (row >= kScreenRows && !hidden && (row > kScreenRows || column > 0)) {
      hidden = true;
      first_hidden = at;
    }
  };
  // Eight runs at a time where they end inside the row they begin in (their
  // lengths added in one 64-bit word), else one at a time.
  uint64_t at = kHeaderBytes;
  for (; at + 8 <= end; at += 8) {
    uint64_t eight;
    memcpy(&eight, data + at, sizeof eight);
    const uint32_t pixels =
        static_cast<uint32_t>(((eight & 0x0F0F0F0F0F0F0F0Full) * 0x0101010101010101ull) >> 56) + 8;
    if (column + pixels < width && (row < kScreenRows || hidden)) {
      column += pixels;
    } else {
      for (uint64_t i = at; i < at + 8; ++i) step(i);
    }
  }
  for (; at < end; ++at) step(at);
  s.rows = row;

  // Told in offset order; at one offset a crossing before the rows past 480.
  const bool tell_hidden = hidden && s.rows > kScreenRows;
  bool hidden_told = false;
  const auto tell_hidden_before = [&](uint64_t offset) {
    if (tell_hidden && !hidden_told && first_hidden < offset) {
      found({first_hidden, Num(s.rows) +
                               " rows, more than 480: rows from 480 on (from this byte) do not show"});
      hidden_told = true;
    }
  };
  for (const Crossing& c : told) {
    tell_hidden_before(c.offset);
    const uint64_t length_here = RunLength(c.run);
    found({c.offset, "run of " + Plural(length_here, "pixel", "pixels") + " in colour " +
                         Num(RunColour(c.run)) + " crosses the end of row " + Num(c.row) + " by " +
                         Plural(c.past, "pixel", "pixels")});
  }
  if (crossings > cap) {
    tell_hidden_before(more_at);
    found({more_at, Plural(crossings - cap, "more run crosses", "more runs cross") +
                        " the end of a row from here on (not told one by one)"});
  }
  tell_hidden_before(UINT64_MAX);
  const uint64_t left = column;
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

std::string SummaryText(const PictureSummary& r) {
  const uint64_t runs = r.bytes > kHeaderBytes ? r.bytes - kHeaderBytes : 0;
  std::string s;
  if (r.bytes < kHeaderBytes) {
    s = "no width";
  } else if (!PictureWidthValid(r.width)) {
    s = "width " + Num(r.width) + " (out of range)";
  } else {
    s = "width " + Num(r.width) + ", " + Plural(r.rows, "row", "rows");
  }
  return s + ", " + Plural(r.bytes, "byte", "bytes") + ", " + Plural(runs, "run", "runs");
}

}  // namespace inspect
