#include "show.hpp"

#include "hardware/bus.hpp"
#include "hardware/controls.hpp"

WERB_STATE uint16_t SavedTextMode;
WERB_STATE bool VgaPresent;
WERB_STATE uint16_t PictureNumber;

void Terminate(uint8_t code) {
  SetTextMode(SavedTextMode);
  EndProgram(code);
}

namespace {

// A user interrupt comes at a file operation, inside a stretch with the
// keyboard interrupt held off and perhaps with the display dark. The keyboard
// line is let through again, the refresh switched on and the start-up text
// mode put back, so that DOS is left with a keyboard and a visible screen.
void PutBackAfterUserInterrupt() {
  UnmaskKeyboardIrq();
  SetScreenBlank(0);
  SetTextMode(CurrentTextMode);
}

}  // namespace

void WerbshowMain() {
  PlatformStartup();
  SetUserInterruptCleanUp(PutBackAfterUserInterrupt);
  BreakChecking = false;
  SavedTextMode = CurrentTextMode;

  bus::Registers regs{};
  regs.ax = 0x1A00;  // display combination
  bus::VideoBios(regs);
  if (bus::Low(regs.ax) == 0x1A) {
    VgaPresent = true;
    bus::Registers mode{};
    mode.ax = 0x0012;  // 640 x 480, 16 colours; display memory cleared
    bus::VideoBios(mode);
  }
  if (!VgaPresent) Terminate(ExitNoVga);

  PictureNumber = kFirstPicture;
  for (;;) {
    ShowPicture(PictureNumber);
    if (PictureNumber == kLastPicture) break;
    PictureNumber = static_cast<uint16_t>(PictureNumber + 1);
  }
  Terminate(ExitDone);
}
