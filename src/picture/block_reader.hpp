// The block reader: the data of the open picture file in blocks of up to 4096
// bytes into the one ReadBuffer, every byte fed to the decoder, whose spans
// are drawn with FillSpan and whose row ends empty the keyboard buffer.
#pragma once

#include <stdint.h>

#include "colour_rows.hpp"
#include "decoder.hpp"
#include "hardware/bus.hpp"
#include "hardware/controls.hpp"
#include "hardware/graphics.hpp"
#include "platform/platform.hpp"

constexpr uint16_t kReadBufferBytes = 4096;

// Program state of the picture reader. ReadBuffer positions 1 to 4096 are
// indices 0 to 4095 here; it is zero at start and never cleared.
extern uint8_t ReadBuffer[kReadBufferBytes];
extern uint16_t BytesRead;
extern uint8_t BlockCount;
extern SpanDecoder Decoder;

// Number of data reads for a file of `length` bytes, in 8 bits.
uint8_t CountBlocks(int32_t length);

// Reads and decodes the rest of `file` (positioned after the header).
void ReadAndDecode(FileObject& file, uint8_t block_count);

// The block loop with outlets of the caller's choice, for tools and tests.
// Returns nothing; the decoder state is left as the extra byte left it.
// `block(decoder, bytes, count)` may decode a whole block in one step with
// the same outcome as the outlets, and says whether it did.
template <typename SpanSink, typename RowCloseHook, typename ReadFn, typename MaskFn,
          typename UnmaskFn, typename BlockFn>
inline void ReadAndDecodeWith(uint8_t& block_count, ReadFn&& read, MaskFn&& mask, UnmaskFn&& unmask,
                              SpanSink&& sink, RowCloseHook&& row_close, BlockFn&& block) {
  do {
    mask();
    BytesRead = read(ReadBuffer, kReadBufferBytes);
    unmask();
    block_count = static_cast<uint8_t>(block_count - 1);
    if (block_count == 0) BytesRead = static_cast<uint16_t>(BytesRead + 1);
    // The fields stay in registers while the block decodes; nothing but the
    // decoder looks at them meanwhile.
    SpanDecoder d = Decoder;
    const uint16_t in_buffer = BytesRead < kReadBufferBytes ? BytesRead : kReadBufferBytes;
    if (!block(d, static_cast<const uint8_t*>(ReadBuffer), in_buffer)) {
      for (uint16_t p = 0; p < in_buffer; ++p) DecodeRunByte(d, ReadBuffer[p], sink, row_close);
    }
    // Past the end of ReadBuffer the extra position holds nothing: it
    // decodes as a byte of colour 0, which gives out what is pending.
    if (BytesRead > kReadBufferBytes) DecodeRunByte(d, 0x00, sink, row_close);
    Decoder = d;
  } while (block_count != 0);
}

template <typename SpanSink, typename RowCloseHook, typename ReadFn, typename MaskFn,
          typename UnmaskFn>
inline void ReadAndDecodeWith(uint8_t& block_count, ReadFn&& read, MaskFn&& mask, UnmaskFn&& unmask,
                              SpanSink&& sink, RowCloseHook&& row_close) {
  ReadAndDecodeWith(block_count, read, mask, unmask, sink, row_close,
                    [](SpanDecoder&, const uint8_t*, uint16_t) { return false; });
}

// A whole block drawn at once where the bus can, or the stretches within
// rows drawn by the bus and only the bytes that close rows decoded here;
// else false.
inline bool DrawBlock(SpanDecoder& d, const uint8_t* bytes, uint16_t count) {
  ColourRowsBlock end;
  if (bus::PaintRunBytes(d, bytes, count, end)) {
    if (end.closed_row) FlushKeyboardBuffer();
    if (end.gave_span) FillSpan(end.last.x1, end.last.x2, end.last.row, end.last.colour);
    return true;
  }
  const uint8_t* const stop = bytes + count;
  const uint8_t* p = bus::DrawWithinRow(d, bytes, stop);
  if (p == nullptr) return false;
  while (p != stop) {
    DecodeRunByte(
        d, *p++,
        [](uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour) {
          FillSpan(x1, x2, row, colour);
        },
        [] { FlushKeyboardBuffer(); });
    p = bus::DrawWithinRow(d, p, stop);
  }
  return true;
}

// The show's block loop: the reads with the keyboard interrupt held off, the
// spans drawn with FillSpan, the keyboard buffer emptied at every row end;
// whole blocks at once where the bus can (bus::PaintRunBytes).
template <typename ReadFn>
inline void ReadAndDrawWith(uint8_t& block_count, ReadFn&& read) {
  ReadAndDecodeWith(
      block_count, read, [] { MaskKeyboardIrq(); }, [] { UnmaskKeyboardIrq(); },
      [](uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour) { FillSpan(x1, x2, row, colour); },
      [] { FlushKeyboardBuffer(); },
      [](SpanDecoder& d, const uint8_t* bytes, uint16_t count) {
        return DrawBlock(d, bytes, count);
      });
}
