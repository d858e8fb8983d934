// The block reader: the data of the open picture file in blocks of up to 4096
// bytes into the one ReadBuffer, every byte fed to the decoder, whose spans
// are drawn with FillSpan and whose row ends empty the keyboard buffer.
#pragma once

#include <stdint.h>

#include "decoder.hpp"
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
template <typename SpanSink, typename RowCloseHook, typename ReadFn, typename MaskFn,
          typename UnmaskFn>
inline void ReadAndDecodeWith(uint8_t& block_count, ReadFn&& read, MaskFn&& mask, UnmaskFn&& unmask,
                              SpanSink&& sink, RowCloseHook&& row_close) {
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
    for (uint16_t p = 0; p < in_buffer; ++p) DecodeRunByte(d, ReadBuffer[p], sink, row_close);
    // Past the end of ReadBuffer the extra position holds nothing: it
    // decodes as a byte of colour 0, which gives out what is pending.
    if (BytesRead > kReadBufferBytes) DecodeRunByte(d, 0x00, sink, row_close);
    Decoder = d;
  } while (block_count != 0);
}
