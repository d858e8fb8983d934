// A block of run bytes decoded into rows of colour numbers instead of spans:
// the quick way of drawing where display memory is a model that can take a
// whole row at once.
//
// The bytes go through DecodeRunByte as everywhere else, so the decoder's
// fields come out as they would. Each run's pixels are written as soon as the
// run is decoded, into linear rows of 640 colour numbers (row r at r x 640,
// columns from 640 on running into the next row, as display memory does),
// where 0 means "not drawn". What the spans would have drawn by the end of the
// block, the rows then hold, except for two things that the caller sees to:
// the last span given out is taken out of the rows again, so that the caller
// draws it through the exact fill (which leaves the adapter's registers and
// latches as they would be), and the span still pending, which nothing has
// drawn yet, is taken out too.
#pragma once

#include <stdint.h>

#include "decoder.hpp"

constexpr uint32_t kColourRowPixels = 640;
// The most bytes that one block decoded into colour rows may have.
constexpr uint16_t kColourRowsBlockBytes = 4096;

struct ColourSpan {
  uint16_t x1;
  uint16_t x2;
  uint16_t row;
  uint8_t colour;
};

// What a block decoded into colour rows leaves for the caller to do.
struct ColourRowsBlock {
  bool gave_span = false;   // the block gave out a span: `last`
  ColourSpan last{};        // the last span given out, not in the rows
  bool closed_row = false;  // the block closed at least one row
  uint16_t first_row = 0;   // the rows that may hold colours: first_row to
  uint16_t end_row = 0;     // end_row inclusive
};

namespace colour_rows_detail {

// The compiler's own memset: this header is also seen (not used) where the
// show is built without a C library.
inline void Fill(uint8_t* at, uint8_t value, uint32_t count) {
  __builtin_memset(at, value, count);
}

inline uint8_t* At(uint8_t* rows, uint32_t row, uint32_t column) {
  return rows + row * kColourRowPixels + column;
}

// Sixteen pixels of each colour, for a run written in one copy.
struct RunPixels {
  uint8_t of[16][16];
  constexpr RunPixels() : of{} {
    for (int c = 0; c < 16; ++c) {
      for (int k = 0; k < 16; ++k) of[c][k] = static_cast<uint8_t>(c);
    }
  }
};
inline constexpr RunPixels kRunPixels{};

inline void FillRun(uint8_t* at, uint8_t colour) {
  __builtin_memcpy(at, kRunPixels.of[colour & 0x0F], 16);
}

// The most rows that a block can begin: each byte closes at most one row.
constexpr uint32_t kBlockRowsMost = kColourRowsBlockBytes + 1;

}  // namespace colour_rows_detail

// Decodes `count` bytes (at most kColourRowsBlockBytes) into `rows`, which
// must be all 0 from row d.Row on and hold at least d.Row + 2 + (15 + 16 * count) / d.PictureWidth
// rows of 640 pixels plus 32 bytes. Afterwards the rows hold the colours that the spans given out
// before `out.last` draw; every other pixel is 0.
inline void DecodeIntoColourRows(SpanDecoder& decoder, const uint8_t* bytes, uint16_t count,
                                 uint8_t* rows, ColourRowsBlock& out) {
  using colour_rows_detail::At;
  using colour_rows_detail::Fill;
  using colour_rows_detail::FillRun;
  using colour_rows_detail::kBlockRowsMost;
  // The fields and the outcome stay in registers: every store into the rows
  // might otherwise alias them.
  SpanDecoder d = decoder;
  ColourSpan last{};
  bool gave_span = false;
  bool closed_row = false;
  const uint16_t first_row = d.Row;
  // A row end carries the pixels of a run past the picture's edge onto the
  // next row: for each row that the block begins (first_row + 1 on), the
  // number of pixels carried onto it. Written before it is read.
  uint16_t carry[kBlockRowsMost];
  // The span pending from the block before is drawn here like every run.
  if (d.SpanColour != 0 && d.Column > d.SpanStart) {
    Fill(At(rows, d.Row, d.SpanStart), d.SpanColour, d.Column - d.SpanStart);
  }
  // Every run writes 16 pixels; those past its end (never more than 15 past
  // Column) are overwritten by the next run or cleared at the row end.
  const auto sink = [&](uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour) {
    last = ColourSpan{x1, x2, row, colour};
    gave_span = true;
  };
  const auto row_close = [&] {
    Fill(At(rows, d.Row, d.Column), 0, 16);
    // The pixels carried onto the next row, in the colour they carry (in a
    // 640-wide picture they already lie there).
    FillRun(At(rows, d.Row + 1u, 0), d.SpanColour);
    carry[d.Row + 1u - first_row] = static_cast<uint16_t>(d.Column - d.PictureWidth);
    closed_row = true;
  };
  for (uint16_t i = 0; i < count; ++i) {
    DecodeRunByte(d, bytes[i], sink, row_close);
    FillRun(At(rows, d.Row, d.Column - d.RunLength), d.NewColour);
  }
  Fill(At(rows, d.Row, d.Column), 0, 16);
  decoder = d;
  out.gave_span = gave_span;
  out.last = last;
  out.closed_row = closed_row;
  out.first_row = first_row;
  out.end_row = static_cast<uint16_t>(d.Row + 1);

  // Out again: the last span given out, and the one pending.
  if (gave_span) {
    const ColourSpan& s = last;
    Fill(At(rows, s.row, s.x1), 0, s.x2 - s.x1 + 1u);
    // What began its row, if this block began it.
    const uint16_t last_carry = s.row > first_row ? carry[s.row - first_row] : 0;
    // If it began with pixels carried onto its row, the row before gave out
    // its part past the picture's edge before it; where that part runs onto
    // this row (widths of 626 or more), those pixels stay drawn.
    const uint32_t spill = d.PictureWidth + uint32_t{last_carry};
    if (s.x1 == 0 && last_carry != 0 && spill > kColourRowPixels) {
      Fill(At(rows, s.row, 0), s.colour, spill - kColourRowPixels);
    }
  }
  if (d.SpanColour != 0) Fill(At(rows, d.Row, d.SpanStart), 0, d.Column - d.SpanStart);
}
