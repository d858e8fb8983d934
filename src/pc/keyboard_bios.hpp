// The keyboard BIOS: the IRQ1 handler that puts keystrokes into the buffer
// in the BIOS data area (head and tail words at 1Ah and 1Ch, 16 slots at
// 1Eh-3Dh, one always free), and INT 16h's key read.
#pragma once

#include <stdint.h>

#include "bios_data_area.hpp"
#include "front_end.hpp"

namespace pc {

namespace keyboard_bios {

// The buffer empty, its bounds where the BIOS keeps them.
void Reset(BiosDataArea& bda);
bool BufferEmpty(const BiosDataArea& bda);
// IRQ1: the keystroke in at the tail; a full buffer drops it.
void StoreKeystroke(BiosDataArea& bda, uint16_t key_word);
// INT 16h with these registers. AH=00h and 10h wait for a keystroke (the
// front end types one) and take it out at the head; without a front end an
// empty buffer gives AX=0.
void Call(BiosDataArea& bda, FrontEnd* front, uint16_t& ax);

}  // namespace keyboard_bios

}  // namespace pc
