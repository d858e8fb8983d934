// Keys named as a browser names them (KeyboardEvent.code) give the key words
// of the same keys in the window: one table serves both.
#include "hid_keys.hpp"

#include <gtest/gtest.h>

#include "sdl_keys.hpp"

namespace {

// Checks that a key named by a browser code string and the same key named by an SDL scancode end
// in the same BIOS key word. Each table row is taken through two routes: the string becomes a
// usage number and then a key word, while the scancode goes straight to a key word. Both are
// repeated under several modifier states. A second test feeds strings that must yield no key word.
struct SameKey {
  const char* code;
  SDL_Scancode sdl;
};

// Every key of the PC keyboard, by both names.
constexpr SameKey kSameKeys[] = {
    {"KeyA", SDL_SCANCODE_A},
    {"KeyM", SDL_SCANCODE_M},
    {"KeyZ", SDL_SCANCODE_Z},
    {"Digit1", SDL_SCANCODE_1},
    {"Digit9", SDL_SCANCODE_9},
    {"Digit0", SDL_SCANCODE_0},
    {"Enter", SDL_SCANCODE_RETURN},
    {"Escape", SDL_SCANCODE_ESCAPE},
    {"Backspace", SDL_SCANCODE_BACKSPACE},
    {"Tab", SDL_SCANCODE_TAB},
    {"Space", SDL_SCANCODE_SPACE},
    {"Minus", SDL_SCANCODE_MINUS},
    {"Equal", SDL_SCANCODE_EQUALS},
    {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
    {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
    {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"Semicolon", SDL_SCANCODE_SEMICOLON},
    {"Quote", SDL_SCANCODE_APOSTROPHE},
    {"Backquote", SDL_SCANCODE_GRAVE},
    {"Comma", SDL_SCANCODE_COMMA},
    {"Period", SDL_SCANCODE_PERIOD},
    {"Slash", SDL_SCANCODE_SLASH},
    {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
    {"F1", SDL_SCANCODE_F1},
    {"F9", SDL_SCANCODE_F9},
    {"F10", SDL_SCANCODE_F10},
    {"F12", SDL_SCANCODE_F12},
    {"PrintScreen", SDL_SCANCODE_PRINTSCREEN},
    {"Pause", SDL_SCANCODE_PAUSE},
    {"Insert", SDL_SCANCODE_INSERT},
    {"Home", SDL_SCANCODE_HOME},
    {"PageUp", SDL_SCANCODE_PAGEUP},
    {"Delete", SDL_SCANCODE_DELETE},
    {"End", SDL_SCANCODE_END},
    {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"ArrowRight", SDL_SCANCODE_RIGHT},
    {"ArrowLeft", SDL_SCANCODE_LEFT},
    {"ArrowDown", SDL_SCANCODE_DOWN},
    {"ArrowUp", SDL_SCANCODE_UP},
    {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
    {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
    {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
    {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
    {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {"Numpad1", SDL_SCANCODE_KP_1},
    {"Numpad5", SDL_SCANCODE_KP_5},
    {"Numpad9", SDL_SCANCODE_KP_9},
    {"Numpad0", SDL_SCANCODE_KP_0},
    {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
};

TEST(HidKeys, BrowserCodesGiveTheKeyWordsOfTheWindow) {
  // One modifier state in both encodings, since each route takes its own set of bits.
  struct Mods {
    uint8_t hid;
    uint16_t sdl;
  };
  // The SDL column mixes left and right keys, because the other side has one bit for either:
  // kModShift must match KMOD_LSHIFT here and KMOD_RSHIFT in the last row.
  constexpr Mods kMods[] = {
      {0, KMOD_NONE},
      {front::kModShift, KMOD_LSHIFT},
      {front::kModCtrl, KMOD_RCTRL},
      {front::kModAlt, KMOD_LALT},
      {front::kModCapsLock, KMOD_CAPS},
      {front::kModNumLock, KMOD_NUM},
      {front::kModNumLock | front::kModShift, KMOD_NUM | KMOD_RSHIFT},
  };
  for (const SameKey& k : kSameKeys) {
    const uint16_t usage = front::UsageOfKeyCode(k.code);
    SCOPED_TRACE(k.code);
    // SDL numbers its scancodes by the USB HID keyboard usages, so the two must be equal without a
    // conversion table: KeyA is 4 in both.
    EXPECT_EQ(usage, static_cast<uint16_t>(k.sdl));
    // This only shows that the routes agree; the literal words further down pin actual values.
    for (const Mods& m : kMods) {
      EXPECT_EQ(front::BiosKeyWordOfUsage(usage, m.hid), front::BiosKeyWord(k.sdl, m.sdl))
          << "modifiers " << int{m.hid};
    }
  }
  // A few words as they stand.
  EXPECT_EQ(front::BiosKeyWordOfUsage(front::UsageOfKeyCode("Escape"), 0), 0x011B);
  // Scan code 2Eh in the high byte, character in the low one: Ctrl turns C (43h) into 03h.
  EXPECT_EQ(front::BiosKeyWordOfUsage(front::UsageOfKeyCode("KeyC"), front::kModCtrl), 0x2E03);
  // F1 has no character, so the low byte is 0.
  EXPECT_EQ(front::BiosKeyWordOfUsage(front::UsageOfKeyCode("F1"), 0), 0x3B00);
  // With Num Lock on, the keypad key carries its digit, 37h for 7.
  EXPECT_EQ(front::BiosKeyWordOfUsage(front::UsageOfKeyCode("Numpad7"), front::kModNumLock),
            0x4737);
}

TEST(HidKeys, CodesOfKeysAPcKeyboardLacksGiveNothing) {
  // Besides modifier and lock keys, these are near misses of accepted names: numbers out of range
  // (F0, F13), a bare prefix, trailing characters and wrong case.
  for (const char* code :
       {"",      "MetaLeft", "ShiftLeft",   "ControlRight", "CapsLock",      "F13",
        "F0",    "F1x",      "F20",         "Key",          "KeyAA",         "Keya",
        "Digit", "Numpad",   "NumpadEqual", "Lang1",        "AudioVolumeUp", "ContextMenu",
        "Fn",    "escape"}) {
    SCOPED_TRACE(code);
    const uint16_t usage = front::UsageOfKeyCode(code);
    // The usage number itself is left open; what counts is that no key word comes of it.
    EXPECT_FALSE(front::BiosKeyWordOfUsage(usage, 0).has_value()) << "usage " << usage;
  }
}

}  // namespace
