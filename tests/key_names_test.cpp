// Keys by name: the BIOS key words that the names stand for.
#include "key_names.hpp"

#include <gtest/gtest.h>

namespace {

using front::keys::KeyWordFromName;
using front::keys::KeyWordName;
using front::keys::ParseKeyList;

// Checks the translation between key names and 16-bit BIOS key words in both directions, and the
// parsing of comma-separated lists built on it. Most cases are tables of literal words, so a
// change to the mapping shows up as a named row.
TEST(KeyNames, NamesGiveTheirBiosKeyWords) {
  const struct {
    const char* name;
    // Scan code in the high byte, character in the low byte: "a" is 1Eh with 61h, and "A" keeps
    // 1Eh but has 41h.
    uint16_t word;
  } cases[] = {
      {"esc", 0x011B},
      {"space", 0x3920},
      {"enter", 0x1C0D},
      {"tab", 0x0F09},
      {"backspace", 0x0E08},
      {"f1", 0x3B00},
      {"f2", 0x3C00},
      {"f9", 0x4300},
      {"f10", 0x4400},
      {"f11", 0x8500},
      {"f12", 0x8600},
      {"up", 0x4800},
      {"down", 0x5000},
      {"left", 0x4B00},
      {"right", 0x4D00},
      {"home", 0x4700},
      {"end", 0x4F00},
      {"pgup", 0x4900},
      {"pgdn", 0x5100},
      {"ins", 0x5200},
      {"del", 0x5300},
      {"ctrl-c", 0x2E03},
      {"ctrl-break", 0x0000},
      // Names in any case.
      {"ESC", 0x011B},
      {"F1", 0x3B00},
      {"Ctrl-Break", 0x0000},
      // One printable character, with the scan code of its US key.
      {"a", 0x1E61},
      {"A", 0x1E41},
      {"z", 0x2C7A},
      {"1", 0x0231},
      {"!", 0x0221},
      {"0", 0x0B30},
      {")", 0x0B29},
      {"-", 0x0C2D},
      {"=", 0x0D3D},
      {"q", 0x1071},
      {"]", 0x1B5D},
      {"}", 0x1B7D},
      {"\\", 0x2B5C},
      {"|", 0x2B7C},
      {";", 0x273B},
      {"'", 0x2827},
      {"\"", 0x2822},
      {"`", 0x2960},
      {"~", 0x297E},
      {",", 0x332C},
      {".", 0x342E},
      {"/", 0x352F},
      {"?", 0x353F},
      {" ", 0x3920},
      // BIOS key words in hexadecimal.
      {"0x3B00", 0x3B00},
      {"0x1b00", 0x1B00},
      {"0X011B", 0x011B},
      {"0x0", 0x0000},
      {"0xFFFF", 0xFFFF},
  };
  for (const auto& c : cases) {
    const std::optional<uint16_t> word = KeyWordFromName(c.name);
    // Zero is a real key word (ctrl-break), so success is judged by has_value(), not by the word.
    // An empty result ends the test here, before the dereference below.
    ASSERT_TRUE(word.has_value()) << '"' << c.name << '"';
    EXPECT_EQ(*word, c.word) << '"' << c.name << '"';
  }
}

TEST(KeyNames, AnythingElseIsNoKey) {
  // Near misses: f0 and f13 lie just outside f1 to f12, 0x12345 needs more than 16 bits, and "
  // esc" shows that blanks are not trimmed.
  for (const char* name : {"", "foo", "f0", "f13", "ctrl-d", "escape", "0x", "0x12345", "0xZZ",
                           "x0", "\t", "\x7F", "\xC3\xA9", "aa", " esc"}) {
    EXPECT_FALSE(KeyWordFromName(name).has_value()) << '"' << name << '"';
  }
}

TEST(KeyNames, ListsAreCommaSeparated) {
  std::string error;
  const auto keys = ParseKeyList("esc,space,a,0x1B00,f1", error);
  ASSERT_TRUE(keys.has_value()) << error;
  EXPECT_EQ(*keys, (std::vector<uint16_t>{0x011B, 0x3920, 0x1E61, 0x1B00, 0x3B00}));
  // A wholly empty list is valid and holds no keys, whereas an empty item beside a comma is an
  // error.
  const auto none = ParseKeyList("", error);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  const struct {
    const char* list;
    const char* error;
  } bad[] = {
      {"esc,foo,space", "unknown key name \"foo\""},
      {"esc,,space", "empty key name in the list"},
      {"esc,", "empty key name in the list"},
      {",esc", "empty key name in the list"},
  };
  for (const auto& b : bad) {
    // Three rows in succession expect the same message, so one left over from the row before could
    // pass for a new one.
    error.clear();
    EXPECT_FALSE(ParseKeyList(b.list, error).has_value()) << b.list;
    EXPECT_EQ(error, b.error) << b.list;
  }
}

TEST(KeyNames, WordsReadBackAsTheirNames) {
  // Where two names share a word, only one can come back: " " and "space" both give 3920h, which
  // reads back as "space".
  for (const char* name :
       {"esc", "space", "f1", "f12", "pgdn", "ctrl-c", "ctrl-break", "a", "A", "?", "~"}) {
    EXPECT_EQ(KeyWordName(*KeyWordFromName(name)), name);
  }
  // Words without a name of their own are shown in hexadecimal.
  EXPECT_EQ(KeyWordName(0x1B00), "0x1B00");
  // The low byte is still 'A', but the scan code is now 1Fh instead of 1Eh, so the character alone
  // must not decide the name.
  EXPECT_EQ(KeyWordName(0x1E41 + 0x0100), "0x1F41");
}

}  // namespace
