// The display refresh switch, the keyboard interrupt line at the 8259A, and
// the BIOS keyboard buffer.
#pragma once

#include <stdint.h>

#include "hardware/pc_addresses.hpp"

constexpr uint8_t kKeyboardIrqBit = 0x02;

// Non-zero: refresh off (INT 10h AX=1201h BL=36h); zero: on (AX=1200h).
void SetScreenBlank(uint16_t blank);
void MaskKeyboardIrq();
void UnmaskKeyboardIrq();
// tail := head: every waiting keystroke is dropped.
void FlushKeyboardBuffer();
// True when the BIOS keyboard buffer holds a keystroke; takes nothing out.
bool KeyWaiting();
