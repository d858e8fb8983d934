// The modelled PC, composed of its parts: the VGA's display memory
// (vga_memory.hpp) and Graphics Controller (graphics_controller.hpp), the
// 8259A with the keyboard on IRQ1 (interrupt_controller.hpp), the BIOS data
// area (bios_data_area.hpp), and the video and keyboard BIOS (video_bios.hpp,
// keyboard_bios.hpp). The machine is what the bus reaches: it dispatches
// each access to its part, logs it for an observer, and tells the front end.
#pragma once

#include <stdint.h>

#include <cstddef>

#include "access.hpp"
#include "bios_data_area.hpp"
#include "front_end.hpp"
#include "graphics_controller.hpp"
#include "interrupt_controller.hpp"
#include "keyboard_bios.hpp"
#include "plane_word.hpp"
#include "vga_memory.hpp"
#include "video_bios.hpp"

namespace pc {

// What an access does at its end beyond its effect: forget a keyboard tail
// read just before and tell the observer (kFull), or nothing (kNone), which
// is the same wherever Machine::Attending() is false.
enum class Bookkeeping : uint8_t { kFull, kNone };

struct Settings {
  uint8_t start_mode = 0x03;  // BIOS video mode in force when the program starts
  uint8_t start_rows = 25;    // text rows at start
  uint8_t pic_mask = 0xB8;    // 8259A interrupt mask register at start
};

class Machine {
 public:
  Machine();

  // Back to the state of a freshly booted machine with these settings.
  void Reset(const Settings& settings);
  void SetFrontEnd(FrontEnd* front) { front_ = front; }
  FrontEnd* Front() const { return front_; }
  void SetObserver(AccessObserver* observer) {
    observer_ = observer;
    attention_ = static_cast<uint8_t>((attention_ & ~kObserved) | (observer ? kObserved : 0));
  }

  // --- The bus side: what the show's code does. ---
  void Out8(uint16_t port, uint8_t value);
  template <Bookkeeping kBook = Bookkeeping::kFull>
  void Out16(uint16_t port, uint16_t value);
  uint8_t In8(uint16_t port);
  template <Bookkeeping kBook = Bookkeeping::kFull>
  uint8_t Read8(uint16_t segment, uint16_t offset);
  template <Bookkeeping kBook = Bookkeeping::kFull>
  void Write8(uint16_t segment, uint16_t offset, uint8_t value);
  // `count` byte writes of `value` at `offset` on, as that many
  // Write8<kNone>: where nothing attends, in one store of a word per offset.
  void WriteRun8Unattended(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value);
  uint16_t Read16(uint16_t segment, uint16_t offset);
  void Write16(uint16_t segment, uint16_t offset, uint16_t value);
  void VideoBios(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx);
  void KeyboardBios(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx);

  // Whether the end of the next access has anything to see to: a keyboard
  // tail read just before, or an observer. Only Read16 and SetObserver make
  // it true.
  bool Attending() const { return attention_ != 0; }

  // --- The keyboard side: what a front end does. ---
  // A keystroke (BIOS key word: scan code high, character low) comes from the
  // keyboard. It enters the BIOS buffer at once while IRQ1 is let through,
  // else when the mask bit is cleared; a full buffer drops it.
  void TypeKey(uint16_t key_word);
  size_t HeldBackKeys() const { return pic_.Waiting(); }
  bool KeyboardBufferEmpty() const { return keyboard_bios::BufferEmpty(bda_); }

  // --- Inspection: what tests and front ends look at. ---
  uint32_t PlaneWord(uint32_t offset) const { return memory_.Word(offset); }
  void SetPlaneWord(uint32_t offset, uint32_t word) { memory_.SetWord(offset, word); }
  const uint32_t* Planes() const { return memory_.Words(); }
  // Display memory for the quick drawing (quick_draw.hpp), which leaves it
  // as the accesses it stands for would.
  uint32_t* PlanesForDrawing() { return memory_.Words(); }
  uint32_t Latch() const { return memory_.Latch(); }
  uint8_t GcIndex() const { return gc_.Index(); }
  uint8_t GcRegister(uint8_t index) const { return gc_.Register(index); }
  uint8_t SetReset() const { return gc_.SetReset(); }
  uint8_t EnableSetReset() const { return gc_.EnableSetReset(); }
  uint8_t BitMask() const { return gc_.BitMask(); }
  uint8_t PicMask() const { return pic_.Mask(); }
  uint8_t VideoMode() const { return video_bios_.Mode(); }
  uint8_t TextRows() const { return video_bios_.Rows(); }
  bool RefreshOn() const { return video_bios_.RefreshOn(); }
  uint8_t Bda8(uint16_t offset) const { return bda_.Byte(offset); }
  uint16_t Bda16(uint16_t offset) const { return bda_.Word(offset); }
  void SetBda16(uint16_t offset, uint16_t value) { bda_.SetWord(offset, value); }
  // Colour number 0-15 of a pixel of the linear display memory.
  uint8_t PixelColour(uint32_t x, uint32_t y) const;

 private:
  // The effect of a byte written to a port, without logging it.
  void PortWrite8(uint16_t port, uint8_t value);
  // A word written to a port other than 3CEh: the low byte to it, the high
  // byte to the next port, logged as the one access it is.
  void Out16Other(uint16_t port, uint16_t value);
  void DeliverHeldKeys();
  // The mask register was written: held keys come in, the front end hears.
  void MaskChanged();
  void Log(AccessKind kind, uint16_t where, uint16_t offset, uint16_t value) {
    if (observer_ != nullptr) [[unlikely]] {
      LogToObserver(Access{kind, where, offset, value});
    }
  }
  // Out of line, so that the accesses stay small where nobody observes them.
  [[gnu::noinline, gnu::cold]] void LogToObserver(const Access& access);
  // The end of a display memory or Graphics Controller access: forgets a
  // tail read just before and logs. Where neither applies, one test.
  template <Bookkeeping kBook>
  void EndAccess(AccessKind kind, uint16_t where, uint16_t offset, uint16_t value) {
    if constexpr (kBook == Bookkeeping::kNone) return;
    if (attention_ != 0) [[unlikely]] {
      EndAccessAttended(Access{kind, where, offset, value});
    }
  }
  [[gnu::noinline, gnu::cold]] void EndAccessAttended(const Access& access);
  bool TailJustRead() const { return (attention_ & kTailJustRead) != 0; }
  void SetTailJustRead(bool read) {
    attention_ = static_cast<uint8_t>((attention_ & ~kTailJustRead) | (read ? kTailJustRead : 0));
  }

  VgaMemory memory_;
  GraphicsController gc_;
  BiosDataArea bda_;
  InterruptController pic_;
  pc::VideoBios video_bios_;

  // What an access must see to at its end: the last access read the keyboard
  // tail word; an observer is set.
  static constexpr uint8_t kTailJustRead = 1;
  static constexpr uint8_t kObserved = 2;
  uint8_t attention_ = 0;

  FrontEnd* front_ = nullptr;
  AccessObserver* observer_ = nullptr;
};

// The one machine that the bus reaches.
extern Machine gMachine;

template <Bookkeeping kBook>
inline uint8_t Machine::Read8(uint16_t segment, uint16_t offset) {
  uint8_t value;
  if (segment == kVideoSegment) {
    value = memory_.Read(offset, gc_);
  } else if (segment == kBiosDataSegment && BiosDataArea::Holds(offset)) {
    value = bda_.Byte(offset);
  } else {
    value = 0xFF;
  }
  EndAccess<kBook>(AccessKind::kRead8, segment, offset, value);
  return value;
}

template <Bookkeeping kBook>
inline void Machine::Write8(uint16_t segment, uint16_t offset, uint8_t value) {
  if (segment == kVideoSegment) {
    memory_.Write(offset, value, gc_);
  } else if (segment == kBiosDataSegment && BiosDataArea::Holds(offset)) {
    bda_.SetByte(offset, value);
  }
  EndAccess<kBook>(AccessKind::kWrite8, segment, offset, value);
}

inline void Machine::WriteRun8Unattended(uint16_t segment, uint16_t offset, uint16_t count,
                                         uint8_t value) {
  if (segment != kVideoSegment || uint32_t{offset} + count > kPlaneBytes) {
    for (uint16_t i = 0; i < count; ++i) {
      Write8<Bookkeeping::kNone>(segment, static_cast<uint16_t>(offset + i), value);
    }
    return;
  }
  memory_.WriteRun(offset, count, value, gc_);
}

template <Bookkeeping kBook>
inline void Machine::Out16(uint16_t port, uint16_t value) {
  if (port == kGcIndexPort) {
    gc_.SetIndex(static_cast<uint8_t>(value & 0xFF));
    gc_.WriteData(static_cast<uint8_t>(value >> 8));
  } else {
    Out16Other(port, value);
    return;
  }
  EndAccess<kBook>(AccessKind::kOut16, port, 0, value);
}

}  // namespace pc
