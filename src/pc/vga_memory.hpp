// The VGA's display memory at segment A000h: 65,536 offsets, each one plane
// word (plane_word.hpp), and the 32-bit latch that every read loads. Reads
// and writes go through the Graphics Controller's rules; offsets from 65,536
// on do not exist.
#pragma once

#include <stdint.h>

#include <array>

#include "graphics_controller.hpp"
#include "hardware/pc_addresses.hpp"

namespace pc {

using ::kVideoSegment;
constexpr uint32_t kPlaneBytes = kDisplayMemoryBytes;

class VgaMemory {
 public:
  // All four planes and the latch cleared.
  void Reset() {
    Clear();
    latch_ = 0;
  }
  // All four planes cleared, as a mode set does; the latch keeps its value.
  void Clear() { words_.fill(0); }

  // A byte read: the latch takes the offset's word, the controller picks the plane.
  uint8_t Read(uint16_t offset, const GraphicsController& gc) {
    latch_ = words_[offset];
    return gc.PlaneRead(latch_);
  }
  // A byte written under the controller's write rule.
  void Write(uint16_t offset, uint8_t value, const GraphicsController& gc) {
    words_[offset] = gc.Stored(value, latch_);
  }
  // `count` such writes at offset, offset + 1, ..., none past the last
  // offset. The latch and the registers stay as they are through the run,
  // so every byte stores the same word.
  void WriteRun(uint16_t offset, uint16_t count, uint8_t value, const GraphicsController& gc) {
    const uint32_t word = gc.Stored(value, latch_);
    uint32_t* at = words_.data() + offset;
    for (uint16_t i = 0; i < count; ++i) at[i] = word;
  }

  uint32_t Latch() const { return latch_; }
  uint32_t Word(uint32_t offset) const { return words_[offset]; }
  void SetWord(uint32_t offset, uint32_t word) { words_[offset] = word; }
  const uint32_t* Words() const { return words_.data(); }
  uint32_t* Words() { return words_.data(); }

 private:
  // On a cache line of its own start, so that a row (80 words) is whole lines.
  alignas(64) std::array<uint32_t, kPlaneBytes> words_{};
  uint32_t latch_ = 0;
};

}  // namespace pc
