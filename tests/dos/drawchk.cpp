// DRAWCHK.COM: the show's drawing of run bytes on real hardware, DrawBlock
// with the row loop in assembly (bus::DrawWithinRow), against DecodeRunByte
// byte by byte with FillSpan and FlushKeyboardBuffer as the outlets. For each
// case both ways start from the same display memory (all 65,536 offsets of
// the four planes filled with pseudo-random bytes), the same Graphics
// Controller state (PlotPixel(0, 0, 0)) and the same decoder, and decode the
// same run bytes in blocks of 4096. Afterwards each way records the decoder's
// fields, the Graphics Controller's index register, Set/Reset, Enable
// Set/Reset and Bit Mask, the latches (stored at offset FFFFh with a Bit Mask
// of 0) and a checksum of every byte of the four planes. DRAWCHK.TXT gets one
// line a case: "case N same" or "case N differs: " and both records.
#include "dos_services.hpp"
#include "hardware/bus.hpp"
#include "hardware/controls.hpp"
#include "hardware/graphics.hpp"
#include "picture/block_reader.hpp"
#include "picture/decoder.hpp"
#include "text_line.hpp"

[[noreturn]] void WerbshowMain();

namespace {

enum class Stream : uint8_t {
  kRandom,      // any byte: runs cross row ends anywhere
  kSingles,     // 1-pixel runs, the colour changing every run (none of colour 0 in a row of 16)
  kFewColours,  // colours 0 to 2 in runs of any length: merged runs, spans of many bytes
  kLong,        // 16-pixel runs of random colours
};

struct Case {
  uint16_t width;
  Stream stream;
  uint32_t bytes;
  uint32_t seed;
};

constexpr Case kCases[] = {
    {640, Stream::kSingles, 20000, 1},    {640, Stream::kRandom, 60000, 2},
    {639, Stream::kRandom, 30000, 3},     {633, Stream::kRandom, 30000, 4},
    {626, Stream::kRandom, 30000, 5},     {625, Stream::kFewColours, 30000, 6},
    {320, Stream::kFewColours, 30000, 7}, {100, Stream::kRandom, 30000, 8},
    {20, Stream::kRandom, 20000, 9},      {16, Stream::kLong, 20000, 10},
    {17, Stream::kSingles, 20000, 11},    {640, Stream::kLong, 30000, 12},
};

uint32_t Next(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

uint8_t RunByte(Stream stream, uint32_t& state, uint32_t index) {
  const uint32_t r = Next(state);
  switch (stream) {
    case Stream::kRandom:
      return static_cast<uint8_t>(r);
    case Stream::kSingles:
      return static_cast<uint8_t>((index % 16) << 4);
    case Stream::kFewColours:
      return static_cast<uint8_t>((r >> 4) % 3 << 4 | (r & 0x0F));
    case Stream::kLong:
      return static_cast<uint8_t>((r & 0xF0) | 0x0F);
  }
  return 0;
}

void SetGc(uint8_t index, uint8_t value) {
  bus::Out16(kGcIndexPort, static_cast<uint16_t>(value << 8 | index));
}

uint8_t GetGc(uint8_t index) {
  bus::Out8(kGcIndexPort, index);
  return bus::In8(kGcDataPort);
}

void FillDisplayMemory(uint32_t seed) {
  SetGc(0x01, 0x00);  // Enable Set/Reset 0: plain writes store the byte
  SetGc(0x08, 0xFF);
  for (uint8_t plane = 0; plane < 4; ++plane) {
    bus::Out16(0x3C4, static_cast<uint16_t>((1u << plane) << 8 | 0x02));  // Map Mask
    uint16_t offset = 0;
    do {
      bus::Write8(kVideoSegment, offset, static_cast<uint8_t>(Next(seed)));
    } while (++offset != 0);
  }
  bus::Out16(0x3C4, 0x0F02);
}

struct Record {
  SpanDecoder decoder;
  uint8_t index, set_reset, enable, bit_mask;
  uint32_t planes;
};

Record Take(const SpanDecoder& d) {
  Record r{};
  r.decoder = d;
  r.index = bus::In8(kGcIndexPort);
  r.set_reset = GetGc(0x00);
  r.enable = GetGc(0x01);
  r.bit_mask = GetGc(0x08);
  SetGc(0x08, 0x00);  // the latches into offset FFFFh
  bus::Write8(kVideoSegment, 0xFFFF, 0);
  uint32_t sum = 0;
  for (uint8_t plane = 0; plane < 4; ++plane) {
    SetGc(0x04, plane);  // Read Map Select
    uint16_t offset = 0;
    do {
      sum = sum * 31u + bus::Read8(kVideoSegment, offset);
    } while (++offset != 0);
  }
  r.planes = sum;
  return r;
}

bool Same(const Record& a, const Record& b) {
  const SpanDecoder& x = a.decoder;
  const SpanDecoder& y = b.decoder;
  return x.PictureWidth == y.PictureWidth && x.Column == y.Column && x.Row == y.Row &&
         x.SpanStart == y.SpanStart && x.SpanColour == y.SpanColour && x.NewColour == y.NewColour &&
         x.RunLength == y.RunLength && a.index == b.index && a.set_reset == b.set_reset &&
         a.enable == b.enable && a.bit_mask == b.bit_mask && a.planes == b.planes;
}

uint8_t Block[kReadBufferBytes];

Record Draw(const Case& c, bool within_rows) {
  FillDisplayMemory(c.seed * 7919u);
  PlotPixel(0, 0, 0);
  SpanDecoder d{};
  ResetDecoder(d, c.width);
  d.NewColour = 9;
  d.RunLength = 3;
  uint32_t state = c.seed;
  uint32_t index = 0;
  while (index < c.bytes) {
    uint16_t n = 0;
    while (n < kReadBufferBytes && index < c.bytes) Block[n++] = RunByte(c.stream, state, index++);
    if (within_rows) {
      if (!DrawBlock(d, Block, n)) return Record{};  // the bus must draw here
    } else {
      for (uint16_t p = 0; p < n; ++p) {
        DecodeRunByte(
            d, Block[p],
            [](uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour) {
              FillSpan(x1, x2, row, colour);
            },
            [] { FlushKeyboardBuffer(); });
      }
    }
  }
  return Take(d);
}

struct Line : TextLine<4000> {
  using TextLine::Add;
  void Add(const Record& r) {
    const SpanDecoder& d = r.decoder;
    const uint32_t values[] = {d.PictureWidth, d.Column,    d.Row,       d.SpanStart,
                               d.SpanColour,   d.NewColour, d.RunLength, r.index,
                               r.set_reset,    r.enable,    r.bit_mask,  r.planes};
    for (uint32_t v : values) {
      Add(" ");
      Add(v);
    }
  }
};

Line Out;

void Write() {
  static const char kName[] = "DRAWCHK.TXT";
  dos::Call create{0x3C00, 0, 0, dos::Near(kName)};
  if (dos::Int21(create)) return;
  const uint16_t handle = create.ax;
  dos::Call write{0x4000, handle, Out.length, dos::Near(Out.chars)};
  dos::Int21(write);
  dos::Call close{0x3E00, handle, 0, 0};
  dos::Int21(close);
}

}  // namespace

void WerbshowMain() {
  PlatformStartup();
  bus::Registers mode{0x0012, 0, 0, 0};
  bus::VideoBios(mode);
  uint32_t number = 0;
  for (const Case& c : kCases) {
    const Record exact = Draw(c, false);
    const Record quick = Draw(c, true);
    Out.Add("case ");
    Out.Add(++number);
    if (Same(exact, quick)) {
      Out.Add(" same");
    } else {
      Out.Add(" differs:");
      Out.Add(exact);
      Out.Add(" /");
      Out.Add(quick);
    }
    Out.Add("\r\n");
  }
  bus::Registers text{0x0003, 0, 0, 0};
  bus::VideoBios(text);
  Write();
  EndProgram(0);
}
