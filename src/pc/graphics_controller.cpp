#include "graphics_controller.hpp"

namespace pc {

void GraphicsController::ResetRegisters() {
  registers_.fill(0);
  registers_[8] = 0xFF;  // Bit Mask as the BIOS leaves it
  esr_lanes_ = 0;
  sr_lanes_ = 0;
  bitmask_lanes_ = 0xFFFFFFFFu;
  read_shift_ = 0;
}

}  // namespace pc
