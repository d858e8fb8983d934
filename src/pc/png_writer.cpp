#include "png_writer.hpp"

#include <errno.h>
#include <png.h>
#include <string.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdlib>
#include <vector>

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

// Memory for libpng and zlib, kept by each thread from one image to the
// next. An image takes the same few large blocks every time; given back to
// the system after each image, they cost more than the writing where
// several threads write images at once (every thread's trimmed heap makes
// all cores flush their address translations).
class BlockCache {
 public:
  ~BlockCache() {
    for (Header* block : free_) std::free(block);
  }
  void* Take(size_t size) {
    for (size_t i = 0; i < free_.size(); ++i) {
      if (free_[i]->size != size) continue;
      Header* block = free_[i];
      free_[i] = free_.back();
      free_.pop_back();
      return block + 1;
    }
    auto* block = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (block == nullptr) return nullptr;
    block->size = size;
    return block + 1;
  }
  void Give(void* at) {
    if (at == nullptr) return;
    Header* block = static_cast<Header*>(at) - 1;
    if (free_.size() < kKept) {
      free_.push_back(block);
    } else {
      std::free(block);
    }
  }

 private:
  struct alignas(16) Header {
    size_t size;
  };
  static constexpr size_t kKept = 16;
  std::vector<Header*> free_;
};
thread_local BlockCache t_blocks;

png_voidp CachedMalloc(png_structp, png_alloc_size_t size) {
  return t_blocks.Take(size);
}
void CachedFree(png_structp, png_voidp at) {
  t_blocks.Give(at);
}

// One image's header and rows, written between libpng's set-up and end.
template <typename Header, typename Row>
std::string Write(FILE* out, int height, Header&& header, Row&& row) {
  ErrorState state;
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning,
                                              nullptr, CachedMalloc, CachedFree);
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

// Writes through `write(FILE*)` into an open output file, not committed.
template <typename WriteFn>
std::string WriteInto(linux_platform::OutputFile& file, WriteFn&& write) {
  const int fd = dup(file.fd());
  FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (f == nullptr) {
    const std::string err = strerror(errno);
    if (fd >= 0) close(fd);
    return err;
  }
  std::string err = write(f);
  if (fclose(f) != 0 && err.empty()) err = strerror(errno);
  return err;
}

// Writes through `write(FILE*)` into a file made beside `path` and moved
// into place; "-" is standard output. `opened`, when given, tells whether
// the file could be made at all.
template <typename WriteFn>
std::string WriteFile(const std::string& path, bool replace, bool* opened, WriteFn&& write) {
  if (opened != nullptr) *opened = true;
  if (path == "-") return write(stdout);
  linux_platform::OutputFile file;
  std::string err = file.Open(path, replace);
  if (!err.empty()) {
    if (opened != nullptr) *opened = false;
    return err;
  }
  err = WriteInto(file, write);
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
                         bool replace, bool* opened) {
  return WriteFile(path, replace, opened, [&](FILE* f) { return WritePng(f, rgb, width, height); });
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
                                int height, const std::array<Rgb, 16>& palette, bool replace,
                                bool* opened) {
  return WriteFile(path, replace, opened,
                   [&](FILE* f) { return WritePalettePng(f, nibbles, width, height, palette); });
}

std::string WritePalettePngInto(linux_platform::OutputFile& file, const uint8_t* nibbles, int width,
                                int height, const std::array<Rgb, 16>& palette) {
  return WriteInto(file,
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
