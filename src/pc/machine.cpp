/*
 * Carries out each bus access on the part that owns the address or port, then logs it and tells
 * the front end where a hook applies. One piece of state runs through the accesses: a flag that
 * the previous access read the keyboard tail word, which Read16 sets and the others clear.
 * Keystrokes pass from the interrupt controller's queue to the BIOS buffer, either when typed or
 * when the mask register is written.
 */
#include "machine.hpp"

namespace pc {

Machine gMachine;

Machine::Machine() {
  Reset(Settings{});
}

// The keyboard and video BIOS set up their data area words after Clear, which would wipe them.
// Front end and observer stay attached.
void Machine::Reset(const Settings& settings) {
  memory_.Reset();
  gc_.ResetRegisters();
  gc_.SetIndex(0);
  bda_.Clear();
  keyboard_bios::Reset(bda_);
  pic_.Reset(settings.pic_mask);
  video_bios_.Reset(settings.start_mode, settings.start_rows, bda_);
  SetTailJustRead(false);
}

void Machine::LogToObserver(const Access& access) {
  observer_->Observe(access);
}

// Reached also when only the tail flag is set, so the observer can still be null here.
void Machine::EndAccessAttended(const Access& access) {
  SetTailJustRead(false);
  if (observer_ != nullptr) observer_->Observe(access);
}

uint8_t Machine::PixelColour(uint32_t x, uint32_t y) const {
  // Pixel (10, 1) lies at offset 80 + 1 = 81, third pixel from the left.
  const uint32_t offset = y * 80 + x / 8;
  if (offset >= kPlaneBytes) return 0;
  return ColourAt(memory_.Word(offset), x % 8);
}

void Machine::PortWrite8(uint16_t port, uint8_t value) {
  if (port == kGcIndexPort) {
    gc_.SetIndex(value);
  } else if (port == kGcDataPort) {
    gc_.WriteData(value);
  } else if (port == kPicMaskPort) {
    pic_.SetMask(value);
  }
}

void Machine::Out8(uint16_t port, uint8_t value) {
  SetTailJustRead(false);
  PortWrite8(port, value);
  Log(AccessKind::kOut8, port, 0, value);
  // IRQ1 let through: the keystrokes held back come in now.
  if (port == kPicMaskPort) MaskChanged();
}

void Machine::Out16Other(uint16_t port, uint16_t value) {
  SetTailJustRead(false);
  const uint16_t next = static_cast<uint16_t>(port + 1);
  PortWrite8(port, static_cast<uint8_t>(value & 0xFF));
  PortWrite8(next, static_cast<uint8_t>(value >> 8));
  Log(AccessKind::kOut16, port, 0, value);
  // A word written to port 20h puts its high byte in the mask register at 21h, so both ports are
  // checked.
  if (port == kPicMaskPort || next == kPicMaskPort) MaskChanged();
}

void Machine::MaskChanged() {
  // Keys go in first, so the front end's hook finds them already in the buffer.
  DeliverHeldKeys();
  if (front_ != nullptr) front_->MaskWritten();
}

uint8_t Machine::In8(uint16_t port) {
  SetTailJustRead(false);
  uint8_t value = 0xFF;
  if (port == kPicMaskPort) {
    value = pic_.Mask();
  } else if (port == kGcIndexPort) {
    value = gc_.Index();
  } else if (port == kGcDataPort) {
    value = gc_.Data();
  }
  Log(AccessKind::kIn8, port, 0, value);
  return value;
}

// A word access is two byte accesses, the low byte at `offset` first, logged
// as the one access it is. A word of the BIOS data area that runs past the
// part the model keeps reads FFFFh and writes nothing.
uint16_t Machine::Read16(uint16_t segment, uint16_t offset) {
  uint16_t value;
  if (segment == kBiosDataSegment && BiosDataArea::HoldsWord(offset)) {
    value = bda_.Word(offset);
  } else if (segment == kVideoSegment) {
    // The latch keeps the second byte's word.
    const uint8_t lo = memory_.Read(offset, gc_);
    const uint8_t hi = memory_.Read(static_cast<uint16_t>(offset + 1), gc_);
    value = static_cast<uint16_t>(lo | hi << 8);
  } else {
    value = 0xFFFF;
  }
  // Taken before the next line overwrites the flag.
  const bool head_after_tail =
      TailJustRead() && segment == kBiosDataSegment && offset == kBdaKeyboardHead;
  SetTailJustRead(segment == kBiosDataSegment && offset == kBdaKeyboardTail);
  Log(AccessKind::kRead16, segment, offset, value);
  if (head_after_tail && front_ != nullptr) {
    // Keys typed inside this hook leave `value` as it was read.
    front_->KeyPolled(bda_.Word(kBdaKeyboardTail) != value);
  }
  return value;
}

void Machine::Write16(uint16_t segment, uint16_t offset, uint16_t value) {
  SetTailJustRead(false);
  if (segment == kBiosDataSegment && BiosDataArea::HoldsWord(offset)) {
    bda_.SetWord(offset, value);
    if (offset == kBdaKeyboardTail && front_ != nullptr) front_->KeyboardTailWritten();
  } else if (segment == kVideoSegment) {
    memory_.Write(offset, static_cast<uint8_t>(value), gc_);
    memory_.Write(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8), gc_);
  }
  Log(AccessKind::kWrite16, segment, offset, value);
}

void Machine::TypeKey(uint16_t key_word) {
  pic_.KeyPressed(key_word);
  DeliverHeldKeys();
}

void Machine::DeliverHeldKeys() {
  uint16_t key;
  while (pic_.TakeKeystroke(key)) keyboard_bios::StoreKeystroke(bda_, key);
}

void Machine::VideoBios(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
  SetTailJustRead(false);
  Log(AccessKind::kVideoBios, 0x10, bx, ax);
  video_bios_.Call(ax, bx, cx, dx, pc::VideoBios::Adapter{bda_, memory_, gc_}, front_);
}

void Machine::KeyboardBios(uint16_t& ax, uint16_t& /*bx*/, uint16_t& /*cx*/, uint16_t& /*dx*/) {
  SetTailJustRead(false);
  // Logged before the call, which replaces AX with the key word.
  Log(AccessKind::kKeyboardBios, 0x16, 0, ax);
  keyboard_bios::Call(bda_, front_, ax);
}

}  // namespace pc
