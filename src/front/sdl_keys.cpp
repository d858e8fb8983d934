#include "sdl_keys.hpp"

#include <array>

#include "key_names.hpp"

namespace front {

namespace {

using keys::Word;

constexpr uint16_t kNone = 0xFFFF;  // no key word for this combination

enum class Kind : uint8_t {
  kOther,
  kLetter,  // Caps Lock swaps the plain and the shifted word
  kKeypad,  // the shifted word is the digit: Num Lock on, or Shift with it off
};

// One key of the PC keyboard, with the key words the BIOS stores for it
// plain, with Shift, with Ctrl and with Alt. Keys on the grey cluster give
// character 0.
struct Key {
  SDL_Scancode key;
  uint16_t plain, shift, ctrl, alt;
  Kind kind;
};

constexpr Key Letter(SDL_Scancode key, uint8_t scan, char lower) {
  return {key,
          Word(scan, static_cast<uint8_t>(lower)),
          Word(scan, static_cast<uint8_t>(lower - 0x20)),
          Word(scan, static_cast<uint8_t>(lower - 0x60)),
          Word(scan, 0),
          Kind::kLetter};
}

constexpr Key Typing(SDL_Scancode key, uint8_t scan, char plain, char shifted, uint16_t ctrl,
                     uint16_t alt) {
  return {key,
          Word(scan, static_cast<uint8_t>(plain)),
          Word(scan, static_cast<uint8_t>(shifted)),
          ctrl,
          alt,
          Kind::kOther};
}

constexpr Key Function(SDL_Scancode key, int n) {
  const uint8_t i = static_cast<uint8_t>(n - 1);
  return {key,
          keys::FunctionKey(n),
          Word(static_cast<uint8_t>(0x54 + i), 0),
          Word(static_cast<uint8_t>(0x5E + i), 0),
          Word(static_cast<uint8_t>(0x68 + i), 0),
          Kind::kOther};
}

constexpr Key Grey(SDL_Scancode key, uint8_t scan, uint8_t ctrl_scan, uint8_t alt_scan) {
  return {key, Word(scan, 0), Word(scan, 0), Word(ctrl_scan, 0), Word(alt_scan, 0), Kind::kOther};
}

// A keypad digit key: the cursor key it doubles as, or its digit.
constexpr Key Pad(SDL_Scancode key, uint8_t scan, char digit, uint8_t ctrl_scan) {
  return {key,   Word(scan, 0), Word(scan, static_cast<uint8_t>(digit)), Word(ctrl_scan, 0),
          kNone, Kind::kKeypad};
}

// clang-format off
constexpr std::array kKeys = {
    Key{SDL_SCANCODE_ESCAPE, keys::kEsc, keys::kEsc, keys::kEsc, Word(keys::kScanEsc, 0), Kind::kOther},
    Typing(SDL_SCANCODE_1, 0x02, '1', '!', kNone, 0x7800),
    Typing(SDL_SCANCODE_2, 0x03, '2', '@', 0x0300, 0x7900),
    Typing(SDL_SCANCODE_3, 0x04, '3', '#', kNone, 0x7A00),
    Typing(SDL_SCANCODE_4, 0x05, '4', '$', kNone, 0x7B00),
    Typing(SDL_SCANCODE_5, 0x06, '5', '%', kNone, 0x7C00),
    Typing(SDL_SCANCODE_6, 0x07, '6', '^', 0x071E, 0x7D00),
    Typing(SDL_SCANCODE_7, 0x08, '7', '&', kNone, 0x7E00),
    Typing(SDL_SCANCODE_8, 0x09, '8', '*', kNone, 0x7F00),
    Typing(SDL_SCANCODE_9, 0x0A, '9', '(', kNone, 0x8000),
    Typing(SDL_SCANCODE_0, 0x0B, '0', ')', kNone, 0x8100),
    Typing(SDL_SCANCODE_MINUS, 0x0C, '-', '_', 0x0C1F, 0x8200),
    Typing(SDL_SCANCODE_EQUALS, 0x0D, '=', '+', kNone, 0x8300),
    Key{SDL_SCANCODE_BACKSPACE, keys::kBackspace, keys::kBackspace, 0x0E7F, 0x0E00, Kind::kOther},
    Key{SDL_SCANCODE_TAB, keys::kTab, Word(keys::kScanTab, 0), 0x9400, 0xA500, Kind::kOther},
    Letter(SDL_SCANCODE_Q, 0x10, 'q'), Letter(SDL_SCANCODE_W, 0x11, 'w'),
    Letter(SDL_SCANCODE_E, 0x12, 'e'), Letter(SDL_SCANCODE_R, 0x13, 'r'),
    Letter(SDL_SCANCODE_T, 0x14, 't'), Letter(SDL_SCANCODE_Y, 0x15, 'y'),
    Letter(SDL_SCANCODE_U, 0x16, 'u'), Letter(SDL_SCANCODE_I, 0x17, 'i'),
    Letter(SDL_SCANCODE_O, 0x18, 'o'), Letter(SDL_SCANCODE_P, 0x19, 'p'),
    Typing(SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{', 0x1A1B, 0x1A00),
    Typing(SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}', 0x1B1D, 0x1B00),
    Key{SDL_SCANCODE_RETURN, keys::kEnter, keys::kEnter, 0x1C0A, 0x1C00, Kind::kOther},
    Letter(SDL_SCANCODE_A, 0x1E, 'a'), Letter(SDL_SCANCODE_S, 0x1F, 's'),
    Letter(SDL_SCANCODE_D, 0x20, 'd'), Letter(SDL_SCANCODE_F, 0x21, 'f'),
    Letter(SDL_SCANCODE_G, 0x22, 'g'), Letter(SDL_SCANCODE_H, 0x23, 'h'),
    Letter(SDL_SCANCODE_J, 0x24, 'j'), Letter(SDL_SCANCODE_K, 0x25, 'k'),
    Letter(SDL_SCANCODE_L, 0x26, 'l'),
    Typing(SDL_SCANCODE_SEMICOLON, 0x27, ';', ':', kNone, 0x2700),
    Typing(SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"', kNone, 0x2800),
    Typing(SDL_SCANCODE_GRAVE, 0x29, '`', '~', kNone, 0x2900),
    Typing(SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|', 0x2B1C, 0x2B00),
    Letter(SDL_SCANCODE_Z, 0x2C, 'z'), Letter(SDL_SCANCODE_X, 0x2D, 'x'),
    Letter(SDL_SCANCODE_C, keys::kScanC, 'c'), Letter(SDL_SCANCODE_V, 0x2F, 'v'),
    Letter(SDL_SCANCODE_B, 0x30, 'b'), Letter(SDL_SCANCODE_N, 0x31, 'n'),
    Letter(SDL_SCANCODE_M, 0x32, 'm'),
    Typing(SDL_SCANCODE_COMMA, 0x33, ',', '<', kNone, 0x3300),
    Typing(SDL_SCANCODE_PERIOD, 0x34, '.', '>', kNone, 0x3400),
    Typing(SDL_SCANCODE_SLASH, 0x35, '/', '?', kNone, 0x3500),
    // The 102nd key of international keyboards, beside the left Shift.
    Typing(SDL_SCANCODE_NONUSBACKSLASH, 0x56, '\\', '|', kNone, kNone),
    Key{SDL_SCANCODE_SPACE, keys::kSpace, keys::kSpace, keys::kSpace, keys::kSpace, Kind::kOther},
    Function(SDL_SCANCODE_F1, 1), Function(SDL_SCANCODE_F2, 2), Function(SDL_SCANCODE_F3, 3),
    Function(SDL_SCANCODE_F4, 4), Function(SDL_SCANCODE_F5, 5), Function(SDL_SCANCODE_F6, 6),
    Function(SDL_SCANCODE_F7, 7), Function(SDL_SCANCODE_F8, 8), Function(SDL_SCANCODE_F9, 9),
    Function(SDL_SCANCODE_F10, 10),
    Key{SDL_SCANCODE_F11, keys::kF11, 0x8700, 0x8900, 0x8B00, Kind::kOther},
    Key{SDL_SCANCODE_F12, keys::kF12, 0x8800, 0x8A00, 0x8C00, Kind::kOther},
    Grey(SDL_SCANCODE_HOME, keys::kScanHome, 0x77, 0x97),
    Grey(SDL_SCANCODE_UP, keys::kScanUp, 0x8D, 0x98),
    Grey(SDL_SCANCODE_PAGEUP, keys::kScanPageUp, 0x84, 0x99),
    Grey(SDL_SCANCODE_LEFT, keys::kScanLeft, 0x73, 0x9B),
    Grey(SDL_SCANCODE_RIGHT, keys::kScanRight, 0x74, 0x9D),
    Grey(SDL_SCANCODE_END, keys::kScanEnd, 0x75, 0x9F),
    Grey(SDL_SCANCODE_DOWN, keys::kScanDown, 0x91, 0xA0),
    Grey(SDL_SCANCODE_PAGEDOWN, keys::kScanPageDown, 0x76, 0xA1),
    Grey(SDL_SCANCODE_INSERT, keys::kScanInsert, 0x92, 0xA2),
    Grey(SDL_SCANCODE_DELETE, keys::kScanDelete, 0x93, 0xA3),
    Pad(SDL_SCANCODE_KP_7, keys::kScanHome, '7', 0x77),
    Pad(SDL_SCANCODE_KP_8, keys::kScanUp, '8', 0x8D),
    Pad(SDL_SCANCODE_KP_9, keys::kScanPageUp, '9', 0x84),
    Pad(SDL_SCANCODE_KP_4, keys::kScanLeft, '4', 0x73),
    Pad(SDL_SCANCODE_KP_5, 0x4C, '5', 0x8F),
    Pad(SDL_SCANCODE_KP_6, keys::kScanRight, '6', 0x74),
    Pad(SDL_SCANCODE_KP_1, keys::kScanEnd, '1', 0x75),
    Pad(SDL_SCANCODE_KP_2, keys::kScanDown, '2', 0x91),
    Pad(SDL_SCANCODE_KP_3, keys::kScanPageDown, '3', 0x76),
    Pad(SDL_SCANCODE_KP_0, keys::kScanInsert, '0', 0x92),
    Pad(SDL_SCANCODE_KP_PERIOD, keys::kScanDelete, '.', 0x93),
    Key{SDL_SCANCODE_KP_MINUS, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00, Kind::kOther},
    Key{SDL_SCANCODE_KP_PLUS, 0x4E2B, 0x4E2B, 0x9000, 0x4E00, Kind::kOther},
    Key{SDL_SCANCODE_KP_MULTIPLY, 0x372A, 0x372A, 0x9600, 0x3700, Kind::kOther},
    Key{SDL_SCANCODE_KP_DIVIDE, 0x352F, 0x352F, 0x9500, 0xA400, Kind::kOther},
    Key{SDL_SCANCODE_KP_ENTER, keys::kEnter, keys::kEnter, 0x1C0A, 0xA600, Kind::kOther},
    // Pause on its own holds a real PC until the next key; with Ctrl it is
    // Ctrl-Break. Print Screen gives a key word only with Ctrl.
    Key{SDL_SCANCODE_PAUSE, kNone, kNone, keys::kCtrlBreak, kNone, Kind::kOther},
    Key{SDL_SCANCODE_PRINTSCREEN, kNone, kNone, 0x7200, kNone, Kind::kOther},
};
// clang-format on

}  // namespace

std::optional<uint16_t> BiosKeyWord(SDL_Scancode key, uint16_t mod) {
  for (const Key& k : kKeys) {
    if (k.key != key) continue;
    uint16_t word;
    if (mod & KMOD_ALT) {
      word = k.alt;
    } else if (mod & KMOD_CTRL) {
      word = k.ctrl;
    } else {
      bool shifted = (mod & KMOD_SHIFT) != 0;
      if (k.kind == Kind::kLetter && (mod & KMOD_CAPS)) shifted = !shifted;
      if (k.kind == Kind::kKeypad && (mod & KMOD_NUM)) shifted = !shifted;
      word = shifted ? k.shift : k.plain;
    }
    if (word == kNone) return std::nullopt;
    return word;
  }
  return std::nullopt;
}

}  // namespace front
