/*
 * Works the refresh switch, the keyboard interrupt line and the BIOS key buffer through bus calls,
 * keeping no state of its own.
 */
#include "controls.hpp"

#include "hardware/bus.hpp"
#include "graphics.hpp"

void SetScreenBlank(uint16_t blank) {
  bus::Registers regs{};
  regs.ax = blank != 0 ? 0x1201 : 0x1200;
  regs.bx = 0x0036;
  bus::VideoBios(regs);
}

void MaskKeyboardIrq() {
  // Read first, so that the other seven interrupt lines keep their masks.
  const uint8_t mask = bus::In8(kPicMaskPort);
  bus::Out8(kPicMaskPort, static_cast<uint8_t>(mask | kKeyboardIrqBit));
}

void UnmaskKeyboardIrq() {
  const uint8_t mask = bus::In8(kPicMaskPort);
  bus::Out8(kPicMaskPort, static_cast<uint8_t>(mask & ~kKeyboardIrqBit));
}

void FlushKeyboardBuffer() {
  const uint16_t head = bus::Read16(kBiosDataSegment, kBdaKeyboardHead);
  bus::Write16(kBiosDataSegment, kBdaKeyboardTail, head);
}

bool KeyWaiting() {
  // ShowTrace recognises a key check by this order, tail and then head.
  const uint16_t tail = bus::Read16(kBiosDataSegment, kBdaKeyboardTail);
  const uint16_t head = bus::Read16(kBiosDataSegment, kBdaKeyboardHead);
  return tail != head;
}
