#include "png_writer.hpp"

#include <errno.h>
#include <png.h>
#include <string.h>
#include <unistd.h>

#include <csetjmp>

#include "output_file.hpp"

namespace pc {

namespace {
struct ErrorState {
  std::string message;
  FILE* out = nullptr;
};

// libpng's own writer says only "Write Error"; this one gives the reason.
void OnWrite(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  if (fwrite(data, 1, length, state->out) != length) {
    const int err = errno != 0 ? errno : EIO;
    png_error(png, strerror(err));
  }
}
void OnFlush(png_structp) {}

void OnError(png_structp png, png_const_charp msg) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  state->message = msg;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// One image's header and rows, written between libpng's set-up and end.
template <typename Header, typename Row>
std::string Write(FILE* out, int height, Header&& header, Row&& row) {
  ErrorState state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  if (png == nullptr) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return state.message.empty() ? "cannot write PNG" : state.message;
  }
  state.out = out;
  errno = 0;
  png_set_write_fn(png, &state, OnWrite, OnFlush);
  header(png, info);
  png_set_compression_level(png, 3);
  // Screens are flat colours: filtering costs most of the time and gains little.
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(row(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (fflush(out) != 0 || ferror(out)) return strerror(errno);
  return {};
}

// Writes through `write(FILE*)` into a file made beside `path` and moved
// into place; "-" is standard output.
template <typename WriteFn>
std::string WriteFile(const std::string& path, bool replace, WriteFn&& write) {
  if (path == "-") return write(stdout);
  linux_platform::OutputFile file;
  std::string err = file.Open(path, replace);
  if (!err.empty()) return err;
  const int fd = dup(file.fd());
  FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (f == nullptr) {
    err = strerror(errno);
    if (fd >= 0) close(fd);
    return err;
  }
  err = write(f);
  if (fclose(f) != 0 && err.empty()) err = strerror(errno);
  if (err.empty()) err = file.Commit();
  return err;
}

}  // namespace

std::string WritePng(FILE* out, const uint8_t* rgb, int width, int height) {
  return Write(
      out, height,
      [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
      },
      [&](int y) { return rgb + static_cast<size_t>(y) * width * 3; });
}

std::string WritePngFile(const std::string& path, const uint8_t* rgb, int width, int height,
                         bool replace) {
  return WriteFile(path, replace, [&](FILE* f) { return WritePng(f, rgb, width, height); });
}

std::string WritePalettePng(FILE* out, const uint8_t* nibbles, int width, int height,
                            const std::array<Rgb, 16>& palette) {
  return Write(
      out, height,
      [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_color entries[16];
        for (int i = 0; i < 16; ++i) entries[i] = {palette[i].r, palette[i].g, palette[i].b};
        png_set_PLTE(png, info, entries, 16);
      },
      [&](int y) { return nibbles + static_cast<size_t>(y) * ((width + 1) / 2); });
}

std::string WritePalettePngFile(const std::string& path, const uint8_t* nibbles, int width,
                                int height, const std::array<Rgb, 16>& palette, bool replace) {
  return WriteFile(path, replace,
                   [&](FILE* f) { return WritePalettePng(f, nibbles, width, height, palette); });
}

std::vector<uint8_t> PackNibbles(const std::vector<uint8_t>& colours, int width, int height) {
  const size_t row_bytes = (static_cast<size_t>(width) + 1) / 2;
  std::vector<uint8_t> out(row_bytes * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t c = colours[static_cast<size_t>(y) * width + x] & 0x0F;
      out[y * row_bytes + x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? c << 4 : c);
    }
  }
  return out;
}

}  // namespace pc
