// The show: the main sequence, its endings and the presentation cycle.
#pragma once

#include <stdint.h>

#include "platform/platform.hpp"

constexpr uint8_t ExitDone = 0;
constexpr uint8_t ExitEscape = 1;
constexpr uint8_t ExitNoVga = 2;
constexpr uint8_t ExitNoPicture = 3;
constexpr uint8_t ExitBadWidth = 4;
constexpr uint8_t ExitInterrupted = 255;  // raised by the platform

constexpr uint16_t kFirstPicture = 1;
constexpr uint16_t kLastPicture = 999;
constexpr uint8_t kEscape = 27;

// Program state of the show.
extern uint16_t SavedTextMode;
extern bool VgaPresent;
extern uint16_t PictureNumber;
extern DirectoryText ProgramDirectory;
extern Text<3> PictureDigits;
extern FileNameText PictureName;
extern FileObject PictureFile;
extern uint16_t PictureWidth;

// The program's entry: start-up, pictures 1 to 999, and the end. Never returns.
[[noreturn]] void WerbshowMain();
// Puts back the start-up text mode and ends the program with `code`.
[[noreturn]] void Terminate(uint8_t code);
// One picture: open, check, blank, clear, draw, show, wait for a key.
// Returns only after a key other than Esc.
void ShowPicture(uint16_t number);
