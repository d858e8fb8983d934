#include "block_reader.hpp"

WERB_STATE uint8_t ReadBuffer[kReadBufferBytes];
WERB_STATE uint16_t BytesRead;
WERB_STATE uint8_t BlockCount;
WERB_STATE SpanDecoder Decoder;

uint8_t CountBlocks(int32_t length) {
  // (L + 2) div 4096 + 1, kept to 8 bits. Unsigned, so that no length can
  // overflow the sum.
  const uint32_t l = static_cast<uint32_t>(length < 0 ? 0 : length);
  return static_cast<uint8_t>(((l + 2u) / 4096u + 1u) & 0xFFu);
}

void ReadAndDecode(FileObject& file, uint8_t block_count) {
  BlockCount = block_count;
  ReadAndDrawWith(BlockCount,
                  [&file](uint8_t* buffer, uint16_t n) { return ReadBlock(file, buffer, n); });
}
