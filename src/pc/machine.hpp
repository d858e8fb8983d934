// The modelled PC: VGA display memory with its latches and Graphics
// Controller, the 8259A's interrupt mask register, the BIOS data area with the
// keyboard buffer, and the video and keyboard BIOS.
//
// Display memory holds one 32-bit word per offset, one byte lane per plane
// (plane i in bits 8i..8i+7), so the Graphics Controller works on all four
// planes at once. The registers are kept raw, beside masks derived from them
// whenever one is written.
#pragma once

#include <stdint.h>

#include <array>
#include <cstddef>
#include <deque>

#include "hardware/pc_addresses.hpp"

namespace pc {

using ::kBdaKeyboardHead;
using ::kBdaKeyboardTail;
using ::kBdaScreenColumns;
using ::kBiosDataSegment;
using ::kGcDataPort;
using ::kGcIndexPort;
using ::kPicMaskPort;
using ::kVideoSegment;
constexpr uint32_t kPlaneBytes = kDisplayMemoryBytes;

// The rest of the BIOS data area that the model keeps (segment 0040h).
constexpr uint16_t kBdaKeyboardStart = 0x1E;
constexpr uint16_t kBdaKeyboardEnd = 0x3E;  // one past the last slot
constexpr uint16_t kBdaVideoMode = 0x49;
constexpr uint16_t kBdaKeyboardBufferStart = 0x80;  // where the BIOS keeps kBdaKeyboardStart
constexpr uint16_t kBdaKeyboardBufferEnd = 0x82;    // and kBdaKeyboardEnd
constexpr uint16_t kBdaRowsLessOne = 0x84;          // text rows on the screen, less one
constexpr uint16_t kBdaSize = 0x100;

// One access of the show's code to the machine, as the access log sees it.
enum class AccessKind : uint8_t {
  kOut8,
  kOut16,
  kIn8,
  kRead8,
  kWrite8,
  kRead16,
  kWrite16,
  kVideoBios,
  kKeyboardBios,
};

struct Access {
  AccessKind kind;
  uint16_t where;   // port, or segment for memory accesses; 10h or 16h for BIOS calls
  uint16_t offset;  // memory offset; BX for BIOS calls
  uint16_t value;   // value written or read; AX as passed for BIOS calls
};

// What shows the machine and types into it. Every hook runs on the show's own
// thread, inside the access that caused it.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // The display combination query: can this front end show a display?
  virtual bool DisplayAvailable() { return true; }
  // A video mode was set (text modes 0-3 and 7, or 12h).
  virtual void VideoModeSet(uint8_t /*mode*/) {}
  // The refresh was switched on or off.
  virtual void RefreshSet(bool /*on*/) {}
  // The show looked at the keyboard buffer (tail, then head); `waiting` is
  // what it found. A front end may type keys here, or block until a key comes.
  virtual void KeyPolled(bool /*waiting*/) {}
  // The show wrote the keyboard buffer's tail word: it emptied the buffer.
  // Where a block of run bytes is drawn at once (quick_draw.hpp), its row
  // ends empty the buffer once, at the end of the block.
  virtual void KeyboardTailWritten() {}
  // INT 16h AH=00h found the buffer empty: type a key (or end the program).
  virtual void AwaitKeystroke() = 0;
  // The interrupt mask register was written: around every file read, so
  // every few hundred microseconds while a picture is drawn. A front end may
  // look at its clock and its events here, without watching every access.
  virtual void MaskWritten() {}
  // The program is ending with this exit code: close what is shown.
  virtual void ProgramEnding(uint8_t /*code*/) {}
};

// Sees every access; for tests and tracing.
class AccessObserver {
 public:
  virtual ~AccessObserver() = default;
  virtual void Observe(const Access& access) = 0;
};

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
  size_t HeldBackKeys() const { return held_keys_.size(); }
  bool KeyboardBufferEmpty() const;

  // --- Inspection: what tests and front ends look at. ---
  uint32_t PlaneWord(uint32_t offset) const { return vram_[offset]; }
  void SetPlaneWord(uint32_t offset, uint32_t word) { vram_[offset] = word; }
  const uint32_t* Planes() const { return vram_.data(); }
  // Display memory for the quick drawing (quick_draw.hpp), which leaves it
  // as the accesses it stands for would.
  uint32_t* PlanesForDrawing() { return vram_.data(); }
  uint32_t Latch() const { return latch_; }
  uint8_t GcIndex() const { return gc_index_; }
  uint8_t GcRegister(uint8_t index) const { return gc_[index & 0x0F]; }
  uint8_t SetReset() const { return gc_[0]; }
  uint8_t EnableSetReset() const { return gc_[1]; }
  uint8_t BitMask() const { return gc_[8]; }
  uint8_t PicMask() const { return pic_mask_; }
  uint8_t VideoMode() const { return mode_; }
  uint8_t TextRows() const { return rows_; }
  bool RefreshOn() const { return refresh_on_; }
  uint8_t Bda8(uint16_t offset) const { return bda_[offset & 0xFF]; }
  uint16_t Bda16(uint16_t offset) const;
  void SetBda16(uint16_t offset, uint16_t value);
  // Colour number 0-15 of a pixel of the linear display memory.
  uint8_t PixelColour(uint32_t x, uint32_t y) const;

 private:
  void WriteGc(uint8_t index, uint8_t value);
  // The effect of a byte written to a port, without logging it.
  void PortWrite8(uint16_t port, uint8_t value);
  // A word written to a port other than 3CEh: the low byte to it, the high
  // byte to the next port, logged as the one access it is.
  void Out16Other(uint16_t port, uint16_t value);
  void DeliverHeldKeys();
  // The mask register was written: held keys come in, the front end hears.
  void MaskChanged();
  void SetMode(uint8_t mode);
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

  std::array<uint32_t, kPlaneBytes> vram_{};
  uint32_t latch_ = 0;
  std::array<uint8_t, 16> gc_{};
  uint8_t gc_index_ = 0;
  // Derived from the registers: 0xFF in each plane's lane where the bit is set.
  uint32_t esr_lanes_ = 0;      // Enable Set/Reset
  uint32_t sr_lanes_ = 0;       // Set/Reset AND Enable Set/Reset
  uint32_t bitmask_lanes_ = 0;  // Bit Mask in every lane
  uint8_t read_shift_ = 0;      // 8 x Read Map Select: where the plane read lies

  std::array<uint8_t, kBdaSize> bda_{};
  uint8_t pic_mask_ = 0;
  std::deque<uint16_t> held_keys_;

  uint8_t mode_ = 3;
  uint8_t rows_ = 25;
  bool refresh_on_ = true;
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

// Spreads the low four bits of `bits` to byte lanes: bit i set gives FFh in lane i.
inline uint32_t PlaneLanes(uint8_t bits) {
  static constexpr uint32_t kLanes[16] = {0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF,
                                          0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00FFFFFF,
                                          0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF,
                                          0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};
  return kLanes[bits & 0x0F];
}

template <Bookkeeping kBook>
inline uint8_t Machine::Read8(uint16_t segment, uint16_t offset) {
  uint8_t value;
  if (segment == kVideoSegment) {
    latch_ = vram_[offset];
    // Read mode 0: the plane chosen by Read Map Select.
    value = static_cast<uint8_t>(latch_ >> read_shift_);
  } else if (segment == kBiosDataSegment && offset < kBdaSize) {
    value = bda_[offset];
  } else {
    value = 0xFF;
  }
  EndAccess<kBook>(AccessKind::kRead8, segment, offset, value);
  return value;
}

template <Bookkeeping kBook>
inline void Machine::Write8(uint16_t segment, uint16_t offset, uint8_t value) {
  if (segment == kVideoSegment) {
    // Write mode 0, no rotation, all planes enabled.
    const uint32_t data = (value * 0x01010101u & ~esr_lanes_) | sr_lanes_;
    vram_[offset] = (data & bitmask_lanes_) | (latch_ & ~bitmask_lanes_);
  } else if (segment == kBiosDataSegment && offset < kBdaSize) {
    bda_[offset] = value;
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
  // The latch and the registers stay as they are through the run, so every
  // byte stores the same word.
  const uint32_t data = (value * 0x01010101u & ~esr_lanes_) | sr_lanes_;
  const uint32_t word = (data & bitmask_lanes_) | (latch_ & ~bitmask_lanes_);
  uint32_t* at = vram_.data() + offset;
  for (uint16_t i = 0; i < count; ++i) at[i] = word;
}

template <Bookkeeping kBook>
inline void Machine::Out16(uint16_t port, uint16_t value) {
  if (port == kGcIndexPort) {
    gc_index_ = static_cast<uint8_t>(value & 0xFF);
    WriteGc(gc_index_, static_cast<uint8_t>(value >> 8));
  } else {
    Out16Other(port, value);
    return;
  }
  EndAccess<kBook>(AccessKind::kOut16, port, 0, value);
}

inline void Machine::WriteGc(uint8_t index, uint8_t value) {
  gc_[index & 0x0F] = value;
  switch (index & 0x0F) {
    case 0:
      sr_lanes_ = PlaneLanes(value) & esr_lanes_;
      break;
    case 1:
      esr_lanes_ = PlaneLanes(value);
      sr_lanes_ = PlaneLanes(gc_[0]) & esr_lanes_;
      break;
    case 4:
      read_shift_ = static_cast<uint8_t>(8 * (value & 3));
      break;
    case 8:
      bitmask_lanes_ = value * 0x01010101u;
      break;
    default:
      break;
  }
}

}  // namespace pc
