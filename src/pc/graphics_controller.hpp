// The VGA's Graphics Controller (ports 3CEh and 3CFh): its registers as
// written, beside the masks derived from them whenever one is written, and
// the read and write rules of read mode 0 and write mode 0 that display
// memory accesses go through.
#pragma once

#include <stdint.h>

#include <array>

#include "hardware/pc_addresses.hpp"
#include "plane_word.hpp"

namespace pc {

using ::kGcDataPort;
using ::kGcIndexPort;

class GraphicsController {
 public:
  GraphicsController() { ResetRegisters(); }

  // Every register as a mode set leaves it: 0, the Bit Mask FFh. The index
  // register stays.
  void ResetRegisters();

  uint8_t Index() const { return index_; }
  void SetIndex(uint8_t index) { index_ = index; }
  uint8_t Register(uint8_t index) const { return registers_[index & 0x0F]; }
  // The register that the index register selects, as port 3CFh reads it.
  uint8_t Data() const { return registers_[index_ & 0x0F]; }
  void Write(uint8_t index, uint8_t value);
  // Port 3CFh written: the register that the index selects.
  void WriteData(uint8_t value) { Write(index_, value); }

  uint8_t SetReset() const { return registers_[0]; }
  uint8_t EnableSetReset() const { return registers_[1]; }
  uint8_t BitMask() const { return registers_[8]; }

  // Write mode 0, no rotation, all planes enabled: the word that a byte
  // written to an offset stores there, given the latch.
  uint32_t Stored(uint8_t value, uint32_t latch) const {
    const uint32_t data = (value * 0x01010101u & ~esr_lanes_) | sr_lanes_;
    return (data & bitmask_lanes_) | (latch & ~bitmask_lanes_);
  }
  // Read mode 0: the byte of the plane that Read Map Select chooses.
  uint8_t PlaneRead(uint32_t latch) const { return static_cast<uint8_t>(latch >> read_shift_); }

 private:
  std::array<uint8_t, 16> registers_{};
  uint8_t index_ = 0;
  // Derived from the registers: 0xFF in each plane's lane where the bit is set.
  uint32_t esr_lanes_ = 0;      // Enable Set/Reset
  uint32_t sr_lanes_ = 0;       // Set/Reset AND Enable Set/Reset
  uint32_t bitmask_lanes_ = 0;  // Bit Mask in every lane
  uint8_t read_shift_ = 0;      // 8 x Read Map Select: where the plane read lies
};

inline void GraphicsController::Write(uint8_t index, uint8_t value) {
  registers_[index & 0x0F] = value;
  switch (index & 0x0F) {
    case 0:
      sr_lanes_ = PlaneLanes(value) & esr_lanes_;
      break;
    case 1:
      esr_lanes_ = PlaneLanes(value);
      sr_lanes_ = PlaneLanes(registers_[0]) & esr_lanes_;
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
