// How fast a picture reaches the modelled display, against what a user would
// otherwise run (libpng decoding the same picture) and against the floor
// (writing the four planes' bytes once).
//
//   Draw/NAME    clear, decode and draw of one full-screen 640-wide picture
//                into the modelled display, through the show's own code
//   Libpng/NAME  libpng decoding the same picture, stored as a 4-bit palette
//                PNG, into 8-bit colour numbers
//   Floor        memset of 4 x 38,400 bytes
//   Screen/WAY   the drawn photo read out of the planes as the front ends
//                and tools take it: colour numbers (the window), two to a
//                byte (play --shots), RGB, RGBA (the page) and 0xFFRRGGBB
#include <benchmark/benchmark.h>
#include <png.h>
#include <string.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hardware/bus.hpp"
#include "hardware/controls.hpp"
#include "hardware/graphics.hpp"
#include "machine.hpp"
#include "picture/block_reader.hpp"
#include "screen.hpp"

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

// A photograph-like picture: a landscape of sky, sun, hills and textured
// ground in smooth shades, error-diffused (Floyd-Steinberg, half strength, as
// converters do to keep flat areas calm) to the 16 default colours.
std::vector<uint8_t> Photo() {
  static const double kRgb[16][3] = {
      {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
      {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
      {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> grain(-12.0, 12.0);
  std::vector<double> img(kW * kH * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double fx = x / 640.0, fy = y / 480.0;
      double r, g, b;
      const double hill = 0.55 + 0.08 * std::sin(fx * 9.0) + 0.05 * std::sin(fx * 23.0 + 1.0);
      const double sun = std::hypot(fx - 0.75, fy - 0.2);
      if (fy < hill) {  // sky, lighter towards the horizon, and the sun
        const double t = fy / hill;
        r = 60 + 120 * t, g = 110 + 110 * t, b = 230 + 20 * t;
        if (sun < 0.08) r = 255, g = 250, b = 120;
      } else {  // fields, darker and more textured towards the front
        const double t = (fy - hill) / (1.0 - hill);
        const double tex = 25 * std::sin(fx * 80.0 + std::sin(fy * 40.0) * 3.0);
        r = 60 + 60 * (1 - t) + tex + grain(rng);
        g = 150 - 60 * t + tex + grain(rng);
        b = 40 + grain(rng);
      }
      double* p = &img[(y * kW + x) * 3];
      p[0] = r, p[1] = g, p[2] = b;
    }
  }
  std::vector<uint8_t> px(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      double* p = &img[(y * kW + x) * 3];
      int best = 0;
      double best_d = 1e30;
      for (int c = 0; c < 16; ++c) {
        double d = 0;
        for (int k = 0; k < 3; ++k) d += (p[k] - kRgb[c][k]) * (p[k] - kRgb[c][k]);
        if (d < best_d) best_d = d, best = c;
      }
      px[y * kW + x] = static_cast<uint8_t>(best);
      for (int k = 0; k < 3; ++k) {
        const double e = (p[k] - kRgb[best][k]) * 0.5;
        auto spread = [&](int dx, int dy, double w) {
          if (x + dx < 0 || x + dx >= kW || y + dy >= kH) return;
          img[((y + dy) * kW + x + dx) * 3 + k] += e * w;
        };
        spread(1, 0, 7 / 16.0), spread(-1, 1, 3 / 16.0), spread(0, 1, 5 / 16.0),
            spread(1, 1, 1 / 16.0);
      }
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

const Picture& GetPicture(const char* name) {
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
  // A name, not a std::string: a reference returned from a function that took
  // a temporary string is what GCC 14 warns of as dangling.
  const std::string_view n = name;
  return n == "runs16" ? runs16 : n == "runs1" ? runs1 : photo;
}

// --- Draw: the show's steps from the clear to the end of the drawing. ---

struct MemoryFile {
  const Bytes* bytes;
  size_t pos;
};

// The file service's ReadBlock, from memory.
uint16_t ReadFromMemory(MemoryFile& file, uint8_t* buffer, uint16_t n) {
  const size_t got = std::min<size_t>(n, file.bytes->size() - file.pos);
  memcpy(buffer, file.bytes->data() + file.pos, got);
  file.pos += got;
  return static_cast<uint16_t>(got);
}

void DrawPicture(MemoryFile& file) {
  PlotPixel(0, 0, 0);
  for (uint16_t row = 0; row < kScreenRows; ++row) FillSpan(0, kScreenColumns - 1, row, 0);
  file.pos = kHeaderBytes;
  ResetDecoder(Decoder, HeaderWidth((*file.bytes)[0], (*file.bytes)[1]));
  BlockCount = CountBlocks(static_cast<int32_t>(file.bytes->size()));
  ReadAndDrawWith(BlockCount,
                  [&file](uint8_t* buffer, uint16_t n) { return ReadFromMemory(file, buffer, n); });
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
  // How many spans the decoder gives out for the picture.
  uint32_t spans = 0;
  file.pos = kHeaderBytes;
  ResetDecoder(Decoder, HeaderWidth(pic.file[0], pic.file[1]));
  BlockCount = CountBlocks(static_cast<int32_t>(pic.file.size()));
  ReadAndDecodeWith(
      BlockCount, [&file](uint8_t* buffer, uint16_t n) { return ReadFromMemory(file, buffer, n); },
      [] {}, [] {}, [&spans](uint16_t, uint16_t, uint16_t, uint8_t) { ++spans; }, [] {});
  state.counters["file_bytes"] = static_cast<double>(pic.file.size());
  state.counters["spans"] = spans;
  state.counters["png_bytes"] = static_cast<double>(pic.png.size());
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

// --- Screen: the planes as pixels, every frame of the window and of --shots. ---

// The photo, drawn into the model's display.
void DrawPhoto() {
  const Picture& pic = GetPicture("photo");
  pc::gMachine.Reset(pc::Settings{});
  bus::Registers regs{0x0012, 0, 0, 0};
  bus::VideoBios(regs);
  MemoryFile file{&pic.file, 0};
  DrawPicture(file);
}

// Into bytes, `per_pixel` halves of a byte a pixel.
void BM_ScreenBytes(benchmark::State& state, void (*into)(const pc::Machine&, uint8_t*),
                    size_t per_pixel) {
  DrawPhoto();
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * per_pixel / 2);
  for (auto _ : state) {
    into(pc::gMachine, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_ScreenXrgb(benchmark::State& state) {
  DrawPhoto();
  std::vector<uint32_t> out(static_cast<size_t>(kW) * kH);
  for (auto _ : state) {
    pc::ScreenXrgbInto(pc::gMachine, out.data());
    benchmark::DoNotOptimize(out.data());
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
BENCHMARK_CAPTURE(BM_ScreenBytes, colours, pc::ScreenColoursInto, 2)->Name("Screen/colours");
BENCHMARK_CAPTURE(BM_ScreenBytes, nibbles, pc::ScreenNibblesInto, 1)->Name("Screen/nibbles");
BENCHMARK_CAPTURE(BM_ScreenBytes, rgb, pc::ScreenRgbInto, 6)->Name("Screen/rgb");
BENCHMARK_CAPTURE(BM_ScreenBytes, rgba, pc::ScreenRgbaInto, 8)->Name("Screen/rgba");
BENCHMARK(BM_ScreenXrgb)->Name("Screen/xrgb");

BENCHMARK_MAIN();
