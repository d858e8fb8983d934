/*
 * Divides the decimal digits out lowest first, then appends them in reverse; 0 gives "0".
 */
#include "text.hpp"

Text<5> NumberToText(uint16_t n) {
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n = static_cast<uint16_t>(n / 10);
  } while (n != 0);
  Text<5> text;
  text.Clear();
  while (count > 0) text.Append(digits[--count]);
  return text;
}
