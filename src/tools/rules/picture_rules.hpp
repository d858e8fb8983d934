// The rules of the picture format as werbpic check tells them: what a file
// holds and each way in which it is not well-formed, at the byte offset
// where it shows. Only the bytes that the show reads are looked at.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

namespace inspect {

struct Finding {
  uint64_t offset;
  std::string what;
};

struct PictureSummary {
  uint64_t bytes = 0;  // the file's length
  uint16_t width = 0;
  uint64_t rows = 0;  // whole rows in what the show reads
};

// How much of a file of `length` bytes the show reads: the header and the
// blocks that its 8-bit block count lets it read.
uint64_t BytesTheShowReads(uint64_t length);

// The most findings of one kind that are told one by one; the rest are
// counted in one more finding.
constexpr size_t kFindingsOfAKind = 100;

// Looks at a file of `length` bytes whose first `size` bytes are `data`
// (`size` is at least the smaller of `length` and BytesTheShowReads(length)).
// Findings go to `found` in offset order, at most `cap` of a kind.
PictureSummary CheckPicture(const uint8_t* data, size_t size, uint64_t length, size_t cap,
                            const std::function<void(const Finding&)>& found);

// The summary line: "width 20, 2 rows, 5 bytes, 3 runs".
std::string SummaryText(const PictureSummary& summary);

}  // namespace inspect
