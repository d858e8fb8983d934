// libFuzzer target: werbpic check's reading of a picture, held against a
// model of the format's rules that lays the pixels out one at a time. The
// first two bytes of the input make the file longer than the bytes given
// (by up to 2 MB, so that the show's limit on what it reads comes into play);
// the rest is the file's start.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rules/picture_rules.hpp"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "werb-fuzz-check: %s\n", what);
    abort();
  }
}

enum Kind { kShort, kWidth, kCrossing, kMore, kHidden, kEndsInRow, kLonger, kNone };

Kind KindOf(const std::string& what) {
  const auto has = [&what](const char* text) { return what.find(text) != std::string::npos; };
  if (has("shorter than 2 bytes")) return kShort;
  if (has("is out of range")) return kWidth;
  if (has("crosses the end of row")) return kCrossing;
  if (has("the end of a row from here on")) return kMore;
  if (has("rows, more than 480")) return kHidden;
  if (has("data ends inside row")) return kEndsInRow;
  if (has("longer than 1,048,573 bytes")) return kLonger;
  return kNone;
}

struct Told {
  uint64_t offset;
  Kind kind;
  std::string what;
};

// The model: what the show reads, then every pixel laid at its place.
std::vector<Told> Model(const std::vector<uint8_t>& file, uint64_t length) {
  std::vector<Told> out;
  if (length < 2 || file.size() < 2) return {{length, kShort, ""}};
  const uint64_t width = uint64_t{file[0]} << 8 | file[1];
  if (width < 16 || width > 640) return {{0, kWidth, ""}};
  // The show reads the header, then (length + 2) / 4096 + 1 blocks of 4096
  // bytes, the count kept to 8 bits, 0 meaning 256.
  uint64_t read = length;
  if (length > 1048573) {
    const uint64_t clamped = length > 0x7FFFFFFF ? 0x7FFFFFFF : length;
    uint64_t blocks = ((clamped + 2) / 4096 + 1) % 256;
    if (blocks == 0) blocks = 256;
    read = std::min<uint64_t>(length, 2 + blocks * 4096);
  }
  const uint64_t end = std::min<uint64_t>(read, file.size());
  uint64_t x = 0, y = 0, pixel = 0;
  uint64_t hidden_at = 0;
  bool hidden = false;
  for (uint64_t at = 2; at < end; ++at) {
    const int run = (file[at] & 0x0F) + 1;
    uint64_t past_end = 0;
    for (int i = 0; i < run; ++i, ++pixel) {
      if (pixel == 480 * width) hidden_at = at, hidden = true;
      if (i > 0 && x == 0)
        ++past_end;  // this pixel wrapped to a new row
      else if (past_end > 0)
        ++past_end;
      if (++x == width) x = 0, ++y;
    }
    if (past_end > 0) {
      out.push_back({at, kCrossing, " by " + std::to_string(past_end) + " pixel"});
    }
  }
  // Rows past 480: told at the run that holds the first pixel of row 480.
  if (hidden && y > 480) {
    size_t i = 0;
    while (i < out.size() && out[i].offset <= hidden_at) ++i;
    out.insert(out.begin() + static_cast<long>(i),
               {hidden_at, kHidden, std::to_string(y) + " rows"});
  }
  if (x != 0) out.push_back({end, kEndsInRow, "after " + std::to_string(x) + " of its"});
  if (read < length) out.push_back({read, kLonger, "first " + std::to_string(read) + " bytes"});
  return out;
}

std::vector<Told> Checked(const std::vector<uint8_t>& file, uint64_t length, size_t cap) {
  std::vector<Told> out;
  inspect::CheckPicture(file.data(), file.size(), length, cap, [&out](const inspect::Finding& f) {
    out.push_back({f.offset, KindOf(f.what), f.what});
  });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint64_t extra = (uint64_t{data[0]} << 8 | data[1]) * 32;  // up to 2 MB more
  const std::vector<uint8_t> file(data + 2, data + size);
  const uint64_t length = file.size() + extra;

  const std::vector<Told> want = Model(file, length);
  const std::vector<Told> got = Checked(file, length, SIZE_MAX);
  Check(got.size() == want.size(), "not the findings of the model");
  for (size_t i = 0; i < got.size(); ++i) {
    Check(got[i].offset == want[i].offset, "a finding at another offset");
    Check(got[i].kind == want[i].kind, "a finding of another kind");
    Check(got[i].what.find(want[i].what) != std::string::npos, "a finding in other words");
    if (i > 0) Check(got[i - 1].offset <= got[i].offset, "findings out of order");
  }

  // With a cap, the first `cap` crossings are told, then one count of the
  // rest, and everything else as before.
  const size_t cap = 3;
  const std::vector<Told> capped = Checked(file, length, cap);
  size_t crossings = 0, j = 0;
  for (const Told& w : want) crossings += w.kind == kCrossing;
  size_t seen = 0;
  for (const Told& w : want) {
    if (w.kind == kCrossing && ++seen > cap) {
      if (seen == cap + 1) {
        Check(j < capped.size() && capped[j].kind == kMore && capped[j].offset == w.offset,
              "no count of the crossings past the cap");
        Check(capped[j].what.find(std::to_string(crossings - cap) + " more") == 0,
              "a wrong count of the crossings past the cap");
        ++j;
      }
      continue;
    }
    Check(j < capped.size() && capped[j].offset == w.offset && capped[j].kind == w.kind,
          "the cap changed another finding");
    ++j;
  }
  Check(j == capped.size(), "more findings with a cap");
  return 0;
}
