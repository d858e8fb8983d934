// Real keys as BIOS key words: what INT 16h would hand the show for a key of
// the PC keyboard pressed with or without Shift, Ctrl and Alt. Keys are taken
// by their position, as USB HID usages (page 7), with the characters of the
// US layout. Every front end names its keys so: SDL's scan codes are these
// usages, and a browser's KeyboardEvent.code names the same positions.
#pragma once

#include <stdint.h>

#include <optional>
#include <string_view>

namespace front {

namespace hid {
// The usages of the keys a PC keyboard has.
// clang-format off
enum Usage : uint16_t {
  kA = 0x04, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM,
  kN, kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, kY, kZ,
  k1 = 0x1E, k2, k3, k4, k5, k6, k7, k8, k9, k0,
  kReturn = 0x28, kEscape, kBackspace, kTab, kSpace, kMinus, kEquals, kLeftBracket,
  kRightBracket, kBackslash,
  kSemicolon = 0x33, kApostrophe, kGrave, kComma, kPeriod, kSlash,
  kF1 = 0x3A, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kPrintScreen = 0x46, kScrollLock, kPause, kInsert, kHome, kPageUp, kDelete, kEnd,
  kPageDown, kRight, kLeft, kDown, kUp,
  kKpDivide = 0x54, kKpMultiply, kKpMinus, kKpPlus, kKpEnter,
  kKp1 = 0x59, kKp2, kKp3, kKp4, kKp5, kKp6, kKp7, kKp8, kKp9, kKp0, kKpPeriod,
  kNonUsBackslash = 0x64,
};
// clang-format on
}  // namespace hid

// The modifiers that change a key word.
enum KeyModifier : uint8_t {
  kModShift = 1,
  kModCtrl = 2,
  kModAlt = 4,
  kModCapsLock = 8,
  kModNumLock = 16,
};

// The key word for the key at HID usage `usage` pressed with `modifiers`
// (KeyModifier bits). Nothing for keys a PC keyboard lacks, and for
// combinations the BIOS gives no key word for.
std::optional<uint16_t> BiosKeyWordOfUsage(uint16_t usage, uint8_t modifiers);

// The usage of a key named as KeyboardEvent.code names it ("KeyA",
// "Digit1", "Escape", "ArrowUp", "Numpad7", ...); 0 for keys a PC keyboard
// lacks.
uint16_t UsageOfKeyCode(std::string_view code);

}  // namespace front
