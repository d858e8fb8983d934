#include "image/image_io.hpp"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <math.h>
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <new>

#include "image/codecs.hpp"
#include "image/formats.hpp"
#include "image/input.hpp"
#include "image/jpeg_chains.hpp"
#include "image/jpeg_coefficients.hpp"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace image {

void Allocate(Image& out, int width, int height) {
  out.width = width;
  out.height = height;
  out.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

namespace {

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}

// --- PNG -------------------------------------------------------------------

// libpng's limit on either side (PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX).
constexpr uint32_t kMaxPngSide = 1000000;

// Deflate stores any data in at most 9/8 of its size (fixed codes of 9 bits
// at worst, or stored blocks of 5 bytes in 65,535), so image data of more
// than that, and a little room, carry more than the image holds: libpng
// would inflate all of it after the last row (a small file can carry
// gigabytes). Such a file is refused before it is read. An empty string, or
// what is wrong.
std::string CheckPngImageData(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 33) return "";
  const uint64_t width = Be32(bytes, 16), height = Be32(bytes, 20);
  const unsigned depth = bytes[24], type = bytes[25], interlaced = bytes[28];
  const unsigned channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
  const uint64_t row = (width * channels * depth + 7) / 8;
  uint64_t raw = height * (row + 1);
  if (interlaced != 0) raw += 16 * (height + row + 16);  // the passes' own rows and filter bytes
  const uint64_t most = raw + raw / 8 + 65536;
  uint64_t data = 0;
  for (size_t at = 8; at + 8 <= bytes.size();) {
    const uint64_t length = Be32(bytes, at);
    if (memcmp(&bytes[at + 4], "IDAT", 4) == 0) data += length;
    if (memcmp(&bytes[at + 4], "IEND", 4) == 0) break;
    at += static_cast<size_t>(std::min<uint64_t>(length + 12, bytes.size() - at));
  }
  if (data <= most) return "";
  return "PNG: " + std::to_string(data) + " bytes of image data, more than a " +
         std::to_string(width) + " x " + std::to_string(height) + " image can hold";
}

std::string ReadPng(const std::vector<uint8_t>& bytes, Image& out) {
  const std::string overlong = CheckPngImageData(bytes);
  if (!overlong.empty()) return overlong;
  // The size is judged here, in the limit's own words, before libpng
  // refuses a side longer than its own limit as "Invalid IHDR data".
  if (bytes.size() >= 24) {
    const uint32_t width = Be32(bytes, 16), height = Be32(bytes, 20);
    if (width != 0 && height != 0) {
      std::string size = CheckImageSize(width, height);
      if (size.empty() && (width > kMaxPngSide || height > kMaxPngSide)) {
        size = "the image is " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels; PNG images are read up to " + std::to_string(kMaxPngSide) +
               " pixels a side";
      }
      if (!size.empty()) return size;
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    return std::string("PNG: ") + png.message;
  }
  std::string size = CheckImageSize(png.width, png.height);
  if (!size.empty()) {
    png_image_free(&png);
    return size;
  }
  png.format = PNG_FORMAT_RGBA;
  Allocate(out, static_cast<int>(png.width), static_cast<int>(png.height));
  if (!png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string message = std::string("PNG: ") + png.message;
    png_image_free(&png);
    return message;
  }
  return "";
}

bool SameSpace(const RgbSpace& a, const RgbSpace& b) {
  const double* pa[4] = {a.red, a.green, a.blue, a.white};
  const double* pb[4] = {b.red, b.green, b.blue, b.white};
  for (int i = 0; i < 4; ++i) {
    if (fabs(pa[i][0] - pb[i][0]) > 0.002 || fabs(pa[i][1] - pb[i][1]) > 0.002) return false;
  }
  return a.transfer == b.transfer;
}

// What a PNG says of its colours, read with libpng's own chunk reader up to
// the pixels: an sRGB chunk says sRGB; else an iCCP profile, else cHRM
// primaries. A gAMA chunk needs nothing here: the simplified reader above
// already converts from the file's gamma to sRGB's. Any fault leaves sRGB.
struct PngSource {
  const uint8_t* data;
  size_t size, position;
};

void PngReadBytes(png_structp png, png_bytep out, size_t count) {
  PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->size - source->position) png_error(png, "cut short");
  memcpy(out, source->data + source->position, count);
  source->position += count;
}

void PngFail(png_structp png, png_const_charp) {
  longjmp(png_jmpbuf(png), 1);
}

void PngQuiet(png_structp, png_const_charp) {}

// Nothing in here has a destructor: PngFail jumps back into this frame.
void ReadPngColour(const std::vector<uint8_t>& bytes, ImageMeta& meta) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
  if (png == nullptr) return;
  png_infop info = png_create_info_struct(png);
  PngSource source{bytes.data(), bytes.size(), 0};
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  png_set_read_fn(png, &source, PngReadBytes);
  png_read_info(png, info);
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  double white[2], red[2], green[2], blue[2];
  if (png_get_valid(png, info, PNG_INFO_sRGB)) {
    // sRGB, as every image without a word on its colours.
  } else if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && length > 0) {
    meta.icc.assign(profile, profile + length);
  } else if (png_get_cHRM(png, info, &white[0], &white[1], &red[0], &red[1], &green[0], &green[1],
                          &blue[0], &blue[1])) {
    meta.space = RgbSpace{{red[0], red[1]},     {green[0], green[1]},      {blue[0], blue[1]},
                          {white[0], white[1]}, RgbSpace::Transfer::kSrgb, 2.2};
    // sRGB's own primaries (as ImageMagick writes them) need no conversion.
    meta.has_space = !SameSpace(meta.space, SrgbSpace());
  }
  png_destroy_read_struct(&png, &info, nullptr);
}

// --- JPEG ------------------------------------------------------------------

// A progressive JPEG may repeat scans without end, each costing a pass over
// the whole image: more than this many are refused.
constexpr int kMaxJpegScans = 500;

struct JpegError {
  jpeg_error_mgr manager;
  jpeg_progress_mgr progress;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegFail(j_common_ptr info) {
  JpegError* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  longjmp(error->jump, 1);
}

// A warning means damaged data (cut short, corrupt): the picture would be
// made of what libjpeg guessed, so it fails like an error. Trace messages
// (levels from 1 on) are not looked at.
void JpegMessage(j_common_ptr info, int level) {
  if (level < 0) JpegFail(info);
}

void JpegProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number <= kMaxJpegScans) return;
  JpegError* error = reinterpret_cast<JpegError*>(info->err);
  snprintf(error->message, sizeof error->message, "more than %d scans", kMaxJpegScans);
  longjmp(error->jump, 1);
}

// Nothing in here has a destructor: JpegFail jumps back into this frame.
// With `chains`, their DC stream is read instead of `bytes`, and the AC
// chains are decoded by `decoders` beside it.
std::string DecodeJpeg(const std::vector<uint8_t>& bytes, Image& out, ImageMeta& meta,
                       const ReadOptions& options, JpegCoefficients& coefficients,
                       const JpegScanChains* chains, JpegChainDecoders& decoders) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.emit_message = JpegMessage;
  error.progress.progress_monitor = JpegProgress;
  error.message[0] = '\0';
  if (setjmp(error.jump) != 0) {
    decoders.Join();  // they use what the decoder holds
    jpeg_destroy_decompress(&info);
    return std::string("JPEG: ") + error.message;
  }
  jpeg_create_decompress(&info);
  coefficients.Serve(info);
  info.progress = &error.progress;
  if (chains != nullptr) {
    JpegStreamSource(info, chains->dc);
  } else {
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  }
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);  // EXIF
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);  // ICC profile
  jpeg_read_header(&info, TRUE);
  for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && memcmp(m->data, "Exif\0\0", 6) == 0) {
      meta.orientation = ExifOrientation(m->data, m->data_length);
      break;
    }
  }
  JOCTET* profile = nullptr;
  unsigned int profile_length = 0;
  if (jpeg_read_icc_profile(&info, &profile, &profile_length)) {
    meta.icc.assign(profile, profile + profile_length);
    free(profile);
  }
  const std::string size = CheckImageSize(info.image_width, info.image_height);
  if (!size.empty()) {
    jpeg_destroy_decompress(&info);
    return size;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // libjpeg decodes at 1/2, 1/4 or 1/8 of the size for less work, its
  // inverse DCT made smaller: the least that the reader's caller allows.
  // (It has 3/8, 5/8 and so on too, but their inverse DCTs have no vector
  // code: 3/8 decodes slower than 1/2, and 5/8 to 7/8 save less than the
  // resampling of the larger image costs.)
  int eighths = 8;
  if (options.least_scale) {
    const bool turned = options.rotate && meta.orientation >= 5;
    const int w = static_cast<int>(turned ? info.image_height : info.image_width);
    const int h = static_cast<int>(turned ? info.image_width : info.image_height);
    const double least = options.least_scale(w, h);
    while (least > 0 && eighths > 1 && eighths / 2 >= least * 8) eighths /= 2;
  }
  info.scale_num = static_cast<unsigned>(eighths);
  info.scale_denom = 8;
  // The chains: all the input first (the coefficient store is made when
  // the decode starts), then the output, as from the whole file.
  info.buffered_image = chains != nullptr;
  jpeg_start_decompress(&info);
  if (chains != nullptr) {
    decoders.Start(*chains, coefficients);
    while (jpeg_consume_input(&info) != JPEG_REACHED_EOI) {
    }
    if (!decoders.Finish(info)) {
      jpeg_destroy_decompress(&info);
      return "JPEG: a scan chain failed";  // the caller decodes the whole file
    }
    jpeg_start_output(&info, info.input_scan_number);
  }
  Allocate(out, static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  if (eighths < 8) {
    out.full_width = static_cast<int>(info.image_width);
    out.full_height = static_cast<int>(info.image_height);
    out.scale = eighths / 8.0;
  }
  const size_t stride = static_cast<size_t>(out.width) * 4;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgba.data() + info.output_scanline * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  if (chains != nullptr) jpeg_finish_output(&info);
  // Adobe's files store CMYK inverted; the others as they are.
  const bool inverted = info.saw_Adobe_marker;
  if (cmyk && CmykToSrgb(out, inverted, meta.icc)) meta.icc.clear();  // applied
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return "";
}

std::string ReadJpeg(const std::vector<uint8_t>& bytes, Image& out, ImageMeta& meta,
                     const ReadOptions& options) {
  // Besides the decoder, up to three threads fault its memory in: more gain
  // little, as they wait for each other in the system.
  const int helpers = std::clamp(options.threads - 1, 0, 3);
  // A progressive file's scan chains side by side, each on a core; should
  // one of them fail, the whole file is decoded as one, and fails as such.
  JpegScanChains chains;
  if (options.threads > 1 && SplitScanChains(bytes, kMaxJpegScans, chains)) {
    JpegCoefficients coefficients(helpers);
    JpegChainDecoders decoders;
    const std::string error =
        DecodeJpeg(bytes, out, meta, options, coefficients, &chains, decoders);
    if (error.empty()) return error;
  }
  JpegCoefficients coefficients(helpers);
  JpegChainDecoders none;
  return DecodeJpeg(bytes, out, meta, options, coefficients, nullptr, none);
}

// --- GIF -------------------------------------------------------------------

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

int GifRead(GifFileType* gif, GifByteType* buffer, int count) {
  MemoryReader* reader = static_cast<MemoryReader*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(count), reader->size - reader->position);
  memcpy(buffer, reader->data + reader->position, n);
  reader->position += n;
  return static_cast<int>(n);
}

// giflib's text for an error code, which it lacks for some codes.
std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "error " + std::to_string(code);
}

// The frames placed on the logical screen, which starts transparent, as
// each frame's disposal says: a frame's area is left, cleared to transparent
// or put back as it was before the frame. Each frame's transparent colour
// is transparent. Without all_frames, only the first frame.
std::string ReadGifFrames(GifFileType* gif, FrameOutput& out) {
  int transparent = -1, disposal = DISPOSAL_UNSPECIFIED;
  Image canvas;
  std::vector<uint8_t> before;
  bool any = false;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return GifError(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return any ? "" : "GIF: no image in the file";
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* extension = nullptr;
      if (DGifGetExtension(gif, &code, &extension) == GIF_ERROR) return GifError(gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr && extension[0] >= 4) {
        GraphicsControlBlock block;
        if (DGifExtensionToGCB(extension[0], extension + 1, &block) == GIF_OK) {
          transparent = block.TransparentColor;
          disposal = block.DisposalMode;
        }
      }
      while (extension != nullptr) {
        if (DGifGetExtensionNext(gif, &extension) == GIF_ERROR) return GifError(gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return GifError(gif->Error);
    const GifImageDesc& frame = gif->Image;
    std::string size = CheckImageSize(frame.Width, frame.Height);
    if (!size.empty()) return size;
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (map == nullptr) return "GIF: no colour table";
    // Codes are at least 3 bits and stand for at most 4,096 pixels each: a
    // frame larger than the data left can hold is refused before anything
    // is allocated for it.
    const MemoryReader* reader = static_cast<const MemoryReader*>(gif->UserData);
    const uint64_t codes = (reader->size - reader->position) * 8 / 3 + 1;
    if (int64_t{frame.Width} * frame.Height > static_cast<int64_t>(codes * 4096)) {
      return "GIF: the image data are cut short";
    }
    if (!any) {
      int width = gif->SWidth, height = gif->SHeight;
      if (width <= 0 || height <= 0) width = frame.Width, height = frame.Height;
      size = CheckImageSize(width, height);
      if (!size.empty()) return size;
      Allocate(canvas, width, height);
    }
    const int width = canvas.width, height = canvas.height;
    if (disposal == DISPOSE_PREVIOUS && out.all_frames) before = canvas.rgba;
    std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
    static const int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = frame.Interlace ? kPassStart[pass] : 0;
      const int step = frame.Interlace ? kPassStep[pass] : 1;
      for (int y = start; y < frame.Height; y += step) {
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) {
          return GifError(gif->Error);
        }
        const int64_t row = int64_t{frame.Top} + y;
        if (row < 0 || row >= height) continue;
        for (int x = 0; x < frame.Width; ++x) {
          const int64_t column = int64_t{frame.Left} + x;
          const int index = line[static_cast<size_t>(x)];
          if (column < 0 || column >= width || index == transparent || index >= map->ColorCount) {
            continue;
          }
          uint8_t* p = &canvas.rgba[(static_cast<size_t>(row) * static_cast<size_t>(width) +
                                     static_cast<size_t>(column)) *
                                    4];
          const GifColorType& c = map->Colors[index];
          p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
        }
      }
    }
    any = true;
    if (!out.all_frames) return out.emit(canvas);
    Image shown = canvas;
    const std::string error = out.emit(shown);
    if (!error.empty()) return error;
    if (disposal == DISPOSE_BACKGROUND) {
      const int64_t x0 = std::max<int64_t>(frame.Left, 0), y0 = std::max<int64_t>(frame.Top, 0);
      const int64_t x1 = std::min<int64_t>(int64_t{frame.Left} + frame.Width, width);
      const int64_t y1 = std::min<int64_t>(int64_t{frame.Top} + frame.Height, height);
      for (int64_t y = y0; y < y1; ++y) {
        if (x1 <= x0) break;
        std::fill_n(&canvas.rgba[static_cast<size_t>((y * width + x0) * 4)],
                    static_cast<size_t>((x1 - x0) * 4), uint8_t{0});
      }
    } else if (disposal == DISPOSE_PREVIOUS) {
      canvas.rgba = before;
    }
    transparent = -1, disposal = DISPOSAL_UNSPECIFIED;  // each control block is for one frame
  }
}

std::string ReadGif(const std::vector<uint8_t>& bytes, FrameOutput& out) {
  MemoryReader reader{bytes.data(), bytes.size(), 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, GifRead, &error);
  if (gif == nullptr) return "GIF: " + GifError(error);
  std::string message = ReadGifFrames(gif, out);
  if (!message.empty() && message.rfind("GIF", 0) != 0) message = "GIF: " + message;
  DGifCloseFile(gif, &error);
  return message;
}

// --- BMP -------------------------------------------------------------------

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}

// SDL2 reads BMP. It is opened only when a BMP comes: linked, it would
// bring some fifty shared libraries (sound, X11, Wayland) into every run of
// werbpic and make its start-up several times slower.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

struct Sdl {
  decltype(&SDL_RWFromConstMem) RWFromConstMem;
  decltype(&SDL_LoadBMP_RW) LoadBMP_RW;
  decltype(&SDL_ConvertSurfaceFormat) ConvertSurfaceFormat;
  decltype(&SDL_FreeSurface) FreeSurface;
  decltype(&SDL_GetError) GetError;
};

template <typename F>
bool Find(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

const Sdl* LoadSdl() {
  static Sdl sdl;
  void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  if (!Find(library, "SDL_RWFromConstMem", sdl.RWFromConstMem) ||
      !Find(library, "SDL_LoadBMP_RW", sdl.LoadBMP_RW) ||
      !Find(library, "SDL_ConvertSurfaceFormat", sdl.ConvertSurfaceFormat) ||
      !Find(library, "SDL_FreeSurface", sdl.FreeSurface) ||
      !Find(library, "SDL_GetError", sdl.GetError)) {
    return nullptr;
  }
  return &sdl;
}

// Loaded once, also where images are read on several threads at a time.
const Sdl* OpenSdl() {
  static const Sdl* const sdl = LoadSdl();
  return sdl;
}

std::string ReadBmp(const std::vector<uint8_t>& bytes, Image& out) {
  // The size is checked here, before SDL allocates the pixels.
  if (bytes.size() < 26) return "BMP: the header is cut short";
  const uint32_t header = Le(bytes, 14, 4);
  int64_t width, height;
  if (header == 12) {
    width = Le(bytes, 18, 2), height = Le(bytes, 20, 2);
  } else {
    width = static_cast<int32_t>(Le(bytes, 18, 4)), height = static_cast<int32_t>(Le(bytes, 22, 4));
  }
  if (height < 0) height = -height;
  std::string size = CheckImageSize(width, height);
  if (!size.empty()) return size;
  if (header >= 40 && bytes.size() >= 34) {
    // Uncompressed rows must all be there before SDL allocates for them.
    const uint32_t bits = Le(bytes, 28, 2), compression = Le(bytes, 30, 4);
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    if ((compression == 0 || compression == 3) &&
        Le(bytes, 10, 4) + stride * height > bytes.size()) {
      return "BMP: the pixels are cut short";
    }
  }

  const Sdl* sdl = OpenSdl();
  if (sdl == nullptr) {
    const char* why = dlerror();
    return "BMP: cannot open " + std::string(kSdlLibrary) + ": " + (why != nullptr ? why : "?");
  }
  SDL_RWops* rw = sdl->RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (rw == nullptr) return std::string("BMP: ") + sdl->GetError();
  SDL_Surface* loaded = sdl->LoadBMP_RW(rw, 1);
  if (loaded == nullptr) return std::string("BMP: ") + sdl->GetError();
  SDL_Surface* rgba = sdl->ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  sdl->FreeSurface(loaded);
  if (rgba == nullptr) return std::string("BMP: ") + sdl->GetError();
  size = CheckImageSize(rgba->w, rgba->h);
  if (size.empty()) {
    Allocate(out, rgba->w, rgba->h);
    const size_t stride = static_cast<size_t>(rgba->w) * 4;
    for (int y = 0; y < rgba->h; ++y) {
      memcpy(&out.rgba[static_cast<size_t>(y) * stride],
             static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
             stride);
    }
  }
  sdl->FreeSurface(rgba);
  return size;
}

}  // namespace

std::string CheckImageSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return "the image has no pixels";
  if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels) {
    return "the image is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the " + std::to_string(kMaxImagePixels) + " that are read";
  }
  return "";
}

namespace {

// One image handed on as the only frame.
std::string Emit(std::string error, Image& im, FrameOutput& out) {
  return error.empty() ? out.emit(im) : error;
}

// The kinds whose readers are in the codec module.
std::string DecodeRarer(ImageKind kind, const std::vector<uint8_t>& bytes, FrameOutput& out,
                        const ReadOptions& options) {
  std::string why;
  const Codecs* codecs = FindCodecs(kind, why);
  if (codecs == nullptr) return why;
  // The frames are handed back from inside the module: what `emit` throws
  // is held here and thrown again once the module has returned.
  std::exception_ptr thrown;
  FrameOutput guarded;
  guarded.all_frames = out.all_frames;
  guarded.emit = [&](Image& im) -> std::string {
    try {
      out.meta = guarded.meta;
      return out.emit(im);
    } catch (...) {
      thrown = std::current_exception();
      return kOutOfMemory;
    }
  };
  std::string error;
  switch (kind) {
    case ImageKind::kWebp:
      error = codecs->read_webp(bytes, guarded);
      break;
    case ImageKind::kTiff:
      error = codecs->read_tiff(bytes, guarded);
      break;
    case ImageKind::kHeif:
      error = codecs->read_heif(bytes, guarded, options.rotate);
      break;
    default:
      error = codecs->read_jxl(bytes, guarded, options.rotate);
      break;
  }
  if (thrown) std::rethrow_exception(thrown);
  out.meta = guarded.meta;
  if (error == kOutOfMemory) throw std::bad_alloc();
  return error;
}

std::string Decode(const std::vector<uint8_t>& bytes, FrameOutput& out,
                   const ReadOptions& options) {
  Image im;
  const ImageKind kind = SniffKind(bytes.data(), bytes.size());
  switch (kind) {
    case ImageKind::kPng: {
      const std::string error = ReadPng(bytes, im);
      if (error.empty()) ReadPngColour(bytes, out.meta);
      return Emit(error, im, out);
    }
    case ImageKind::kJpeg:
      return Emit(ReadJpeg(bytes, im, out.meta, options), im, out);
    case ImageKind::kGif:
      return ReadGif(bytes, out);
    case ImageKind::kWebp:
    case ImageKind::kTiff:
    case ImageKind::kHeif:
    case ImageKind::kJxl:
      return DecodeRarer(kind, bytes, out, options);
    case ImageKind::kBmp:
      return Emit(ReadBmp(bytes, im), im, out);
    case ImageKind::kNetpbm:
      return Emit(ReadNetpbm(bytes, im), im, out);
    case ImageKind::kUnknown:
      break;
  }
  return kUnknownKind;
}

// Colours to sRGB, then upright: each frame as it comes.
void Finish(Image& im, const ImageMeta& meta, const ReadOptions& options) {
  ConvertToSrgb(im, meta);
  if (options.rotate) Orient(im, meta.orientation);
}

}  // namespace

std::string ReadImage(const std::vector<uint8_t>& bytes, Image& out, const ReadOptions& options) {
  out = Image{};
  FrameOutput frames;
  frames.emit = [&](Image& im) {
    Finish(im, frames.meta, options);
    out = std::move(im);
    return std::string();
  };
  const std::string error = Decode(bytes, frames, options);
  if (!error.empty()) out = Image{};
  return error;
}

std::string ReadImage(const std::vector<uint8_t>& bytes, Image& out) {
  return ReadImage(bytes, out, ReadOptions{});
}

std::string ReadImageFrames(const std::vector<uint8_t>& bytes, const ReadOptions& options,
                            const std::function<std::string(Image&)>& each) {
  FrameOutput frames;
  frames.all_frames = true;
  // Each frame is a whole canvas: a small file can hold many frames of a
  // large one (1 x 1 frames on 8192 x 8192), each costing its full size.
  uint64_t pixels = 0;
  int count = 0;
  frames.emit = [&](Image& im) {
    pixels += static_cast<uint64_t>(im.width) * static_cast<uint64_t>(im.height);
    ++count;
    if (pixels > kMaxFramePixels) {
      return "the frames come to more than " + std::to_string(kMaxFramePixels) +
             " pixels in all (" + std::to_string(count) + " frames of " + std::to_string(im.width) +
             " x " + std::to_string(im.height) + "), more than are read";
    }
    Finish(im, frames.meta, options);
    return each(im);
  };
  return Decode(bytes, frames, options);
}

std::string ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  const bool standard_input = path == "-";
  const int fd = standard_input ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return strerror(errno);
  uint8_t buffer[65536];
  std::string error;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = strerror(errno);
      break;
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  if (!standard_input) close(fd);
  return error;
}

}  // namespace image
