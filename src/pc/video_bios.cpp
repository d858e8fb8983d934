/*
 * Answers INT 10h calls: Call picks the function by AH and returns results by changing the
 * caller's registers in place. The mode and rows are kept in fields and copied to the BIOS data
 * area, so whatever changes them must update both. Functions not handled here leave registers and
 * state untouched. A front end, when there is one, hears of mode sets and refresh switches.
 */
#include "video_bios.hpp"

namespace pc {

void VideoBios::Reset(uint8_t mode, uint8_t rows, BiosDataArea& bda) {
  mode_ = mode;
  bda.SetByte(kBdaVideoMode, mode_);
  bda.SetWord(kBdaScreenColumns, mode_ <= 1 ? 40 : 80);
  rows_ = rows;
  bda.SetByte(kBdaRowsLessOne, static_cast<uint8_t>(rows_ - 1));
  refresh_on_ = true;
}

void VideoBios::SetMode(uint8_t mode, const Adapter& adapter, FrontEnd* front) {
  // Bit 7 of the mode number asks for display memory to be kept: 92h sets mode 12h without
  // clearing. It is stripped before the mode is checked and stored.
  const bool keep_memory = (mode & 0x80) != 0;
  mode &= 0x7F;
  const bool text = mode <= 3 || mode == 7;
  const bool graphics = mode == 0x12;
  // Nothing has been changed yet, so a refused mode leaves the current one fully in force.
  if (!text && !graphics) return;  // modes that this adapter model does not offer
  mode_ = mode;
  adapter.bda.SetByte(kBdaVideoMode, mode);
  if (graphics) {
    if (!keep_memory) adapter.memory.Clear();
    adapter.bda.SetWord(kBdaScreenColumns, 80);
    // 480 lines of 16-line characters.
    rows_ = 30;
  } else {
    adapter.bda.SetWord(kBdaScreenColumns, mode <= 1 ? 40 : 80);
    rows_ = 25;
  }
  adapter.bda.SetByte(kBdaRowsLessOne, static_cast<uint8_t>(rows_ - 1));
  // The mode set programs the whole adapter anew.
  adapter.gc.ResetRegisters();
  refresh_on_ = true;
  // Told last, when fields, data area and registers already describe the new mode.
  if (front != nullptr) front->VideoModeSet(mode);
}

void VideoBios::Call(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx, const Adapter& adapter,
                     FrontEnd* front) {
  const uint8_t ah = static_cast<uint8_t>(ax >> 8);
  const uint8_t al = static_cast<uint8_t>(ax & 0xFF);
  const uint8_t bl = static_cast<uint8_t>(bx & 0xFF);
  switch (ah) {
    case 0x00:
      SetMode(al, adapter, front);
      break;
    case 0x0F:
      // AH takes the columns and AL the mode: 5012h for mode 12h with 80 columns.
      ax = static_cast<uint16_t>(adapter.bda.Word(kBdaScreenColumns) << 8 | mode_);
      bx &= 0x00FF;  // active page 0
      break;
    case 0x11:
      if (al == 0x30) {
        // Font information: DL = rows - 1, CX = character height.
        dx = static_cast<uint16_t>((dx & 0xFF00) | static_cast<uint8_t>(rows_ - 1));
        // Mode 12h has 30 rows yet 16-line characters, so the row count alone cannot decide; 50
        // text rows give 8.
        cx = rows_ > 25 && mode_ != 0x12 ? 8 : 16;
      } else if (al == 0x12 && mode_ != 0x12) {
        rows_ = 50;  // the 8 x 8 font on a VGA
        adapter.bda.SetByte(kBdaRowsLessOne, 49);
      }
      break;
    case 0x12:
      if (bl == 0x36 && al <= 1) {
        // AL = 0 turns the refresh on and 1 turns it off.
        refresh_on_ = al == 0;
        ax = static_cast<uint16_t>((ax & 0xFF00) | 0x12);
        if (front != nullptr) front->RefreshSet(refresh_on_);
      }
      break;
    case 0x1A:
      if (al == 0x00) {
        // With no front end, a display counts as present.
        if (front == nullptr || front->DisplayAvailable()) {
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

}  // namespace pc
