/*
 * Translates between key names as a user writes them and 16-bit key words, which hold the scan
 * code in the high byte and the character in the low one. A name is tried as a single character,
 * then as a hex word, then in the table of names; a comma-separated list sends each item through
 * that same lookup. The way back falls to hex, which the lookup reads again, so every word has a
 * usable name.
 */
#include "key_names.hpp"

#include <stdio.h>

#include <array>
#include <cctype>

namespace front::keys {

namespace {

struct NamedKey {
  const char* name;
  uint16_t word;
};

// Names here must be lower case: the lookup lowers what was typed, not these.
constexpr std::array<NamedKey, 29> kNamedKeys = {{
    {"esc", kEsc},
    {"space", kSpace},
    {"enter", kEnter},
    {"tab", kTab},
    {"backspace", kBackspace},
    {"f1", FunctionKey(1)},
    {"f2", FunctionKey(2)},
    {"f3", FunctionKey(3)},
    {"f4", FunctionKey(4)},
    {"f5", FunctionKey(5)},
    {"f6", FunctionKey(6)},
    {"f7", FunctionKey(7)},
    {"f8", FunctionKey(8)},
    {"f9", FunctionKey(9)},
    {"f10", FunctionKey(10)},
    {"f11", FunctionKey(11)},
    {"f12", FunctionKey(12)},
    {"up", kUp},
    {"down", kDown},
    {"left", kLeft},
    {"right", kRight},
    {"home", kHome},
    {"end", kEnd},
    {"pgup", kPageUp},
    {"pgdn", kPageDown},
    {"ins", kInsert},
    {"del", kDelete},
    {"ctrl-c", kCtrlC},
    {"ctrl-break", kCtrlBreak},
}};

// The keys of the US layout that type characters, unshifted and shifted, in
// the same order, with their scan codes.
constexpr char kPlain[] = "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./";
constexpr char kShifted[] = "~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?";
constexpr uint8_t kScans[] = {
    0x29,                                                                    // `
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,  // 1 to =
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,  // q to ]
    0x2B,                                                                    // backslash
    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,        // a to '
    0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,              // z to /
};
// One index serves all three tables; the + 1 is the NUL that ends each string.
static_assert(sizeof kPlain == sizeof kScans + 1 && sizeof kShifted == sizeof kPlain);

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<uint16_t> HexWord(std::string_view s) {
  // One to four digits after 0x, so the shifts below cannot overflow 16 bits.
  if (s.size() < 3 || s.size() > 6 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) {
    return std::nullopt;
  }
  uint16_t word = 0;
  for (char c : s.substr(2)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const int digit = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    word = static_cast<uint16_t>(word << 4 | digit);
  }
  return word;
}

}  // namespace

uint8_t ScanCodeOfCharacter(char c) {
  if (c == ' ') return kScanSpace;
  // Bounded by the scan codes, so the strings' closing NUL is never matched and '\0' gives 0.
  for (size_t i = 0; i < sizeof kScans; ++i) {
    if (kPlain[i] == c || kShifted[i] == c) return kScans[i];
  }
  return 0;
}

std::optional<uint16_t> KeyWordFromName(std::string_view name) {
  // A single character keeps its case: "A" and "a" share scan code 0x1E but give different words.
  if (name.size() == 1) {
    const uint8_t scan = ScanCodeOfCharacter(name[0]);
    if (scan == 0) return std::nullopt;
    return Word(scan, static_cast<uint8_t>(name[0]));
  }
  if (auto word = HexWord(name)) return word;
  const std::string lower = Lower(name);
  for (const NamedKey& key : kNamedKeys) {
    if (lower == key.name) return key.word;
  }
  return std::nullopt;
}

// An empty list gives no words and is no error, but an empty item, as in "a,", fails the whole
// list. The comma key has to be given as 0x332C, since a comma always separates. `error` is set
// only on failure.
std::optional<std::vector<uint16_t>> ParseKeyList(std::string_view list, std::string& error) {
  std::vector<uint16_t> words;
  if (list.empty()) return words;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string_view name = list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::optional<uint16_t> word = KeyWordFromName(name);
    if (!word) {
      error = name.empty() ? "empty key name in the list"
                           : "unknown key name \"" + std::string(name) + "\"";
      return std::nullopt;
    }
    words.push_back(*word);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return words;
}

std::string KeyWordName(uint16_t word) {
  for (const NamedKey& key : kNamedKeys) {
    if (key.word == word) return key.name;
  }
  const char c = static_cast<char>(word & 0xFF);
  // 0x1E61 splits into 'a' and 0x1E, which belong together, so its name is "a"; a low byte of 0 or
  // another key's scan code goes on to hex.
  if (c > ' ' && c < 0x7F && ScanCodeOfCharacter(c) == word >> 8) return std::string(1, c);
  char hex[8];
  snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(word));
  return hex;
}

}  // namespace front::keys
