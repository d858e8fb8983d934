#include "screen.hpp"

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

std::vector<uint8_t> ScreenColours(const Machine& machine) {
  std::vector<uint8_t> out(kScreenWidth * kScreenHeight);
  const uint32_t* planes = machine.Planes();
  for (int offset = 0; offset < kScreenWidth * kScreenHeight / 8; ++offset) {
    Unpack(planes[offset], &out[offset * 8]);
  }
  return out;
}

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
