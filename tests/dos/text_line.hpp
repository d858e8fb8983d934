// A line of text put together in a fixed buffer, for the reports the DOS test
// programs write (they have no heap and no library). What does not fit is
// left off.
#pragma once

#include <stdint.h>

template <uint16_t kSize>
struct TextLine {
  char chars[kSize];
  uint16_t length;

  void Add(const char* s) {
    while (*s != '\0' && length < sizeof chars) chars[length++] = *s++;
  }
  void Add(uint32_t n) {
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (count > 0 && length < sizeof chars) chars[length++] = digits[--count];
  }
};
