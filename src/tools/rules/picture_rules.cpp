#include "rules/picture_rules.hpp"

#include <algorithm>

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

// What one walk over the runs finds: the pixel stream laid in rows of
// `width`, a run past a row's end carrying on at the start of the next.
struct Walk {
  uint64_t pixels = 0;
  uint64_t crossings = 0;
  uint64_t first_hidden = 0;  // offset of the run that reaches row 480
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
  const uint64_t width = s.width;
  const uint64_t screen_end = uint64_t{kScreenRows} * width;

  // The first walk counts, so that the second can tell each finding in
  // order, with the totals it needs.
  Walk total;
  for (uint64_t at = kHeaderBytes; at < end; ++at) {
    const uint64_t length_here = RunLength(data[at]);
    if (total.pixels % width + length_here > width) ++total.crossings;
    if (total.pixels <= screen_end && total.pixels + length_here > screen_end) {
      total.first_hidden = at;
    }
    total.pixels += length_here;
  }
  s.rows = total.pixels / width;

  uint64_t pixels = 0, crossings = 0;
  for (uint64_t at = kHeaderBytes; at < end; ++at) {
    const uint8_t run = data[at];
    const uint64_t length_here = RunLength(run);
    const uint64_t column = pixels % width;
    if (column + length_here > width) {
      ++crossings;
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
    if (s.rows > kScreenRows && at == total.first_hidden) {
      found({at,
             Num(s.rows) + " rows, more than 480: rows from 480 on (from this byte) do not show"});
    }
    pixels += length_here;
  }
  const uint64_t left = total.pixels % width;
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
