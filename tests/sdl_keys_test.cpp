// Real keys as BIOS key words: one case per kind of key and modifier.
#include "sdl_keys.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint16_t kIgnored = 0xFFFF;  // no key word expected

struct KeyCase {
  SDL_Scancode key;
  uint16_t mod;
  uint16_t word;
};

constexpr KeyCase kCases[] = {
    // Letters, with Shift, Caps Lock (and both), Ctrl and Alt.
    {SDL_SCANCODE_A, KMOD_NONE, 0x1E61},
    {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},
    {SDL_SCANCODE_A, KMOD_RSHIFT, 0x1E41},
    {SDL_SCANCODE_A, KMOD_CAPS, 0x1E41},
    {SDL_SCANCODE_A, KMOD_CAPS | KMOD_LSHIFT, 0x1E61},
    {SDL_SCANCODE_C, KMOD_LCTRL, 0x2E03},
    {SDL_SCANCODE_Z, KMOD_RCTRL, 0x2C1A},
    {SDL_SCANCODE_Q, KMOD_LALT, 0x1000},
    {SDL_SCANCODE_M, KMOD_RALT | KMOD_LSHIFT, 0x3200},  // Alt before Shift
    {SDL_SCANCODE_X, KMOD_LALT | KMOD_LCTRL, 0x2D00},   // Alt before Ctrl
    // Digits and punctuation of the US layout, plain and shifted.
    {SDL_SCANCODE_1, KMOD_NONE, 0x0231},
    {SDL_SCANCODE_1, KMOD_LSHIFT, 0x0221},
    {SDL_SCANCODE_0, KMOD_NONE, 0x0B30},
    {SDL_SCANCODE_2, KMOD_LSHIFT, 0x0340},
    {SDL_SCANCODE_6, KMOD_LSHIFT, 0x075E},
    {SDL_SCANCODE_MINUS, KMOD_LSHIFT, 0x0C5F},
    {SDL_SCANCODE_EQUALS, KMOD_NONE, 0x0D3D},
    {SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, 0x1A5B},
    {SDL_SCANCODE_RIGHTBRACKET, KMOD_LSHIFT, 0x1B7D},
    {SDL_SCANCODE_SEMICOLON, KMOD_LSHIFT, 0x273A},
    {SDL_SCANCODE_APOSTROPHE, KMOD_NONE, 0x2827},
    {SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, 0x2822},
    {SDL_SCANCODE_GRAVE, KMOD_LSHIFT, 0x297E},
    {SDL_SCANCODE_BACKSLASH, KMOD_NONE, 0x2B5C},
    {SDL_SCANCODE_COMMA, KMOD_LSHIFT, 0x333C},
    {SDL_SCANCODE_PERIOD, KMOD_NONE, 0x342E},
    {SDL_SCANCODE_SLASH, KMOD_LSHIFT, 0x353F},
    {SDL_SCANCODE_SPACE, KMOD_NONE, 0x3920},
    {SDL_SCANCODE_1, KMOD_CAPS, 0x0231},  // Caps Lock leaves digits alone
    // Alt with digits, Ctrl with the keys that have control characters.
    {SDL_SCANCODE_1, KMOD_LALT, 0x7800},
    {SDL_SCANCODE_0, KMOD_LALT, 0x8100},
    {SDL_SCANCODE_MINUS, KMOD_LALT, 0x8200},
    {SDL_SCANCODE_RIGHTBRACKET, KMOD_LALT, 0x1B00},
    {SDL_SCANCODE_2, KMOD_LCTRL, 0x0300},
    {SDL_SCANCODE_6, KMOD_LCTRL, 0x071E},
    {SDL_SCANCODE_MINUS, KMOD_LCTRL, 0x0C1F},
    {SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, 0x1A1B},
    {SDL_SCANCODE_BACKSLASH, KMOD_LCTRL, 0x2B1C},
    {SDL_SCANCODE_1, KMOD_LCTRL, kIgnored},
    {SDL_SCANCODE_PERIOD, KMOD_LCTRL, kIgnored},
    // Enter, Tab, Backspace, Esc.
    {SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C0D},
    {SDL_SCANCODE_RETURN, KMOD_LCTRL, 0x1C0A},
    {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x1C0D},
    {SDL_SCANCODE_TAB, KMOD_NONE, 0x0F09},
    {SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x0F00},
    {SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0x0E08},
    {SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, 0x0E7F},
    {SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x011B},
    {SDL_SCANCODE_ESCAPE, KMOD_LSHIFT, 0x011B},
    // Function keys, with every modifier.
    {SDL_SCANCODE_F1, KMOD_NONE, 0x3B00},
    {SDL_SCANCODE_F10, KMOD_NONE, 0x4400},
    {SDL_SCANCODE_F11, KMOD_NONE, 0x8500},
    {SDL_SCANCODE_F12, KMOD_NONE, 0x8600},
    {SDL_SCANCODE_F1, KMOD_LSHIFT, 0x5400},
    {SDL_SCANCODE_F10, KMOD_LCTRL, 0x6700},
    {SDL_SCANCODE_F2, KMOD_LALT, 0x6900},
    {SDL_SCANCODE_F12, KMOD_LSHIFT, 0x8800},
    {SDL_SCANCODE_F11, KMOD_LALT, 0x8B00},
    // The grey keys: character 0, Shift changes nothing, Num Lock neither.
    {SDL_SCANCODE_UP, KMOD_NONE, 0x4800},
    {SDL_SCANCODE_DOWN, KMOD_LSHIFT, 0x5000},
    {SDL_SCANCODE_LEFT, KMOD_NUM, 0x4B00},
    {SDL_SCANCODE_RIGHT, KMOD_NONE, 0x4D00},
    {SDL_SCANCODE_HOME, KMOD_NONE, 0x4700},
    {SDL_SCANCODE_END, KMOD_NONE, 0x4F00},
    {SDL_SCANCODE_PAGEUP, KMOD_NONE, 0x4900},
    {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, 0x5100},
    {SDL_SCANCODE_INSERT, KMOD_NONE, 0x5200},
    {SDL_SCANCODE_DELETE, KMOD_NONE, 0x5300},
    {SDL_SCANCODE_LEFT, KMOD_LCTRL, 0x7300},
    {SDL_SCANCODE_PAGEUP, KMOD_LCTRL, 0x8400},
    // The keypad: digits with Num Lock, cursor keys without, Shift swaps.
    {SDL_SCANCODE_KP_8, KMOD_NONE, 0x4800},
    {SDL_SCANCODE_KP_8, KMOD_NUM, 0x4838},
    {SDL_SCANCODE_KP_8, KMOD_NUM | KMOD_LSHIFT, 0x4800},
    {SDL_SCANCODE_KP_0, KMOD_LSHIFT, 0x5230},
    {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 0x532E},
    {SDL_SCANCODE_KP_MINUS, KMOD_NONE, 0x4A2D},
    {SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, 0x372A},
    // Ctrl-Break; Pause and Print Screen alone give nothing.
    {SDL_SCANCODE_PAUSE, KMOD_LCTRL, 0x0000},
    {SDL_SCANCODE_PAUSE, KMOD_NONE, kIgnored},
    {SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, kIgnored},
    // Keys a PC keyboard lacks, and the modifiers on their own.
    {SDL_SCANCODE_LGUI, KMOD_NONE, kIgnored},
    {SDL_SCANCODE_APPLICATION, KMOD_NONE, kIgnored},
    {SDL_SCANCODE_F13, KMOD_NONE, kIgnored},
    {SDL_SCANCODE_VOLUMEUP, KMOD_NONE, kIgnored},
    {SDL_SCANCODE_AUDIOPLAY, KMOD_NONE, kIgnored},
    {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, kIgnored},
    {SDL_SCANCODE_LCTRL, KMOD_LCTRL, kIgnored},
    {SDL_SCANCODE_CAPSLOCK, KMOD_NONE, kIgnored},
    {SDL_SCANCODE_UNKNOWN, KMOD_NONE, kIgnored},
};

TEST(SdlKeys, EveryKindOfKeyGivesItsBiosKeyWord) {
  for (const KeyCase& c : kCases) {
    const std::optional<uint16_t> word = front::BiosKeyWord(c.key, c.mod);
    SCOPED_TRACE(testing::Message()
                 << SDL_GetScancodeName(c.key) << " mod 0x" << std::hex << c.mod);
    if (c.word == kIgnored) {
      EXPECT_FALSE(word.has_value()) << "gave 0x" << std::hex << *word;
    } else {
      ASSERT_TRUE(word.has_value());
      EXPECT_EQ(*word, c.word) << std::hex << "0x" << *word << " instead of 0x" << c.word;
    }
  }
}

// Every letter of the alphabet: the scan code of its key on a PC keyboard,
// lower and upper case, and the control character of Ctrl.
TEST(SdlKeys, AllLettersHaveTheirScanCodes) {
  constexpr uint8_t kScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                  0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                  0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i) {
    const auto key = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i);
    const uint16_t scan = static_cast<uint16_t>(kScans[i] << 8);
    SCOPED_TRACE(static_cast<char>('a' + i));
    EXPECT_EQ(front::BiosKeyWord(key, KMOD_NONE), scan | ('a' + i));
    EXPECT_EQ(front::BiosKeyWord(key, KMOD_LSHIFT), scan | ('A' + i));
    EXPECT_EQ(front::BiosKeyWord(key, KMOD_LCTRL), scan | (1 + i));
    EXPECT_EQ(front::BiosKeyWord(key, KMOD_LALT), scan);
  }
}

// What the show can see of a key word is its character: 0 (an extended key,
// whose scan code the next read returns), 27 (Esc, which ends the show), or
// another. For every key of the table, under each modifier, the class that
// the show tells apart, written out key by key:
//   '-' no key word      'B' key word 0, Ctrl-Break (read as 3)
//   '0' character 0      'e' character 0 with scan code 27 (the read after it is Esc)
//   'E' character 27     'c' any other character
// in the order: plain, Shift, Ctrl, Alt, Caps Lock, Num Lock. A key not in
// this list gives no key word at all.
TEST(SdlKeys, EveryKeyGivesTheCharacterClassTheShowSees) {
  struct Classes {
    SDL_Scancode key;
    const char* classes;
  };
  // clang-format off
  constexpr Classes kTable[] = {
      // Letters: Ctrl gives a control character, Alt character 0.
      {SDL_SCANCODE_A, "ccc0cc"}, {SDL_SCANCODE_B, "ccc0cc"}, {SDL_SCANCODE_C, "ccc0cc"},
      {SDL_SCANCODE_D, "ccc0cc"}, {SDL_SCANCODE_E, "ccc0cc"}, {SDL_SCANCODE_F, "ccc0cc"},
      {SDL_SCANCODE_G, "ccc0cc"}, {SDL_SCANCODE_H, "ccc0cc"}, {SDL_SCANCODE_I, "ccc0cc"},
      {SDL_SCANCODE_J, "ccc0cc"}, {SDL_SCANCODE_K, "ccc0cc"}, {SDL_SCANCODE_L, "ccc0cc"},
      {SDL_SCANCODE_M, "ccc0cc"}, {SDL_SCANCODE_N, "ccc0cc"}, {SDL_SCANCODE_O, "ccc0cc"},
      {SDL_SCANCODE_P, "ccc0cc"}, {SDL_SCANCODE_Q, "ccc0cc"}, {SDL_SCANCODE_R, "ccc0cc"},
      {SDL_SCANCODE_S, "ccc0cc"}, {SDL_SCANCODE_T, "ccc0cc"}, {SDL_SCANCODE_U, "ccc0cc"},
      {SDL_SCANCODE_V, "ccc0cc"}, {SDL_SCANCODE_W, "ccc0cc"}, {SDL_SCANCODE_X, "ccc0cc"},
      {SDL_SCANCODE_Y, "ccc0cc"}, {SDL_SCANCODE_Z, "ccc0cc"},
      // Digits: Ctrl-2 is character 0, Ctrl-6 a control character, the others none.
      {SDL_SCANCODE_1, "cc-0cc"}, {SDL_SCANCODE_2, "cc00cc"}, {SDL_SCANCODE_3, "cc-0cc"},
      {SDL_SCANCODE_4, "cc-0cc"}, {SDL_SCANCODE_5, "cc-0cc"}, {SDL_SCANCODE_6, "ccc0cc"},
      {SDL_SCANCODE_7, "cc-0cc"}, {SDL_SCANCODE_8, "cc-0cc"}, {SDL_SCANCODE_9, "cc-0cc"},
      {SDL_SCANCODE_0, "cc-0cc"},
      // Enter, Esc, Backspace, Tab, Space; Ctrl-[ is Esc, Alt-] leaves scan code 27.
      {SDL_SCANCODE_RETURN, "ccc0cc"}, {SDL_SCANCODE_ESCAPE, "EEE0EE"},
      {SDL_SCANCODE_BACKSPACE, "ccc0cc"}, {SDL_SCANCODE_TAB, "c000cc"},
      {SDL_SCANCODE_SPACE, "cccccc"},
      // Punctuation of the US layout.
      {SDL_SCANCODE_MINUS, "ccc0cc"}, {SDL_SCANCODE_EQUALS, "cc-0cc"},
      {SDL_SCANCODE_LEFTBRACKET, "ccE0cc"}, {SDL_SCANCODE_RIGHTBRACKET, "cccecc"},
      {SDL_SCANCODE_BACKSLASH, "ccc0cc"}, {SDL_SCANCODE_SEMICOLON, "cc-0cc"},
      {SDL_SCANCODE_APOSTROPHE, "cc-0cc"}, {SDL_SCANCODE_GRAVE, "cc-0cc"},
      {SDL_SCANCODE_COMMA, "cc-0cc"}, {SDL_SCANCODE_PERIOD, "cc-0cc"},
      {SDL_SCANCODE_SLASH, "cc-0cc"}, {SDL_SCANCODE_NONUSBACKSLASH, "cc--cc"},
      // Function keys and the grey keys: character 0 whatever the modifiers.
      {SDL_SCANCODE_F1, "000000"}, {SDL_SCANCODE_F2, "000000"}, {SDL_SCANCODE_F3, "000000"},
      {SDL_SCANCODE_F4, "000000"}, {SDL_SCANCODE_F5, "000000"}, {SDL_SCANCODE_F6, "000000"},
      {SDL_SCANCODE_F7, "000000"}, {SDL_SCANCODE_F8, "000000"}, {SDL_SCANCODE_F9, "000000"},
      {SDL_SCANCODE_F10, "000000"}, {SDL_SCANCODE_F11, "000000"}, {SDL_SCANCODE_F12, "000000"},
      {SDL_SCANCODE_INSERT, "000000"}, {SDL_SCANCODE_HOME, "000000"},
      {SDL_SCANCODE_PAGEUP, "000000"}, {SDL_SCANCODE_DELETE, "000000"},
      {SDL_SCANCODE_END, "000000"}, {SDL_SCANCODE_PAGEDOWN, "000000"},
      {SDL_SCANCODE_RIGHT, "000000"}, {SDL_SCANCODE_LEFT, "000000"}, {SDL_SCANCODE_DOWN, "000000"},
      {SDL_SCANCODE_UP, "000000"},
      // Print Screen only with Ctrl; Pause with Ctrl is Ctrl-Break.
      {SDL_SCANCODE_PRINTSCREEN, "--0---"}, {SDL_SCANCODE_PAUSE, "--B---"},
      // The keypad: digits with Shift or Num Lock, cursor keys without, none with Alt.
      {SDL_SCANCODE_KP_DIVIDE, "cc00cc"}, {SDL_SCANCODE_KP_MULTIPLY, "cc00cc"},
      {SDL_SCANCODE_KP_MINUS, "cc00cc"}, {SDL_SCANCODE_KP_PLUS, "cc00cc"},
      {SDL_SCANCODE_KP_ENTER, "ccc0cc"}, {SDL_SCANCODE_KP_1, "0c0-0c"},
      {SDL_SCANCODE_KP_2, "0c0-0c"}, {SDL_SCANCODE_KP_3, "0c0-0c"}, {SDL_SCANCODE_KP_4, "0c0-0c"},
      {SDL_SCANCODE_KP_5, "0c0-0c"}, {SDL_SCANCODE_KP_6, "0c0-0c"}, {SDL_SCANCODE_KP_7, "0c0-0c"},
      {SDL_SCANCODE_KP_8, "0c0-0c"}, {SDL_SCANCODE_KP_9, "0c0-0c"}, {SDL_SCANCODE_KP_0, "0c0-0c"},
      {SDL_SCANCODE_KP_PERIOD, "0c0-0c"},
  };
  // clang-format on
  constexpr uint16_t kMods[] = {KMOD_NONE, KMOD_LSHIFT, KMOD_LCTRL, KMOD_LALT, KMOD_CAPS, KMOD_NUM};
  auto class_of = [](std::optional<uint16_t> word) {
    if (!word) return '-';
    if (*word == 0) return 'B';
    const uint8_t ch = *word & 0xFF;
    if (ch == 0) return (*word >> 8) == 27 ? 'e' : '0';
    return ch == 27 ? 'E' : 'c';
  };
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    const auto key = static_cast<SDL_Scancode>(k);
    std::string want = "------";
    int listed = 0;
    for (const Classes& c : kTable) {
      if (c.key == key) {
        want = c.classes;
        ++listed;
      }
    }
    EXPECT_LE(listed, 1) << "scan code " << k << " listed more than once";
    std::string got;
    for (uint16_t mod : kMods) got += class_of(front::BiosKeyWord(key, mod));
    EXPECT_EQ(got, want) << "scan code " << k << " (" << SDL_GetScancodeName(key) << ")";
  }
}
}  // namespace
