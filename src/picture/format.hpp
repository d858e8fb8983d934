// The picture file: a two-byte width, high byte first, then one byte per run
// of 1 to 16 pixels (colour in bits 7-4, length - 1 in bits 3-0), rows laid
// from the top-left corner. No height, palette or terminator.
#pragma once

#include <stdint.h>

constexpr uint16_t kMinPictureWidth = 16;
constexpr uint16_t kMaxPictureWidth = 640;
constexpr uint16_t kHeaderBytes = 2;
constexpr uint16_t kScreenRows = 480;
constexpr uint16_t kScreenColumns = 640;
constexpr uint16_t kMaxRunLength = 16;
// The longest file that the 8-bit block count reads whole.
constexpr int32_t kMaxPictureFileBytes = 1048573;

inline bool PictureWidthValid(uint16_t width) {
  return width >= kMinPictureWidth && width <= kMaxPictureWidth;
}
inline uint16_t HeaderWidth(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}
inline uint8_t RunColour(uint8_t run_byte) { return static_cast<uint8_t>(run_byte >> 4); }
inline uint16_t RunLength(uint8_t run_byte) { return static_cast<uint16_t>((run_byte & 0x0F) + 1); }
inline uint8_t MakeRunByte(uint8_t colour, uint16_t length) {
  return static_cast<uint8_t>(colour << 4 | (length - 1));
}
