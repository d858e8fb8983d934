// The video BIOS (INT 10h) of a VGA: the mode (text modes 0-3 and 7, and
// 12h), the text rows, the refresh switch, and what it keeps of them in the
// BIOS data area. A mode set programs the Graphics Controller anew and, for
// 12h, clears display memory.
#pragma once

#include <stdint.h>

#include "bios_data_area.hpp"
#include "front_end.hpp"
#include "graphics_controller.hpp"
#include "vga_memory.hpp"

namespace pc {

class VideoBios {
 public:
  // What the adapter a call works on is made of.
  struct Adapter {
    BiosDataArea& bda;
    VgaMemory& memory;
    GraphicsController& gc;
  };

  // The state the program starts in: `mode` set with `rows` text rows, the
  // refresh on.
  void Reset(uint8_t mode, uint8_t rows, BiosDataArea& bda);
  // INT 10h with these registers.
  void Call(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx, const Adapter& adapter,
            FrontEnd* front);

  uint8_t Mode() const { return mode_; }
  uint8_t Rows() const { return rows_; }
  bool RefreshOn() const { return refresh_on_; }

 private:
  void SetMode(uint8_t mode, const Adapter& adapter, FrontEnd* front);

  uint8_t mode_ = 3;
  uint8_t rows_ = 25;
  bool refresh_on_ = true;
};

}  // namespace pc
