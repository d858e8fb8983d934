// The 8259A interrupt controller as the show meets it: the interrupt mask
// register at port 21h, and the keyboard on the IRQ1 line, whose keystrokes
// wait there while bit 1 of the mask is set.
#pragma once

#include <stdint.h>

#include <cstddef>
#include <deque>

#include "hardware/pc_addresses.hpp"

namespace pc {

using ::kPicMaskPort;

class InterruptController {
 public:
  // A mask register of `mask` and no keystroke waiting.
  void Reset(uint8_t mask) {
    mask_ = mask;
    waiting_.clear();
  }
  uint8_t Mask() const { return mask_; }
  void SetMask(uint8_t mask) { mask_ = mask; }
  // IRQ1 is taken only while bit 1 of the mask register is clear.
  bool Irq1Open() const { return (mask_ & 0x02) == 0; }

  // A keystroke (BIOS key word) from the keyboard, raising IRQ1.
  void KeyPressed(uint16_t key_word) { waiting_.push_back(key_word); }
  // The keystrokes not yet taken.
  size_t Waiting() const { return waiting_.size(); }
  // The first keystroke waiting, taken while the line is let through;
  // false when none is, or the line is masked.
  bool TakeKeystroke(uint16_t& key_word) {
    if (!Irq1Open() || waiting_.empty()) return false;
    key_word = waiting_.front();
    waiting_.pop_front();
    return true;
  }

 private:
  uint8_t mask_ = 0;
  std::deque<uint16_t> waiting_;
};

}  // namespace pc
