#include "keyboard_bios.hpp"

namespace pc::keyboard_bios {

namespace {
// The slot after `slot`, round the buffer.
uint16_t NextSlot(uint16_t slot) {
  const uint16_t next = static_cast<uint16_t>(slot + 2);
  return next >= kBdaKeyboardEnd ? kBdaKeyboardStart : next;
}
}  // namespace

void Reset(BiosDataArea& bda) {
  bda.SetWord(kBdaKeyboardHead, kBdaKeyboardStart);
  bda.SetWord(kBdaKeyboardTail, kBdaKeyboardStart);
  bda.SetWord(kBdaKeyboardBufferStart, kBdaKeyboardStart);
  bda.SetWord(kBdaKeyboardBufferEnd, kBdaKeyboardEnd);
}

bool BufferEmpty(const BiosDataArea& bda) {
  return bda.Word(kBdaKeyboardHead) == bda.Word(kBdaKeyboardTail);
}

void StoreKeystroke(BiosDataArea& bda, uint16_t key_word) {
  const uint16_t tail = bda.Word(kBdaKeyboardTail);
  const uint16_t next = NextSlot(tail);
  if (next == bda.Word(kBdaKeyboardHead)) return;  // buffer full: the BIOS drops it
  bda.SetWord(tail, key_word);
  bda.SetWord(kBdaKeyboardTail, next);
}

void Call(BiosDataArea& bda, FrontEnd* front, uint16_t& ax) {
  const uint8_t ah = static_cast<uint8_t>(ax >> 8);
  if (ah != 0x00 && ah != 0x10) return;
  // Wait for a keystroke and take it out at the head. The BIOS lets IRQ1
  // through while it waits only if the program did; a front end types here.
  while (BufferEmpty(bda)) {
    if (front == nullptr) {
      ax = 0;
      return;
    }
    front->AwaitKeystroke();
  }
  const uint16_t head = bda.Word(kBdaKeyboardHead);
  ax = bda.Word(head);
  bda.SetWord(kBdaKeyboardHead, NextSlot(head));
}

}  // namespace pc::keyboard_bios
