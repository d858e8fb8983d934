// One offset of display memory as the model keeps it: a 32-bit word holding
// the four planes' bytes, plane i in bits 8i..8i+7, the leftmost of its 8
// pixels in the top bit of each byte. What spreads a plane mask to the lanes
// and what unpacks a word into its 8 colour numbers, for everything that
// reads the planes as pixels.
#pragma once

#include <stdint.h>

#include <array>

namespace pc {

// Spreads the low four bits of `bits` to byte lanes: bit i set gives FFh in lane i.
inline uint32_t PlaneLanes(uint8_t bits) {
  static constexpr uint32_t kLanes[16] = {0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF,
                                          0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00FFFFFF,
                                          0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF,
                                          0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};
  return kLanes[bits & 0x0F];
}

// Per value of one plane's byte, its 8 pixels' bits, pixel 0 (bit 7) in the
// lowest byte: four of them, shifted by the plane number and or-ed together,
// are the 8 colour numbers.
inline constexpr std::array<uint64_t, 256> kPlaneByteSpread = [] {
  std::array<uint64_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    for (int x = 0; x < 8; ++x) t[v] |= static_cast<uint64_t>((v >> (7 - x)) & 1) << (8 * x);
  }
  return t;
}();

// The colour numbers 0-15 of the 8 pixels of one plane word, pixel 0 (the
// leftmost) in the lowest byte.
inline uint64_t EightColours(uint32_t word) {
  return kPlaneByteSpread[word & 0xFF] | kPlaneByteSpread[(word >> 8) & 0xFF] << 1 |
         kPlaneByteSpread[(word >> 16) & 0xFF] << 2 | kPlaneByteSpread[word >> 24] << 3;
}

// The colour number of pixel `x` (0-7, from the left) of one plane word.
inline uint8_t ColourAt(uint32_t word, unsigned x) {
  return static_cast<uint8_t>((EightColours(word) >> (8 * (x & 7))) & 0x0F);
}

// The 8 colour numbers of EightColours two to a byte, the left pixel in the
// high four bits: pixels 2k and 2k + 1 in byte k of the result.
inline uint32_t EightColoursAsNibbles(uint64_t eight) {
  // Pixel 2k to the high half of 16-bit lane k's low byte, pixel 2k + 1 to
  // its low half; then the lanes' low bytes side by side.
  uint64_t n = (eight << 4 | eight >> 8) & 0x00FF00FF00FF00FFull;
  n = (n | n >> 8) & 0x0000FFFF0000FFFFull;
  return static_cast<uint32_t>(n | n >> 16);
}

}  // namespace pc
