/*
 * Turns the machine's plane words into pictures in several pixel formats. Each converter walks the
 * same 38,400 words (640 * 480 / 8) in order, and EightColours expands a word into eight bytes,
 * the leftmost pixel in the lowest. Colour numbers and nibbles are then stored eight pixels at a
 * time, while the RGB forms look each pixel up in kPalette. The Into functions trust the caller
 * for the buffer size; the two that return vectors allocate it and call them.
 */
#include "screen.hpp"

#include <string.h>

#include <bit>
#include <cstddef>

namespace pc {

namespace {
// Adding 31, just under half of 63, rounds to the nearest value: 15h gives (21 * 255 + 31) / 63 =
// 85, and 3Fh gives 255. The product is an int, so it does not overflow the byte.
constexpr uint8_t Dac(uint8_t v) {
  return static_cast<uint8_t>((v * 255 + 31) / 63);
}
constexpr Rgb C(uint8_t r, uint8_t g, uint8_t b) {
  return Rgb{Dac(r), Dac(g), Dac(b)};
}

// The bytes of `value`, the lowest first, at `out`: one store on the
// little-endian hosts that the model runs on.
template <typename Word>
inline void Store(uint8_t* out, Word value) {
  if constexpr (std::endian::native == std::endian::little) {
    // memcpy, since `out` is a byte pointer with no alignment promised for Word.
    memcpy(out, &value, sizeof value);
  } else {
    for (size_t i = 0; i < sizeof value; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}
}  // namespace

const std::array<Rgb, 16> kPalette = {
    C(0x00, 0x00, 0x00), C(0x00, 0x00, 0x2A), C(0x00, 0x2A, 0x00), C(0x00, 0x2A, 0x2A),
    C(0x2A, 0x00, 0x00), C(0x2A, 0x00, 0x2A), C(0x2A, 0x15, 0x00), C(0x2A, 0x2A, 0x2A),
    C(0x15, 0x15, 0x15), C(0x15, 0x15, 0x3F), C(0x15, 0x3F, 0x15), C(0x15, 0x3F, 0x3F),
    C(0x3F, 0x15, 0x15), C(0x3F, 0x15, 0x3F), C(0x3F, 0x3F, 0x15), C(0x3F, 0x3F, 0x3F),
};

void ScreenColoursInto(const Machine& machine, uint8_t* out) {
  const uint32_t* planes = machine.Planes();
  for (int offset = 0; offset < kScreenWidth * kScreenHeight / 8; ++offset) {
    Store(out + offset * 8, EightColours(planes[offset]));
  }
}

void ScreenNibblesInto(const Machine& machine, uint8_t* out) {
  ScreenNibblesInto(machine.Planes(), out);
}

void ScreenNibblesInto(const uint32_t* planes, uint8_t* out) {
  for (int offset = 0; offset < kScreenWidth * kScreenHeight / 8; ++offset) {
    // Eight pixels fill four bytes here, so the output advances half as far per word as in
    // ScreenColoursInto.
    Store(out + offset * 4, EightColoursAsNibbles(EightColours(planes[offset])));
  }
}

std::vector<uint8_t> ScreenColours(const Machine& machine) {
  std::vector<uint8_t> out(kScreenWidth * kScreenHeight);
  ScreenColoursInto(machine, out.data());
  return out;
}

namespace {
// Three bytes a pixel, or four with an opaque alpha.
template <bool kAlpha>
void BytesInto(const Machine& machine, uint8_t* out) {
  const uint32_t* planes = machine.Planes();
  for (int offset = 0; offset < kScreenWidth * kScreenHeight / 8; ++offset) {
    const uint64_t eight = EightColours(planes[offset]);
    for (int i = 0; i < 8; ++i) {
      // Byte i holds pixel i, counted from the left; the mask keeps the index within the 16
      // entries.
      const Rgb& c = kPalette[(eight >> (8 * i)) & 0x0F];
      *out++ = c.r;
      *out++ = c.g;
      *out++ = c.b;
      if constexpr (kAlpha) *out++ = 0xFF;
    }
  }
}
}  // namespace

void ScreenRgbInto(const Machine& machine, uint8_t* out) {
  BytesInto<false>(machine, out);
}

void ScreenRgbaInto(const Machine& machine, uint8_t* out) {
  BytesInto<true>(machine, out);
}

std::vector<uint8_t> ScreenRgb(const Machine& machine) {
  std::vector<uint8_t> out(kScreenWidth * kScreenHeight * 3);
  ScreenRgbInto(machine, out.data());
  return out;
}

void ScreenXrgbInto(const Machine& machine, uint32_t* out) {
  const uint32_t* planes = machine.Planes();
  uint32_t lut[16];
  for (int i = 0; i < 16; ++i) {
    // Entry 6, with red 170, green 85 and blue 0, becomes 0xFFAA5500. Built once per call, the
    // table leaves a single lookup for each pixel.
    lut[i] = 0xFF000000u | static_cast<uint32_t>(kPalette[i].r) << 16 |
             static_cast<uint32_t>(kPalette[i].g) << 8 | kPalette[i].b;
  }
  for (int offset = 0; offset < kScreenWidth * kScreenHeight / 8; ++offset) {
    const uint64_t eight = EightColours(planes[offset]);
    for (int i = 0; i < 8; ++i) *out++ = lut[(eight >> (8 * i)) & 0x0F];
  }
}

}  // namespace pc
