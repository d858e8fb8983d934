// The console service: text modes and key reads, through the video and
// keyboard BIOS. The same code serves every target.
#include "hardware/bus.hpp"
#include "platform/platform.hpp"

WERB_STATE uint16_t CurrentTextMode;
WERB_STATE bool BreakChecking;
WERB_STATE uint8_t PendingScanCode;

namespace {

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

uint8_t BiosVideoMode() {
  bus::Registers regs{};
  regs.ax = 0x0F00;
  bus::VideoBios(regs);
  return static_cast<uint8_t>(bus::Low(regs.ax) & 0x7F);
}

void BiosSetMode(uint8_t mode) {
  bus::Registers regs{};
  regs.ax = mode;
  bus::VideoBios(regs);
}

// Rows on the screen from the font information call; 25 where the BIOS does
// not answer it (DL comes back as it went in).
uint8_t BiosRows() {
  bus::Registers regs{};
  regs.ax = 0x1130;
  regs.bx = 0x0000;
  regs.dx = 24;
  bus::VideoBios(regs);
  return static_cast<uint8_t>(bus::Low(regs.dx) + 1);
}

}  // namespace

void ConsoleStartup() {
  uint8_t mode = BiosVideoMode();
  if (!IsTextMode(mode)) {
    mode = 3;
    BiosSetMode(mode);
  }
  const uint8_t rows = BiosRows();
  CurrentTextMode = static_cast<uint16_t>((rows > 25 ? 0x0100 : 0) | mode);
  BreakChecking = true;
}

void SetTextMode(uint16_t mode) {
  uint8_t bios_mode = bus::Low(mode);
  if (!IsTextMode(bios_mode)) bios_mode = 3;
  BiosSetMode(bios_mode);
  if (bus::High(mode) != 0) {
    bus::Registers regs{};
    regs.ax = 0x1112;  // the 8 x 8 ROM font
    regs.bx = 0x0000;
    bus::VideoBios(regs);
  }
  CurrentTextMode = static_cast<uint16_t>((bus::High(mode) != 0 ? 0x0100 : 0) | bios_mode);
}

uint8_t ReadConsoleKey() {
  if (PendingScanCode != 0) {
    const uint8_t scan = PendingScanCode;
    PendingScanCode = 0;
    return scan;
  }
  bus::Registers regs{};
  regs.ax = 0x0000;
  bus::KeyboardBios(regs);
  if (regs.ax == 0x0000) return 3;  // Ctrl-Break
  const uint8_t ch = bus::Low(regs.ax);
  if (ch == 0) PendingScanCode = bus::High(regs.ax);
  return ch;
}
