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
}  // namespace

std::string WritePng(FILE* out, const uint8_t* rgb, int width, int height) {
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
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  // Screens are flat colours: filtering costs most of the time and gains little.
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (fflush(out) != 0 || ferror(out)) return strerror(errno);
  return {};
}

std::string WritePngFile(const std::string& path, const uint8_t* rgb, int width, int height,
                         bool replace) {
  if (path == "-") return WritePng(stdout, rgb, width, height);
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
  err = WritePng(f, rgb, width, height);
  if (fclose(f) != 0 && err.empty()) err = strerror(errno);
  if (err.empty()) err = file.Commit();
  return err;
}

}  // namespace pc
