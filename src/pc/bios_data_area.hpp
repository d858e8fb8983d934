// The BIOS data area (segment 0040h) as far as the model keeps it: its first
// 256 bytes, and the offsets in it that the video and keyboard BIOS use.
#pragma once

#include <stdint.h>

#include <array>

#include "hardware/pc_addresses.hpp"

namespace pc {

using ::kBdaKeyboardHead;
using ::kBdaKeyboardTail;
using ::kBdaScreenColumns;
using ::kBiosDataSegment;

constexpr uint16_t kBdaKeyboardStart = 0x1E;
constexpr uint16_t kBdaKeyboardEnd = 0x3E;  // one past the last slot
constexpr uint16_t kBdaVideoMode = 0x49;
constexpr uint16_t kBdaKeyboardBufferStart = 0x80;  // where the BIOS keeps kBdaKeyboardStart
constexpr uint16_t kBdaKeyboardBufferEnd = 0x82;    // and kBdaKeyboardEnd
constexpr uint16_t kBdaRowsLessOne = 0x84;          // text rows on the screen, less one
constexpr uint16_t kBdaSize = 0x100;

class BiosDataArea {
 public:
  void Clear() { bytes_.fill(0); }
  // Whether the byte at `offset` is one the model keeps.
  static bool Holds(uint16_t offset) { return offset < kBdaSize; }
  // Whether both bytes of the word at `offset` are.
  static bool HoldsWord(uint16_t offset) { return offset < kBdaSize - 1; }

  uint8_t Byte(uint16_t offset) const { return bytes_[offset & 0xFF]; }
  void SetByte(uint16_t offset, uint8_t value) { bytes_[offset & 0xFF] = value; }
  // A word, low byte first.
  uint16_t Word(uint16_t offset) const {
    return static_cast<uint16_t>(Byte(offset) | Byte(static_cast<uint16_t>(offset + 1)) << 8);
  }
  void SetWord(uint16_t offset, uint16_t value) {
    SetByte(offset, static_cast<uint8_t>(value & 0xFF));
    SetByte(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
  }

 private:
  std::array<uint8_t, kBdaSize> bytes_{};
};

}  // namespace pc
