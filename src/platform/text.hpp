// Texts of fixed maximum length: storing a longer text keeps its first
// characters. No heap; a text is a plain value.
#pragma once

#include <stdint.h>

template <uint16_t Capacity>
struct Text {
  uint16_t length;
  char chars[Capacity + 1];  // always NUL-terminated for the file service

  void Clear() {
    length = 0;
    chars[0] = '\0';
  }
  void Append(char c) {
    if (length < Capacity) {
      chars[length++] = c;
      chars[length] = '\0';
    }
  }
  void Append(const char* s) {
    while (*s != '\0') Append(*s++);
  }
  template <uint16_t Other>
  void Append(const Text<Other>& other) {
    for (uint16_t i = 0; i < other.length; ++i) Append(other.chars[i]);
  }
  template <uint16_t Other>
  void Assign(const Text<Other>& other) {
    Clear();
    Append(other);
  }
};

// Decimal digits of n: no sign, spaces or leading zeros.
Text<5> NumberToText(uint16_t n);

// Everything up to and including the last of `separators` in `path` (empty
// when there is none), cut to `limit` characters.
template <uint16_t Out, uint16_t In>
Text<Out> PathDirectoryWith(const Text<In>& path, const char* separators, uint16_t limit) {
  uint16_t keep = 0;
  for (uint16_t i = 0; i < path.length; ++i) {
    for (const char* s = separators; *s != '\0'; ++s) {
      if (path.chars[i] == *s) keep = static_cast<uint16_t>(i + 1);
    }
  }
  if (keep > limit) keep = limit;
  Text<Out> dir;
  dir.Clear();
  for (uint16_t i = 0; i < keep; ++i) dir.Append(path.chars[i]);
  return dir;
}
