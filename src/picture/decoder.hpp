// The run-length span decoder: one run byte at a time in, one-colour spans
// out, neighbouring runs of one colour merged. Its two outlets are template
// parameters, so it knows nothing of what draws the spans.
#pragma once

#include <stdint.h>

#include "format.hpp"

struct SpanDecoder {
  uint16_t PictureWidth;
  uint16_t Column;  // where the next run begins; PictureWidth or more closes the row
  uint16_t Row;
  uint16_t SpanStart;
  uint8_t SpanColour;
  uint8_t NewColour;
  uint16_t RunLength;
};

inline void ResetDecoder(SpanDecoder& d, uint16_t picture_width) {
  d.PictureWidth = picture_width;
  d.Row = 0;
  d.SpanStart = 0;
  d.SpanColour = 0;
  d.Column = 0;
}

// SpanSink: void(uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour).
// RowCloseHook: void().
//
// Rows are 16-bit: a picture taller than 65,535 rows keeps its spans on the
// last row number, far below the screen, so the row count never comes back
// onto the screen.
template <typename SpanSink, typename RowCloseHook>
inline void DecodeRunByte(SpanDecoder& d, uint8_t run_byte, SpanSink&& sink,
                          RowCloseHook&& row_close) {
  d.RunLength = static_cast<uint16_t>((run_byte & 0x0F) + 1);
  d.NewColour = static_cast<uint8_t>(run_byte >> 4);
  if (d.Column >= d.PictureWidth) {
    row_close();
    if (d.SpanColour != 0) {
      sink(d.SpanStart, static_cast<uint16_t>(d.Column - 1), d.Row, d.SpanColour);
    }
    d.Column = static_cast<uint16_t>(d.Column - d.PictureWidth);
    d.SpanStart = 0;
    if (d.Row != 0xFFFF) d.Row = static_cast<uint16_t>(d.Row + 1);
    if (d.Column == 0) d.SpanColour = d.NewColour;
  }
  if (d.SpanColour != d.NewColour) {
    if (d.SpanColour != 0) {
      sink(d.SpanStart, static_cast<uint16_t>(d.Column - 1), d.Row, d.SpanColour);
    }
    d.SpanStart = d.Column;
    d.SpanColour = d.NewColour;
  }
  d.Column = static_cast<uint16_t>(d.Column + d.RunLength);
}
