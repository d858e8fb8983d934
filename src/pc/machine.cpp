#include "machine.hpp"

namespace pc {

Machine gMachine;

Machine::Machine() {
  Reset(Settings{});
}

void Machine::Reset(const Settings& settings) {
  vram_.fill(0);
  latch_ = 0;
  gc_.fill(0);
  read_shift_ = 0;
  gc_[8] = 0xFF;  // Bit Mask as the BIOS leaves it
  gc_index_ = 0;
  esr_lanes_ = 0;
  sr_lanes_ = 0;
  bitmask_lanes_ = 0xFFFFFFFFu;
  bda_.fill(0);
  SetBda16(kBdaKeyboardHead, kBdaKeyboardStart);
  SetBda16(kBdaKeyboardTail, kBdaKeyboardStart);
  SetBda16(kBdaKeyboardBufferStart, kBdaKeyboardStart);
  SetBda16(kBdaKeyboardBufferEnd, kBdaKeyboardEnd);
  pic_mask_ = settings.pic_mask;
  held_keys_.clear();
  mode_ = settings.start_mode;
  bda_[kBdaVideoMode] = mode_;
  SetBda16(kBdaScreenColumns, mode_ <= 1 ? 40 : 80);
  rows_ = settings.start_rows;
  bda_[kBdaRowsLessOne] = static_cast<uint8_t>(rows_ - 1);
  refresh_on_ = true;
  SetTailJustRead(false);
}

void Machine::LogToObserver(const Access& access) {
  observer_->Observe(access);
}

void Machine::EndAccessAttended(const Access& access) {
  SetTailJustRead(false);
  if (observer_ != nullptr) observer_->Observe(access);
}

uint16_t Machine::Bda16(uint16_t offset) const {
  return static_cast<uint16_t>(bda_[offset & 0xFF] | bda_[(offset + 1) & 0xFF] << 8);
}

void Machine::SetBda16(uint16_t offset, uint16_t value) {
  bda_[offset & 0xFF] = static_cast<uint8_t>(value & 0xFF);
  bda_[(offset + 1) & 0xFF] = static_cast<uint8_t>(value >> 8);
}

uint8_t Machine::PixelColour(uint32_t x, uint32_t y) const {
  const uint32_t offset = y * 80 + x / 8;
  if (offset >= kPlaneBytes) return 0;
  const uint32_t word = vram_[offset];
  const unsigned bit = 7 - (x % 8);
  uint8_t colour = 0;
  for (unsigned plane = 0; plane < 4; ++plane) {
    colour |= static_cast<uint8_t>(((word >> (8 * plane + bit)) & 1u) << plane);
  }
  return colour;
}

void Machine::PortWrite8(uint16_t port, uint8_t value) {
  if (port == kGcIndexPort) {
    gc_index_ = value;
  } else if (port == kGcDataPort) {
    WriteGc(gc_index_, value);
  } else if (port == kPicMaskPort) {
    pic_mask_ = value;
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
  if (port == kPicMaskPort || next == kPicMaskPort) MaskChanged();
}

void Machine::MaskChanged() {
  DeliverHeldKeys();
  if (front_ != nullptr) front_->MaskWritten();
}

uint8_t Machine::In8(uint16_t port) {
  SetTailJustRead(false);
  uint8_t value = 0xFF;
  if (port == kPicMaskPort) {
    value = pic_mask_;
  } else if (port == kGcIndexPort) {
    value = gc_index_;
  } else if (port == kGcDataPort) {
    value = gc_[gc_index_ & 0x0F];
  }
  Log(AccessKind::kIn8, port, 0, value);
  return value;
}

uint16_t Machine::Read16(uint16_t segment, uint16_t offset) {
  uint16_t value;
  if (segment == kBiosDataSegment && offset < kBdaSize - 1) {
    value = Bda16(offset);
  } else if (segment == kVideoSegment) {
    // A word read is two byte reads; the latch keeps the second.
    const uint8_t lo = static_cast<uint8_t>(vram_[offset] >> (8 * (gc_[4] & 3)));
    latch_ = vram_[static_cast<uint16_t>(offset + 1)];
    value = static_cast<uint16_t>(lo | (latch_ >> (8 * (gc_[4] & 3)) & 0xFF) << 8);
  } else {
    value = 0xFFFF;
  }
  const bool head_after_tail =
      TailJustRead() && segment == kBiosDataSegment && offset == kBdaKeyboardHead;
  SetTailJustRead(segment == kBiosDataSegment && offset == kBdaKeyboardTail);
  Log(AccessKind::kRead16, segment, offset, value);
  if (head_after_tail && front_ != nullptr) {
    front_->KeyPolled(Bda16(kBdaKeyboardTail) != value);
  }
  return value;
}

void Machine::Write16(uint16_t segment, uint16_t offset, uint16_t value) {
  SetTailJustRead(false);
  if (segment == kBiosDataSegment && offset < kBdaSize - 1) {
    SetBda16(offset, value);
    if (offset == kBdaKeyboardTail && front_ != nullptr) front_->KeyboardTailWritten();
  } else if (segment == kVideoSegment) {
    // Two byte writes, each under the write rule.
    const uint32_t lanes_lo = (static_cast<uint8_t>(value) * 0x01010101u & ~esr_lanes_) | sr_lanes_;
    vram_[offset] = (lanes_lo & bitmask_lanes_) | (latch_ & ~bitmask_lanes_);
    const uint32_t lanes_hi =
        (static_cast<uint8_t>(value >> 8) * 0x01010101u & ~esr_lanes_) | sr_lanes_;
    vram_[static_cast<uint16_t>(offset + 1)] =
        (lanes_hi & bitmask_lanes_) | (latch_ & ~bitmask_lanes_);
  }
  Log(AccessKind::kWrite16, segment, offset, value);
}

bool Machine::KeyboardBufferEmpty() const {
  return Bda16(kBdaKeyboardHead) == Bda16(kBdaKeyboardTail);
}

void Machine::TypeKey(uint16_t key_word) {
  held_keys_.push_back(key_word);
  DeliverHeldKeys();
}

void Machine::DeliverHeldKeys() {
  // IRQ1 is taken only while bit 1 of the mask register is clear.
  while ((pic_mask_ & 0x02) == 0 && !held_keys_.empty()) {
    const uint16_t key = held_keys_.front();
    held_keys_.pop_front();
    const uint16_t tail = Bda16(kBdaKeyboardTail);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= kBdaKeyboardEnd) next = kBdaKeyboardStart;
    if (next == Bda16(kBdaKeyboardHead)) continue;  // buffer full: the BIOS drops it
    SetBda16(tail, key);
    SetBda16(kBdaKeyboardTail, next);
  }
}

void Machine::SetMode(uint8_t mode) {
  const bool keep_memory = (mode & 0x80) != 0;
  mode &= 0x7F;
  const bool text = mode <= 3 || mode == 7;
  const bool graphics = mode == 0x12;
  if (!text && !graphics) return;  // modes that this adapter model does not offer
  mode_ = mode;
  bda_[kBdaVideoMode] = mode;
  if (graphics) {
    if (!keep_memory) vram_.fill(0);
    SetBda16(kBdaScreenColumns, 80);
    rows_ = 30;
  } else {
    SetBda16(kBdaScreenColumns, mode <= 1 ? 40 : 80);
    rows_ = 25;
  }
  bda_[kBdaRowsLessOne] = static_cast<uint8_t>(rows_ - 1);
  // The mode set programs the whole adapter anew.
  gc_.fill(0);
  read_shift_ = 0;
  gc_[8] = 0xFF;
  esr_lanes_ = 0;
  sr_lanes_ = 0;
  bitmask_lanes_ = 0xFFFFFFFFu;
  refresh_on_ = true;
  if (front_ != nullptr) front_->VideoModeSet(mode);
}

void Machine::VideoBios(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
  SetTailJustRead(false);
  Log(AccessKind::kVideoBios, 0x10, bx, ax);
  const uint8_t ah = static_cast<uint8_t>(ax >> 8);
  const uint8_t al = static_cast<uint8_t>(ax & 0xFF);
  const uint8_t bl = static_cast<uint8_t>(bx & 0xFF);
  switch (ah) {
    case 0x00:
      SetMode(al);
      break;
    case 0x0F:
      ax = static_cast<uint16_t>(Bda16(kBdaScreenColumns) << 8 | mode_);
      bx &= 0x00FF;  // active page 0
      break;
    case 0x11:
      if (al == 0x30) {
        // Font information: DL = rows - 1, CX = character height.
        dx = static_cast<uint16_t>((dx & 0xFF00) | static_cast<uint8_t>(rows_ - 1));
        cx = rows_ > 25 && mode_ != 0x12 ? 8 : 16;
      } else if (al == 0x12 && mode_ != 0x12) {
        rows_ = 50;  // the 8 x 8 font on a VGA
        bda_[kBdaRowsLessOne] = 49;
      }
      break;
    case 0x12:
      if (bl == 0x36 && al <= 1) {
        refresh_on_ = al == 0;
        ax = static_cast<uint16_t>((ax & 0xFF00) | 0x12);
        if (front_ != nullptr) front_->RefreshSet(refresh_on_);
      }
      break;
    case 0x1A:
      if (al == 0x00) {
        if (front_ == nullptr || front_->DisplayAvailable()) {
          ax = static_cast<uint16_t>((ax & 0xFF00) | 0x1A);
          bx = 0x0008;  // VGA with analogue colour display, no secondary
        } else {
          ax = static_cast<uint16_t>(ax & 0xFF00);
        }
      }
      break;
    default:
      break;
  }
}

void Machine::KeyboardBios(uint16_t& ax, uint16_t& /*bx*/, uint16_t& /*cx*/, uint16_t& /*dx*/) {
  SetTailJustRead(false);
  Log(AccessKind::kKeyboardBios, 0x16, 0, ax);
  const uint8_t ah = static_cast<uint8_t>(ax >> 8);
  if (ah == 0x00 || ah == 0x10) {
    // Wait for a keystroke and take it out at the head. The BIOS lets IRQ1
    // through while it waits only if the program did; a front end types here.
    while (KeyboardBufferEmpty()) {
      if (front_ == nullptr) {
        ax = 0;
        return;
      }
      front_->AwaitKeystroke();
    }
    const uint16_t head = Bda16(kBdaKeyboardHead);
    ax = Bda16(head);
    uint16_t next = static_cast<uint16_t>(head + 2);
    if (next >= kBdaKeyboardEnd) next = kBdaKeyboardStart;
    SetBda16(kBdaKeyboardHead, next);
  }
}

}  // namespace pc
