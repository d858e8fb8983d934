/*
 * Turns a key position and its modifier bits into a BIOS key word, and a browser's key name into
 * such a position. The two lookups chain: UsageOfKeyCode gives the usage that BiosKeyWordOfUsage
 * then searches for in kKeys. A name it doesn't know becomes usage 0, which no row holds, so the
 * chain ends in no key word. The table is built at compile time by a small helper for each family
 * of keys, and neither lookup keeps state between calls.
 */
#include "hid_keys.hpp"

#include <array>

#include "key_names.hpp"

namespace front {

namespace {

using keys::Word;

// Used only inside the table: BiosKeyWordOfUsage turns it into an empty result, so no real key
// word may have this value.
constexpr uint16_t kNone = 0xFFFF;  // no key word for this combination

// Decides which lock key, if any, reverses Shift. A kOther key ignores both locks, so '1' stays
// '1' under Caps Lock.
enum class Kind : uint8_t {
  kOther,
  kLetter,  // Caps Lock swaps the plain and the shifted word
  kKeypad,  // the shifted word is the digit: Num Lock on, or Shift with it off
};

// One key of the PC keyboard, with the key words the BIOS stores for it
// plain, with Shift, with Ctrl and with Alt. Keys on the grey cluster give
// character 0.
struct Key {
  // The hid::Usage value the search compares. The first match wins, so a second row for the same
  // usage would never be reached.
  uint16_t key;
  // Whole key words, scan code in the high byte and character in the low byte: 0x4A2D is scan code
  // 0x4A with '-'.
  uint16_t plain, shift, ctrl, alt;
  Kind kind;
};

// Derives all four words from the lower-case ASCII letter, so `lower` must be 'a' to 'z'. For 'a'
// (0x61) with scan code 0x1E: plain 0x1E61, Shift 0x1E41, Ctrl 0x1E01 and Alt 0x1E00.
constexpr Key Letter(uint16_t key, uint8_t scan, char lower) {
  return {key,
          Word(scan, static_cast<uint8_t>(lower)),
          Word(scan, static_cast<uint8_t>(lower - 0x20)),
          Word(scan, static_cast<uint8_t>(lower - 0x60)),
          Word(scan, 0),
          Kind::kLetter};
}

// Ctrl and Alt are passed as finished words because they follow no common rule: the '2' key has
// 0x0300 and 0x7900, while '1' has no Ctrl word at all.
constexpr Key Typing(uint16_t key, uint8_t scan, char plain, char shifted, uint16_t ctrl,
                     uint16_t alt) {
  return {key,
          Word(scan, static_cast<uint8_t>(plain)),
          Word(scan, static_cast<uint8_t>(shifted)),
          ctrl,
          alt,
          Kind::kOther};
}

// Holds for F1 to F10 only, as each run of scan codes is ten long. F3 gives 0x5600, 0x6000 and
// 0x6A00 for Shift, Ctrl and Alt. With n = 11 the Shift word would be 0x5E00, which is Ctrl-F1, so
// F11 and F12 are written out in the table.
constexpr Key Function(uint16_t key, int n) {
  const uint8_t i = static_cast<uint8_t>(n - 1);
  return {key,
          keys::FunctionKey(n),
          Word(static_cast<uint8_t>(0x54 + i), 0),
          Word(static_cast<uint8_t>(0x5E + i), 0),
          Word(static_cast<uint8_t>(0x68 + i), 0),
          Kind::kOther};
}

// Shift changes nothing here, but Ctrl and Alt each have a scan code of their own: Home gives
// 0x7700 and 0x9700.
constexpr Key Grey(uint16_t key, uint8_t scan, uint8_t ctrl_scan, uint8_t alt_scan) {
  return {key, Word(scan, 0), Word(scan, 0), Word(ctrl_scan, 0), Word(alt_scan, 0), Kind::kOther};
}

// A keypad digit key: the cursor key it doubles as, or its digit.
constexpr Key Pad(uint16_t key, uint8_t scan, char digit, uint8_t ctrl_scan) {
  // Both words keep the same scan code and differ in the character: keypad 5 is 0x4C00 or 0x4C35.
  // Alt gives no word.
  return {key,   Word(scan, 0), Word(scan, static_cast<uint8_t>(digit)), Word(ctrl_scan, 0),
          kNone, Kind::kKeypad};
}

// clang-format off
constexpr std::array kKeys = {
    Key{hid::kEscape, keys::kEsc, keys::kEsc, keys::kEsc, Word(keys::kScanEsc, 0), Kind::kOther},
    Typing(hid::k1, 0x02, '1', '!', kNone, 0x7800),
    Typing(hid::k2, 0x03, '2', '@', 0x0300, 0x7900),
    Typing(hid::k3, 0x04, '3', '#', kNone, 0x7A00),
    Typing(hid::k4, 0x05, '4', '$', kNone, 0x7B00),
    Typing(hid::k5, 0x06, '5', '%', kNone, 0x7C00),
    Typing(hid::k6, 0x07, '6', '^', 0x071E, 0x7D00),
    Typing(hid::k7, 0x08, '7', '&', kNone, 0x7E00),
    Typing(hid::k8, 0x09, '8', '*', kNone, 0x7F00),
    Typing(hid::k9, 0x0A, '9', '(', kNone, 0x8000),
    Typing(hid::k0, 0x0B, '0', ')', kNone, 0x8100),
    Typing(hid::kMinus, 0x0C, '-', '_', 0x0C1F, 0x8200),
    Typing(hid::kEquals, 0x0D, '=', '+', kNone, 0x8300),
    Key{hid::kBackspace, keys::kBackspace, keys::kBackspace, 0x0E7F, 0x0E00, Kind::kOther},
    Key{hid::kTab, keys::kTab, Word(keys::kScanTab, 0), 0x9400, 0xA500, Kind::kOther},
    Letter(hid::kQ, 0x10, 'q'), Letter(hid::kW, 0x11, 'w'),
    Letter(hid::kE, 0x12, 'e'), Letter(hid::kR, 0x13, 'r'),
    Letter(hid::kT, 0x14, 't'), Letter(hid::kY, 0x15, 'y'),
    Letter(hid::kU, 0x16, 'u'), Letter(hid::kI, 0x17, 'i'),
    Letter(hid::kO, 0x18, 'o'), Letter(hid::kP, 0x19, 'p'),
    Typing(hid::kLeftBracket, 0x1A, '[', '{', 0x1A1B, 0x1A00),
    Typing(hid::kRightBracket, 0x1B, ']', '}', 0x1B1D, 0x1B00),
    Key{hid::kReturn, keys::kEnter, keys::kEnter, 0x1C0A, 0x1C00, Kind::kOther},
    Letter(hid::kA, 0x1E, 'a'), Letter(hid::kS, 0x1F, 's'),
    Letter(hid::kD, 0x20, 'd'), Letter(hid::kF, 0x21, 'f'),
    Letter(hid::kG, 0x22, 'g'), Letter(hid::kH, 0x23, 'h'),
    Letter(hid::kJ, 0x24, 'j'), Letter(hid::kK, 0x25, 'k'),
    Letter(hid::kL, 0x26, 'l'),
    Typing(hid::kSemicolon, 0x27, ';', ':', kNone, 0x2700),
    Typing(hid::kApostrophe, 0x28, '\'', '"', kNone, 0x2800),
    Typing(hid::kGrave, 0x29, '`', '~', kNone, 0x2900),
    Typing(hid::kBackslash, 0x2B, '\\', '|', 0x2B1C, 0x2B00),
    Letter(hid::kZ, 0x2C, 'z'), Letter(hid::kX, 0x2D, 'x'),
    Letter(hid::kC, keys::kScanC, 'c'), Letter(hid::kV, 0x2F, 'v'),
    Letter(hid::kB, 0x30, 'b'), Letter(hid::kN, 0x31, 'n'),
    Letter(hid::kM, 0x32, 'm'),
    Typing(hid::kComma, 0x33, ',', '<', kNone, 0x3300),
    Typing(hid::kPeriod, 0x34, '.', '>', kNone, 0x3400),
    Typing(hid::kSlash, 0x35, '/', '?', kNone, 0x3500),
    // The 102nd key of international keyboards, beside the left Shift.
    Typing(hid::kNonUsBackslash, 0x56, '\\', '|', kNone, kNone),
    Key{hid::kSpace, keys::kSpace, keys::kSpace, keys::kSpace, keys::kSpace, Kind::kOther},
    Function(hid::kF1, 1), Function(hid::kF2, 2), Function(hid::kF3, 3),
    Function(hid::kF4, 4), Function(hid::kF5, 5), Function(hid::kF6, 6),
    Function(hid::kF7, 7), Function(hid::kF8, 8), Function(hid::kF9, 9),
    Function(hid::kF10, 10),
    Key{hid::kF11, keys::kF11, 0x8700, 0x8900, 0x8B00, Kind::kOther},
    Key{hid::kF12, keys::kF12, 0x8800, 0x8A00, 0x8C00, Kind::kOther},
    Grey(hid::kHome, keys::kScanHome, 0x77, 0x97),
    Grey(hid::kUp, keys::kScanUp, 0x8D, 0x98),
    Grey(hid::kPageUp, keys::kScanPageUp, 0x84, 0x99),
    Grey(hid::kLeft, keys::kScanLeft, 0x73, 0x9B),
    Grey(hid::kRight, keys::kScanRight, 0x74, 0x9D),
    Grey(hid::kEnd, keys::kScanEnd, 0x75, 0x9F),
    Grey(hid::kDown, keys::kScanDown, 0x91, 0xA0),
    Grey(hid::kPageDown, keys::kScanPageDown, 0x76, 0xA1),
    Grey(hid::kInsert, keys::kScanInsert, 0x92, 0xA2),
    Grey(hid::kDelete, keys::kScanDelete, 0x93, 0xA3),
    Pad(hid::kKp7, keys::kScanHome, '7', 0x77),
    Pad(hid::kKp8, keys::kScanUp, '8', 0x8D),
    Pad(hid::kKp9, keys::kScanPageUp, '9', 0x84),
    Pad(hid::kKp4, keys::kScanLeft, '4', 0x73),
    Pad(hid::kKp5, 0x4C, '5', 0x8F),
    Pad(hid::kKp6, keys::kScanRight, '6', 0x74),
    Pad(hid::kKp1, keys::kScanEnd, '1', 0x75),
    Pad(hid::kKp2, keys::kScanDown, '2', 0x91),
    Pad(hid::kKp3, keys::kScanPageDown, '3', 0x76),
    Pad(hid::kKp0, keys::kScanInsert, '0', 0x92),
    Pad(hid::kKpPeriod, keys::kScanDelete, '.', 0x93),
    Key{hid::kKpMinus, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00, Kind::kOther},
    Key{hid::kKpPlus, 0x4E2B, 0x4E2B, 0x9000, 0x4E00, Kind::kOther},
    Key{hid::kKpMultiply, 0x372A, 0x372A, 0x9600, 0x3700, Kind::kOther},
    Key{hid::kKpDivide, 0x352F, 0x352F, 0x9500, 0xA400, Kind::kOther},
    Key{hid::kKpEnter, keys::kEnter, keys::kEnter, 0x1C0A, 0xA600, Kind::kOther},
    // Pause on its own holds a real PC until the next key; with Ctrl it is
    // Ctrl-Break. Print Screen gives a key word only with Ctrl.
    Key{hid::kPause, kNone, kNone, keys::kCtrlBreak, kNone, Kind::kOther},
    Key{hid::kPrintScreen, kNone, kNone, 0x7200, kNone, Kind::kOther},
};
// clang-format on

}  // namespace

std::optional<uint16_t> BiosKeyWordOfUsage(uint16_t usage, uint8_t modifiers) {
  for (const Key& k : kKeys) {
    if (k.key != usage) continue;
    uint16_t word;
    // Alt goes before Ctrl, and Ctrl before Shift. Ctrl-Alt-Q therefore gives the Alt word 0x1000,
    // and the lock keys count only when neither Alt nor Ctrl is held.
    if (modifiers & kModAlt) {
      word = k.alt;
    } else if (modifiers & kModCtrl) {
      word = k.ctrl;
    } else {
      bool shifted = (modifiers & kModShift) != 0;
      // The lock reverses Shift rather than forcing it on, so Shift with Caps Lock gives the small
      // letter again.
      if (k.kind == Kind::kLetter && (modifiers & kModCapsLock)) shifted = !shifted;
      // Likewise, Shift with Num Lock on turns keypad 7 back into Home.
      if (k.kind == Kind::kKeypad && (modifiers & kModNumLock)) shifted = !shifted;
      word = shifted ? k.shift : k.plain;
    }
    // A known key without a word for this combination looks the same to the caller as an unknown
    // key.
    if (word == kNone) return std::nullopt;
    return word;
  }
  return std::nullopt;
}

uint16_t UsageOfKeyCode(std::string_view code) {
  // Letters, digits, keypad digits and F1-F12 by rule; the rest by name.
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Compares the whole length, so "KeyAB" is no match, and the index used after each call stays
  // within the name.
  auto starts = [&](std::string_view prefix, size_t size) {
    return code.size() == size && code.substr(0, prefix.size()) == prefix;
  };
  // Relies on kA to kZ being consecutive: "KeyC" gives 0x04 + 2 = 0x06.
  if (starts("Key", 4) && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<uint16_t>(hid::kA + (code[3] - 'A'));
  }
  if (starts("Digit", 6) && digit(code[5])) {
    // Zero comes after nine in the usages, so it can't be counted from '1': "Digit3" gives 0x20,
    // "Digit0" gives 0x27.
    return static_cast<uint16_t>(code[5] == '0' ? hid::k0 : hid::k1 + (code[5] - '1'));
  }
  if (starts("Numpad", 7) && digit(code[6])) {
    // The same order on the keypad: "Numpad7" gives 0x59 + 6 = 0x5F. Names such as "NumpadAdd"
    // fail the length test and are found by name below.
    return static_cast<uint16_t>(code[6] == '0' ? hid::kKp0 : hid::kKp1 + (code[6] - '1'));
  }
  // Takes F1 to F9 and F10 to F12; "F0" and "F13" fall through and end as 0.
  if ((starts("F", 2) && digit(code[1]) && code[1] != '0') ||
      (starts("F1", 3) && code[2] >= '0' && code[2] <= '2')) {
    // The length tells one digit from two: "F12" gives n = 12 and usage 0x3A + 11 = 0x45.
    const int n = code.size() == 2 ? code[1] - '0' : 10 + (code[2] - '0');
    return static_cast<uint16_t>(hid::kF1 + n - 1);
  }
  struct Named {
    std::string_view code;
    uint16_t usage;
  };
  static constexpr Named kNamed[] = {
      {"Enter", hid::kReturn},
      {"Escape", hid::kEscape},
      {"Backspace", hid::kBackspace},
      {"Tab", hid::kTab},
      {"Space", hid::kSpace},
      {"Minus", hid::kMinus},
      {"Equal", hid::kEquals},
      {"BracketLeft", hid::kLeftBracket},
      {"BracketRight", hid::kRightBracket},
      {"Backslash", hid::kBackslash},
      {"Semicolon", hid::kSemicolon},
      {"Quote", hid::kApostrophe},
      {"Backquote", hid::kGrave},
      {"Comma", hid::kComma},
      {"Period", hid::kPeriod},
      {"Slash", hid::kSlash},
      {"IntlBackslash", hid::kNonUsBackslash},
      {"PrintScreen", hid::kPrintScreen},
      {"Pause", hid::kPause},
      {"Insert", hid::kInsert},
      {"Home", hid::kHome},
      {"PageUp", hid::kPageUp},
      {"Delete", hid::kDelete},
      {"End", hid::kEnd},
      {"PageDown", hid::kPageDown},
      {"ArrowRight", hid::kRight},
      {"ArrowLeft", hid::kLeft},
      {"ArrowDown", hid::kDown},
      {"ArrowUp", hid::kUp},
      {"NumpadDivide", hid::kKpDivide},
      {"NumpadMultiply", hid::kKpMultiply},
      {"NumpadSubtract", hid::kKpMinus},
      {"NumpadAdd", hid::kKpPlus},
      {"NumpadEnter", hid::kKpEnter},
      {"NumpadDecimal", hid::kKpPeriod},
  };
  // The match is exact and case counts, so "enter" is not found.
  for (const Named& n : kNamed) {
    if (n.code == code) return n.usage;
  }
  // An empty name ends here, and so does "ScrollLock", which has a usage but no entry in either
  // table.
  return 0;
}

}  // namespace front
