// How fast a picture reaches the modelled display, against what a user would
// otherwise run (libpng decoding the same picture) and against the floor
// (writing the four planes' bytes once).
//
//   Draw/NAME    clear, decode and draw of one full-screen 640-wide picture
//                into the modelled display, through the show's own code
//   Libpng/NAME  libpng decoding the same picture, stored as a 4-bit palette
//                PNG, into 8-bit colour numbers
//   Floor        memset of 4 x 38,400 bytes
#include <benchmark/benchmark.h>
#include <png.h>
#include <string.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "hardware/bus.hpp"
#include "hardware/controls.hpp"
#include "hardware/graphics.hpp"
#include "machine.hpp"
#include "picture/block_reader.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kW = 640;
constexpr int kH = 480;

// --- The three pictures, as colour numbers and as picture files. ---

// Runs of `run` pixels in random colours 1-15, no two neighbours alike.
std::vector<uint8_t> RandomRuns(int run, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> px(kW * kH);
  uint8_t last = 0;
  for (int i = 0; i < kW * kH; i += run) {
    uint8_t c;
    do {
      c = static_cast<uint8_t>(1 + rng() % 15);
    } while (c == last);
    last = c;
    for (int k = 0; k < run; ++k) px[i + k] = c;
  }
  return px;
}

// A photograph-like picture: smooth shapes and shading in a few hues,
// ordered-dithered between neighbouring palette colours.
std::vector<uint8_t> Photo() {
  static const uint8_t kBayer[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // Ramps from dark to light within one hue: black, dark, bright, white.
  static const uint8_t kRamps[4][4] = {
      {0, 8, 7, 15}, {0, 1, 9, 11}, {0, 2, 10, 14}, {0, 4, 12, 13}};
  std::vector<uint8_t> px(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double fx = x / 640.0, fy = y / 480.0;
      const double light = 0.5 + 0.25 * std::sin(fx * 7.0 + std::cos(fy * 5.0)) +
                           0.2 * std::cos(std::hypot(fx - 0.6, fy - 0.4) * 14.0);
      const int hue = static_cast<int>((std::sin(fx * 3.0) + std::cos(fy * 4.0) + 2.0) * 0.999) % 4;
      const double level = std::fmin(std::fmax(light, 0.0), 0.999) * 3.0;
      int step = static_cast<int>(level);
      if ((level - step) * 16.0 > kBayer[y % 4][x % 4] + 0.5) ++step;
      px[y * kW + x] = kRamps[hue][std::min(step, 3)];
    }
  }
  return px;
}

// A picture file of 640-wide rows, runs of up to 16 pixels.
Bytes Encode(const std::vector<uint8_t>& px) {
  Bytes file = {0x02, 0x80};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW;) {
      const uint8_t c = px[y * kW + x];
      int n = 1;
      while (n < 16 && x + n < kW && px[y * kW + x + n] == c) ++n;
      file.push_back(MakeRunByte(c, static_cast<uint16_t>(n)));
      x += n;
    }
  }
  return file;
}

// The same picture as a 4-bit palette PNG, as libpng writes it by default.
Bytes EncodePng(const std::vector<uint8_t>& px) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png write");
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, kW, kH, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i] = {static_cast<png_byte>(i * 17), static_cast<png_byte>(i * 17),
                  static_cast<png_byte>(i * 17)};
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  png_set_packing(png);
  for (int y = 0; y < kH; ++y) png_write_row(png, const_cast<png_bytep>(&px[y * kW]));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct Picture {
  std::vector<uint8_t> pixels;
  Bytes file;
  Bytes png;
};

const Picture& GetPicture(const std::string& name) {
  static const Picture runs16 = [] {
    auto px = RandomRuns(16, 16);
    return Picture{px, Encode(px), EncodePng(px)};
  }();
  static const Picture runs1 = [] {
    auto px = RandomRuns(1, 1);
    return Picture{px, Encode(px), EncodePng(px)};
  }();
  static const Picture photo = [] {
    auto px = Photo();
    return Picture{px, Encode(px), EncodePng(px)};
  }();
  return name == "runs16" ? runs16 : name == "runs1" ? runs1 : photo;
}

// --- Draw: the show's steps from the clear to the end of the drawing. ---

struct MemoryFile {
  const Bytes* bytes;
  size_t pos;
};

void DrawPicture(MemoryFile& file) {
  PlotPixel(0, 0, 0);
  for (uint16_t row = 0; row < kScreenRows; ++row) FillSpan(0, kScreenColumns - 1, row, 0);
  file.pos = kHeaderBytes;
  ResetDecoder(Decoder, HeaderWidth((*file.bytes)[0], (*file.bytes)[1]));
  BlockCount = CountBlocks(static_cast<int32_t>(file.bytes->size()));
  ReadAndDecodeWith(
      BlockCount,
      [&file](uint8_t* buffer, uint16_t n) {
        const size_t got = std::min<size_t>(n, file.bytes->size() - file.pos);
        memcpy(buffer, file.bytes->data() + file.pos, got);
        file.pos += got;
        return static_cast<uint16_t>(got);
      },
      [] { MaskKeyboardIrq(); }, [] { UnmaskKeyboardIrq(); },
      [](uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour) { FillSpan(x1, x2, row, colour); },
      [] { FlushKeyboardBuffer(); });
  RestoreGraphicsController();
}

void BM_Draw(benchmark::State& state, const char* name) {
  const Picture& pic = GetPicture(name);
  pc::gMachine.Reset(pc::Settings{});
  bus::Registers regs{0x0012, 0, 0, 0};
  bus::VideoBios(regs);
  MemoryFile file{&pic.file, 0};
  DrawPicture(file);
  // The model's screen is the picture, pixel for pixel.
  for (int y = 0; y < kH; y += 7) {
    for (int x = 0; x < kW; ++x) {
      if (pc::gMachine.PixelColour(x, y) != pic.pixels[y * kW + x]) {
        state.SkipWithError("the drawn screen is not the picture");
        return;
      }
    }
  }
  for (auto _ : state) {
    DrawPicture(file);
    benchmark::DoNotOptimize(pc::gMachine.Planes());
    benchmark::ClobberMemory();
  }
  state.counters["file_bytes"] = static_cast<double>(pic.file.size());
}

// --- Libpng: the same picture from PNG to 8-bit colour numbers. ---

struct PngSource {
  const Bytes* bytes;
  size_t pos;
};

bool DecodePng(const Bytes& png_bytes, std::vector<uint8_t>& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  PngSource src{&png_bytes, 0};
  png_set_read_fn(png, &src, [](png_structp p, png_bytep data, png_size_t n) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
    if (s->pos + n > s->bytes->size()) png_error(p, "short");
    memcpy(data, s->bytes->data() + s->pos, n);
    s->pos += n;
  });
  png_read_info(png, info);
  png_set_packing(png);
  png_read_update_info(png, info);
  std::vector<png_bytep> rows(kH);
  for (int y = 0; y < kH; ++y) rows[y] = &out[y * kW];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void BM_Libpng(benchmark::State& state, const char* name) {
  const Picture& pic = GetPicture(name);
  std::vector<uint8_t> out(kW * kH);
  if (!DecodePng(pic.png, out) || out != pic.pixels) {
    state.SkipWithError("libpng did not give the picture back");
    return;
  }
  for (auto _ : state) {
    DecodePng(pic.png, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["png_bytes"] = static_cast<double>(pic.png.size());
}

// --- Floor: every byte of the four planes written once. ---

void BM_Floor(benchmark::State& state) {
  std::vector<uint8_t> planes(4 * 38400);
  uint8_t value = 0;
  for (auto _ : state) {
    memset(planes.data(), value++, planes.size());
    benchmark::DoNotOptimize(planes.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Draw, runs16, "runs16")->Name("Draw/runs16");
BENCHMARK_CAPTURE(BM_Draw, runs1, "runs1")->Name("Draw/runs1");
BENCHMARK_CAPTURE(BM_Draw, photo, "photo")->Name("Draw/photo");
BENCHMARK_CAPTURE(BM_Libpng, runs16, "runs16")->Name("Libpng/runs16");
BENCHMARK_CAPTURE(BM_Libpng, runs1, "runs1")->Name("Libpng/runs1");
BENCHMARK_CAPTURE(BM_Libpng, photo, "photo")->Name("Libpng/photo");
BENCHMARK(BM_Floor)->Name("Floor");

BENCHMARK_MAIN();
