#include "quick_draw.hpp"

#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "machine.hpp"

namespace pc {

namespace {

// Rows 0 to kQuickRows - 1, whole in display memory (819 rows are), with room
// for the pixels that runs write past the last one.
constexpr uint32_t kQuickRows = 818;
alignas(64) uint8_t g_rows[(kQuickRows + 1) * kColourRowPixels + 64];

// The four planes' bytes and the drawn-pixel mask of 8 pixels, from one
// plane-bit mask each: pixel 0 in bit 7.
inline void Merge(uint32_t& word, uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3,
                  uint32_t drawn) {
  const uint32_t colour = p0 | p1 << 8 | p2 << 16 | p3 << 24;
  const uint32_t keep = ~(drawn * 0x01010101u);
  word = (word & keep) | colour;
}

// Bit i of each of 8 pixels, pixel 0 in bit 7: the multiplication gathers
// the low bit of every byte into the top byte, the first byte highest.
inline uint32_t Gather(uint64_t bits) {
  return static_cast<uint32_t>(((bits & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
}

}  // namespace

void PackColourRowPortable(uint8_t* colours, uint32_t* planes) {
  for (uint32_t b = 0; b < kColourRowPixels / 8; ++b) {
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v |= uint64_t{colours[8 * b + k]} << (8 * k);
    if (v == 0) continue;
    memset(colours + 8 * b, 0, 8);
    Merge(planes[b], Gather(v), Gather(v >> 1), Gather(v >> 2), Gather(v >> 3),
          Gather(v | v >> 1 | v >> 2 | v >> 3));
  }
}

#if defined(__x86_64__)
// SSE2, which every x86-64 has: 16 pixels at a time.
void PackColourRowSse2(uint8_t* colours, uint32_t* planes) {
  const __m128i zero = _mm_setzero_si128();
  for (uint32_t b = 0; b < kColourRowPixels / 8; b += 2) {
    __m128i* in = reinterpret_cast<__m128i*>(colours + 8 * b);
    __m128i x = _mm_loadu_si128(in);
    const uint32_t blank = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero)));
    if (blank == 0xFFFF) continue;
    _mm_storeu_si128(in, zero);
    // Each half's 8 pixels in reverse, so that a byte mask has pixel 0 in bit 7.
    x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0x1B), 0x1B);
    x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    // Bit i of every pixel to its byte's top bit. Shifting 16-bit lanes moves
    // a low byte's 4 bits at most up to bit 10, never into the top bit.
    const uint32_t p0 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(x, 7)));
    const uint32_t p1 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(x, 6)));
    const uint32_t p2 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(x, 5)));
    const uint32_t p3 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(x, 4)));
    const uint32_t drawn =
        ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero))) & 0xFFFFu;
    Merge(planes[b], p0 & 0xFF, p1 & 0xFF, p2 & 0xFF, p3 & 0xFF, drawn & 0xFF);
    Merge(planes[b + 1], p0 >> 8, p1 >> 8, p2 >> 8, p3 >> 8, drawn >> 8);
  }
}

// AVX2: 32 pixels at a time, the four planes' bytes of 4 offsets gathered
// into plane words with one shuffle.
[[gnu::target("avx2")]] void PackColourRowAvx2(uint8_t* colours, uint32_t* planes) {
  const __m256i zero = _mm256_setzero_si256();
  // Each 8 pixels in reverse.
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7,
                                           6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  // Four 32-bit masks (plane 0-3: byte k for offset k) into four plane words.
  const __m128i transpose = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  // A drawn-pixel mask byte per offset, to every lane of its word.
  const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
  for (uint32_t b = 0; b < kColourRowPixels / 8; b += 4) {
    __m256i* in = reinterpret_cast<__m256i*>(colours + 8 * b);
    __m256i x = _mm256_loadu_si256(in);
    const uint32_t blank = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, zero)));
    if (blank == 0xFFFFFFFFu) continue;
    _mm256_storeu_si256(in, zero);
    x = _mm256_shuffle_epi8(x, reverse);
    const int p0 = _mm256_movemask_epi8(_mm256_slli_epi16(x, 7));
    const int p1 = _mm256_movemask_epi8(_mm256_slli_epi16(x, 6));
    const int p2 = _mm256_movemask_epi8(_mm256_slli_epi16(x, 5));
    const int p3 = _mm256_movemask_epi8(_mm256_slli_epi16(x, 4));
    const int drawn = ~_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, zero));
    const __m128i colour = _mm_shuffle_epi8(_mm_setr_epi32(p0, p1, p2, p3), transpose);
    const __m128i keep = _mm_shuffle_epi8(_mm_cvtsi32_si128(drawn), spread);
    __m128i* at = reinterpret_cast<__m128i*>(planes + b);
    const __m128i old = _mm_loadu_si128(at);
    _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(keep, old), colour));
  }
}

namespace {
using PackFn = void (*)(uint8_t*, uint32_t*);
PackFn ChoosePack() {
  return __builtin_cpu_supports("avx2") ? PackColourRowAvx2 : PackColourRowSse2;
}
const PackFn g_pack = ChoosePack();
}  // namespace

void PackColourRow(uint8_t* colours, uint32_t* planes) {
  g_pack(colours, planes);
}
#else
void PackColourRow(uint8_t* colours, uint32_t* planes) {
  PackColourRowPortable(colours, planes);
}
#endif

bool PaintRunBytes(SpanDecoder& d, const uint8_t* bytes, uint16_t count, ColourRowsBlock& end) {
  Machine& m = gMachine;
  if (m.Attending() || m.EnableSetReset() != 0x0F || d.PictureWidth < 16 ||
      count > kColourRowsBlockBytes) {
    return false;
  }
  // Each row end takes PictureWidth columns, and a byte brings at most 16.
  const uint32_t rows_reached = d.Row + 2u + (15u + 16u * count) / d.PictureWidth;
  if (rows_reached >= kQuickRows) return false;
  DecodeIntoColourRows(d, bytes, count, g_rows, end);
  uint32_t* planes = m.PlanesForDrawing();
  for (uint32_t row = end.first_row; row <= end.end_row; ++row) {
    uint8_t* colours = g_rows + row * kColourRowPixels;
    PackColourRow(colours, planes + row * (kColourRowPixels / 8));
  }
  return true;
}

}  // namespace pc
