// werbpic's messages on standard error: "werbpic: WHAT: what is wrong".
#include <stdio.h>
#include <unistd.h>

#include "command.hpp"

namespace tools {

// Each turn of the loop uses up at least one byte, so malformed input can't stall it. A newline
// inside a name comes out as \x0a, which keeps a message on one line.
std::string Escaped(const std::string& text) {
  std::string out;
  const auto hex = [&out](unsigned value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    out += digits == 2 ? "\\x" : "\\u";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
      out += kDigits[(value >> shift) & 15];
  };
  // Read as unsigned: where plain char is signed, bytes from 0x80 up would become huge values and
  // match no lead byte below.
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned c = b[i];
    if (c < 0x20 || c == 0x7F) {
      hex(c, 2);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence passes, but for the C1 controls
    // (U+0080 to U+009F); any other byte is shown by its value.
    const size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    // The length is tested before the loop, so a sequence cut off by the end of the text is never
    // read past it.
    bool good = length != 0 && i + length <= n;
    unsigned point = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; good && k < length; ++k) {
      good = (b[i + k] & 0xC0) == 0x80;
      point = point << 6 | (b[i + k] & 0x3F);
    }
    if (good) {
      // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 AF would give 0x2F,
      // below 0x800. Two-byte forms need no test, as leads C0 and C1 were left out above.
      good = !(length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) &&
             !(length == 4 && (point < 0x10000 || point > 0x10FFFF));
    }
    if (!good) {
      // Only the lead byte is used up, so what follows is judged afresh: C3 41 gives \xc3 and then
      // A.
      hex(c, 2);
      ++i;
    } else if (point <= 0x9F) {
      hex(point, 4);
      i += length;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

std::string ForTerminal(const std::string& text, FILE* stream) {
  return isatty(fileno(stream)) == 1 ? Escaped(text) : text;
}

void Error(const std::string& what, const std::string& message) {
  // The newline is added after the escaping, or a terminal would show it as \x0a.
  fprintf(stderr, "%s\n", ForTerminal("werbpic: " + what + ": " + message, stderr).c_str());
}

void Error(const std::string& message) {
  fprintf(stderr, "%s\n", ForTerminal("werbpic: " + message, stderr).c_str());
}

int UsageError(const char* command, const std::string& what, const std::string& message) {
  Error(what, message + " (see werbpic " + command + " --help)");
  return kExitUsage;
}

}  // namespace tools
