// Keys by name, as BIOS key words: the scan code of the PC keyboard (US
// layout) in the high byte, the character in the low byte. Shared by the
// front ends: the scripted one types them by name, a windowed one maps real
// keys onto the same words.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace front::keys {

// Scan codes of keys without a character of their own.
constexpr uint8_t kScanEsc = 0x01;
constexpr uint8_t kScanBackspace = 0x0E;
constexpr uint8_t kScanTab = 0x0F;
constexpr uint8_t kScanEnter = 0x1C;
constexpr uint8_t kScanSpace = 0x39;
constexpr uint8_t kScanF1 = 0x3B;  // F1 to F10 are 3Bh to 44h
constexpr uint8_t kScanF10 = 0x44;
constexpr uint8_t kScanF11 = 0x85;
constexpr uint8_t kScanF12 = 0x86;
constexpr uint8_t kScanHome = 0x47;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanPageUp = 0x49;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanEnd = 0x4F;
constexpr uint8_t kScanDown = 0x50;
constexpr uint8_t kScanPageDown = 0x51;
constexpr uint8_t kScanInsert = 0x52;
constexpr uint8_t kScanDelete = 0x53;
constexpr uint8_t kScanC = 0x2E;

constexpr uint16_t Word(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

constexpr uint16_t kEsc = Word(kScanEsc, 0x1B);
constexpr uint16_t kSpace = Word(kScanSpace, ' ');
constexpr uint16_t kEnter = Word(kScanEnter, 0x0D);
constexpr uint16_t kTab = Word(kScanTab, 0x09);
constexpr uint16_t kBackspace = Word(kScanBackspace, 0x08);
constexpr uint16_t kF1 = Word(kScanF1, 0);
constexpr uint16_t kF11 = Word(kScanF11, 0);
constexpr uint16_t kF12 = Word(kScanF12, 0);
constexpr uint16_t kUp = Word(kScanUp, 0);
constexpr uint16_t kDown = Word(kScanDown, 0);
constexpr uint16_t kLeft = Word(kScanLeft, 0);
constexpr uint16_t kRight = Word(kScanRight, 0);
constexpr uint16_t kHome = Word(kScanHome, 0);
constexpr uint16_t kEnd = Word(kScanEnd, 0);
constexpr uint16_t kPageUp = Word(kScanPageUp, 0);
constexpr uint16_t kPageDown = Word(kScanPageDown, 0);
constexpr uint16_t kInsert = Word(kScanInsert, 0);
constexpr uint16_t kDelete = Word(kScanDelete, 0);
constexpr uint16_t kCtrlC = Word(kScanC, 0x03);
constexpr uint16_t kCtrlBreak = 0x0000;  // what the BIOS stores for Ctrl-Break

// The key word of F1 to F12 (n from 1 to 12).
constexpr uint16_t FunctionKey(int n) {
  return n <= 10 ? Word(static_cast<uint8_t>(kScanF1 + n - 1), 0)
                 : Word(static_cast<uint8_t>(kScanF11 + n - 11), 0);
}

// Scan code of the key that types a printable character (20h to 7Eh) on a
// US keyboard, shifted or not; 0 for any other character.
uint8_t ScanCodeOfCharacter(char c);

// The key word of a name: esc, space, enter, tab, backspace, f1-f12, up,
// down, left, right, home, end, pgup, pgdn, ins, del, ctrl-c, ctrl-break
// (any case), one printable character (as it stands), or 0xSSCC in
// hexadecimal (one to four digits). Nothing for anything else.
std::optional<uint16_t> KeyWordFromName(std::string_view name);

// A comma-separated list of key names. On a bad name returns nothing and
// puts what is wrong in `error`.
std::optional<std::vector<uint16_t>> ParseKeyList(std::string_view list, std::string& error);

// A readable name of a key word, for traces: "esc", "f1", "a", or "0x1B00".
std::string KeyWordName(uint16_t word);

}  // namespace front::keys
