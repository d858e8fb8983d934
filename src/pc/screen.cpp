#include "screen.hpp"

#include <string.h>

namespace pc {

namespace {
constexpr uint8_t Dac(uint8_t v) {
  return static_cast<uint8_t>((v * 255 + 31) / 63);
}
constexpr Rgb C(uint8_t r, uint8_t g, uint8_t b) {
  return Rgb{Dac(r), Dac(g), Dac(b)};
}

// Colour numbers of the 8 pixels of one offset, most significant bit first.
inline void Unpack(uint32_t word, uint8_t* out) {
  for (int bit = 7, x = 0; bit >= 0; --bit, ++x) {
    out[x] =
        static_cast<uint8_t>(((word >> bit) & 1u) | ((word >> (bit + 8 - 1)) & 2u) |
                             ((word >> (bit + 16 - 2)) & 4u) | ((word >> (bit + 24 - 3)) & 8u));
  }
}
}  // namespace

const std::array<Rgb, 16> kPalette = {
    C(0x00, 0x00, 0x00), C(0x00, 0x00, 0x2A), C(0x00, 0x2A, 0x00), C(0x00, 0x2A, 0x2A),
    C(0x2A, 0x00, 0x00), C(0x2A, 0x00, 0x2A), C(0x2A, 0x15, 0x00), C(0x2A, 0x2A, 0x2A),
    C(0x15, 0x15, 0x15), C(0x15, 0x15, 0x3F), C(0x15, 0x3F, 0x15), C(0x15, 0x3F, 0x3F),
    C(0x3F, 0x15, 0x15), C(0x3F, 0x15, 0x3F), C(0x3F, 0x3F, 0x15), C(0x3F, 0x3F, 0x3F),
};

// Per value of one plane's byte, the 8 pixels' bits, pixel 0 (bit 7) in the
// lowest byte: four of them, shifted by the plane number and or-ed together,
// are 8 colour numbers.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    for (int x = 0; x < 8; ++x) t[v] |= static_cast<uint64_t>((v >> (7 - x)) & 1) << (8 * x);
  }
  return t;
}();

// The 8 colour numbers of one offset, pixel 0 in the lowest byte.
inline uint64_t Eight(uint32_t w) {
  return kSpread[w & 0xFF] | kSpread[(w >> 8) & 0xFF] << 1 | kSpread[(w >> 16) & 0xFF] << 2 |
         kSpread[w >> 24] << 3;
}

void ScreenColoursInto(const Machine& machine, uint8_t* out) {
  const uint32_t* planes = machine.Planes();
  for (int offset = 0; offset < kScreenWidth * kScreenHeight / 8; ++offset) {
    const uint64_t eight = Eight(planes[offset]);
    for (int x = 0; x < 8; ++x) out[offset * 8 + x] = static_cast<uint8_t>(eight >> (8 * x));
  }
}

// Per value of one plane's byte, its 8 pixels' bits placed as packed
// nibbles: pixel 2k at bit 4 of byte k, pixel 2k + 1 at bit 0. Four of them,
// shifted by the plane number and or-ed together, are 8 pixels two to a byte.
constexpr std::array<uint32_t, 256> kNibbleSpread = [] {
  std::array<uint32_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    for (int k = 0; k < 4; ++k) {
      t[v] |= static_cast<uint32_t>((v >> (7 - 2 * k)) & 1) << (8 * k + 4);
      t[v] |= static_cast<uint32_t>((v >> (6 - 2 * k)) & 1) << (8 * k);
    }
  }
  return t;
}();

void ScreenNibblesInto(const Machine& machine, uint8_t* out) {
  ScreenNibblesInto(machine.Planes(), out);
}

void ScreenNibblesInto(const uint32_t* planes, uint8_t* out) {
  for (int offset = 0; offset < kScreenWidth * kScreenHeight / 8; ++offset) {
    const uint32_t w = planes[offset];
    const uint32_t four = kNibbleSpread[w & 0xFF] | kNibbleSpread[(w >> 8) & 0xFF] << 1 |
                          kNibbleSpread[(w >> 16) & 0xFF] << 2 | kNibbleSpread[w >> 24] << 3;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(out + offset * 4, &four, 4);  // byte k is four >> 8k
#else
    for (int k = 0; k < 4; ++k) out[offset * 4 + k] = static_cast<uint8_t>(four >> (8 * k));
#endif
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
  uint8_t px[8];
  for (int offset = 0; offset < kScreenWidth * kScreenHeight / 8; ++offset) {
    Unpack(planes[offset], px);
    for (int i = 0; i < 8; ++i) {
      const Rgb& c = kPalette[px[i]];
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
    lut[i] = 0xFF000000u | static_cast<uint32_t>(kPalette[i].r) << 16 |
             static_cast<uint32_t>(kPalette[i].g) << 8 | kPalette[i].b;
  }
  uint8_t px[8];
  for (int offset = 0; offset < kScreenWidth * kScreenHeight / 8; ++offset) {
    Unpack(planes[offset], px);
    for (int i = 0; i < 8; ++i) *out++ = lut[px[i]];
  }
}

}  // namespace pc
