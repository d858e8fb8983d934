// The visible part of display memory: rows 0-479, offsets 0 to 38,399, as
// colour numbers and as 8-bit RGB through the default mode 12h palette.
#pragma once

#include <stdint.h>

#include <array>
#include <vector>

#include "machine.hpp"

namespace pc {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

struct Rgb {
  uint8_t r, g, b;
};

// The 16 colours that the video BIOS loads with mode 12h: the DAC's 6-bit
// values 00h, 15h, 2Ah and 3Fh scaled as (v * 255 + 31) / 63.
extern const std::array<Rgb, 16> kPalette;

// 640 x 480 colour numbers, row by row.
std::vector<uint8_t> ScreenColours(const Machine& machine);
// The same, into a caller's buffer of 640 * 480 bytes.
void ScreenColoursInto(const Machine& machine, uint8_t* out);
// The same two to a byte, the left pixel in the high four bits: 640 * 480 / 2
// bytes into a caller's buffer.
void ScreenNibblesInto(const Machine& machine, uint8_t* out);
// The same from a copy of the screen's 38,400 plane words.
void ScreenNibblesInto(const uint32_t* planes, uint8_t* out);
// 640 x 480 x 3 bytes of RGB, row by row.
std::vector<uint8_t> ScreenRgb(const Machine& machine);
// The same, into a caller's buffer of 640 * 480 * 3 bytes.
void ScreenRgbInto(const Machine& machine, uint8_t* out);
// 640 x 480 x 4 bytes: red, green, blue and an opaque alpha, as a canvas
// takes them.
void ScreenRgbaInto(const Machine& machine, uint8_t* out);
// 640 x 480 32-bit pixels 0xFFRRGGBB, opaque (for ARGB8888 textures).
void ScreenXrgbInto(const Machine& machine, uint32_t* out);

}  // namespace pc
