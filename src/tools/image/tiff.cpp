// TIFF, with libtiff: the first page, through its RGBA reader (8 and 16
// bits; RGB, grey, palette, CMYK, YCbCr; with or without alpha). The
// orientation and the ICC profile come from the page's own tags.
#include <errno.h>
#include <string.h>
#include <tiffio.h>

#include <algorithm>
#include <bit>

#include "image/codecs.hpp"
#include "image/formats.hpp"

namespace image {

namespace {

// The file in memory, as libtiff's client procedures see it.
struct Source {
  const std::vector<uint8_t>* bytes;
  uint64_t position;
  std::string error;           // libtiff's first error message
  bool out_of_memory = false;  // a failed allocation came with it
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  Source* s = static_cast<Source*>(handle);
  const uint64_t length = s->bytes->size();
  if (size <= 0 || s->position >= length) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), length - s->position);
  memcpy(buffer, s->bytes->data() + s->position, n);
  s->position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  Source* s = static_cast<Source*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = s->position;
  if (whence == SEEK_END) base = s->bytes->size();
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  s->position = base + offset;
  return s->position;
}

int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t handle) {
  return static_cast<Source*>(handle)->bytes->size();
}

int MapProc(thandle_t handle, void** base, toff_t* size) {
  Source* s = static_cast<Source*>(handle);
  *base = const_cast<uint8_t*>(s->bytes->data());
  *size = s->bytes->size();
  return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char*, const char* format, va_list args) {
  Source* s = static_cast<Source*>(user);
  if (s->error.empty()) {
    // libtiff tells a failed allocation in its own words; malloc's ENOMEM
    // says what it was.
    s->out_of_memory = errno == ENOMEM;
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    s->error = text;
  }
  return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// In place of libtiff's own CMYK conversion: the four samples of each pixel
// as they are stored, for a CMYK profile to convert.
void PutStoredCmyk(TIFFRGBAImage* reader, uint32_t* to, uint32_t, uint32_t, uint32_t width,
                   uint32_t height, int32_t from_skew, int32_t to_skew, unsigned char* from) {
  const int samples = reader->samplesperpixel;
  for (; height > 0; --height) {
    for (uint32_t x = 0; x < width; ++x, ++to, from += samples) memcpy(to, from, 4);
    to += to_skew;
    from += from_skew * samples;
  }
}

// 16-bit CMYK, which libtiff's RGBA reader does not take: the first four
// samples of each pixel, strip by strip or tile by tile, as 8 bits. An empty
// string, or what is wrong.
std::string ReadCmyk16(TIFF* tiff, Source& source, size_t samples, Image& im) {
  const auto broken = [&] {
    return "TIFF: " +
           (source.error.empty() ? std::string("the image data is broken") : source.error);
  };
  const size_t width = static_cast<size_t>(im.width), height = static_cast<size_t>(im.height);
  // Copies `count` pixels of 16-bit samples to the image at (x, y).
  auto put = [&](const uint16_t* from, size_t x, size_t y, size_t count) {
    uint8_t* to = &im.rgba[(y * width + x) * 4];
    for (size_t i = 0; i < count; ++i, from += samples, to += 4) {
      for (int c = 0; c < 4; ++c) to[c] = static_cast<uint8_t>(from[c] >> 8);
    }
  };
  if (TIFFIsTiled(tiff)) {
    uint32_t tile_w = 0, tile_h = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_w);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_h);
    const tmsize_t size = TIFFTileSize(tiff);
    if (tile_w == 0 || tile_h == 0 || size < 0 ||
        static_cast<uint64_t>(size) < uint64_t{tile_w} * tile_h * samples * 2) {
      return broken();
    }
    std::vector<uint16_t> tile(static_cast<size_t>(size) / 2 + 1);
    for (size_t ty = 0; ty < height; ty += tile_h) {
      for (size_t tx = 0; tx < width; tx += tile_w) {
        if (TIFFReadTile(tiff, tile.data(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0,
                         0) < 0) {
          return broken();
        }
        for (size_t y = 0; y < tile_h && ty + y < height; ++y) {
          put(&tile[y * tile_w * samples], tx, ty + y, std::min<size_t>(tile_w, width - tx));
        }
      }
    }
    return "";
  }
  const tmsize_t size = TIFFScanlineSize(tiff);
  if (size < 0 || static_cast<uint64_t>(size) < width * samples * 2) return broken();
  std::vector<uint16_t> line(static_cast<size_t>(size) / 2 + 1);
  for (size_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, line.data(), static_cast<uint32_t>(y), 0) < 0) return broken();
    put(line.data(), 0, y, width);
  }
  return "";
}

// Largest single buffer libtiff may ask for (a strip, a tile, a table).
constexpr tmsize_t kMaxTiffAllocation = tmsize_t{1} << 30;
constexpr uint16_t kMostSamples = 8;

std::string ReadPage(TIFF* tiff, Source& source, FrameOutput& out) {
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)) {
    return "TIFF: the page has no size";
  }
  const std::string size = CheckImageSize(width, height);
  if (!size.empty()) return size;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  out.meta.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  uint32_t profile_size = 0;
  const uint8_t* profile = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profile_size, &profile) && profile != nullptr) {
    out.meta.icc.assign(profile, profile + profile_size);
  }
  uint16_t photometric = 0, bits = 0, planar = PLANARCONFIG_CONTIG, samples = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  // Colour, alpha and a few extra samples; more are no picture of this
  // kind, and would only take memory and time (libtiff reads them all).
  if (samples > kMostSamples) {
    return "TIFF: " + std::to_string(samples) + " samples a pixel, more than the " +
           std::to_string(kMostSamples) + " that are read";
  }
  if (photometric == PHOTOMETRIC_SEPARATED && bits == 16 && planar == PLANARCONFIG_CONTIG &&
      samples >= 4) {
    Image im;
    Allocate(im, static_cast<int>(width), static_cast<int>(height));
    const std::string error = ReadCmyk16(tiff, source, samples, im);
    if (!error.empty()) return error;
    if (CmykToSrgb(im, false, out.meta.icc)) out.meta.icc.clear();  // applied
    return out.emit(im);
  }
  char why[1024] = "";
  TIFFRGBAImage reader;
  if (!TIFFRGBAImageOK(tiff, why) || !TIFFRGBAImageBegin(&reader, tiff, 1, why)) {
    return std::string("TIFF: ") + why;
  }
  // The rows as stored: the orientation is applied afterwards with all the
  // others (libtiff itself would only flip).
  reader.req_orientation = reader.orientation;
  // 8-bit CMYK with its CMYK profile goes through the profile.
  const bool stored_cmyk = reader.photometric == PHOTOMETRIC_SEPARATED && reader.isContig &&
                           reader.bitspersample == 8 && reader.samplesperpixel >= 4 &&
                           IsCmykProfile(out.meta.icc);
  if (stored_cmyk) reader.put.contig = PutStoredCmyk;
  // libtiff's packed pixels, A << 24 | B << 16 | G << 8 | R, go straight
  // into the image: in memory on a little-endian machine they are the bytes
  // R, G, B, A.
  Image im;
  Allocate(im, static_cast<int>(width), static_cast<int>(height));
  uint32_t* raster = reinterpret_cast<uint32_t*>(im.rgba.data());
  const int done = TIFFRGBAImageGet(&reader, raster, width, height);
  // libtiff hands out colours premultiplied, except for grey with
  // unassociated alpha, which it copies as stored.
  const bool grey =
      reader.photometric == PHOTOMETRIC_MINISBLACK || reader.photometric == PHOTOMETRIC_MINISWHITE;
  const bool premultiplied =
      reader.alpha == EXTRASAMPLE_ASSOCALPHA || (reader.alpha == EXTRASAMPLE_UNASSALPHA && !grey);
  TIFFRGBAImageEnd(&reader);
  if (!done) {
    return "TIFF: " +
           (source.error.empty() ? std::string("the image data is broken") : source.error);
  }
  if (stored_cmyk) {
    if (CmykToSrgb(im, false, out.meta.icc)) out.meta.icc.clear();  // applied
  } else if (std::endian::native != std::endian::little) {
    for (size_t i = 0; i < im.rgba.size(); i += 4) {
      uint32_t p;
      memcpy(&p, &im.rgba[i], 4);
      const uint8_t bytes[4] = {
          static_cast<uint8_t>(TIFFGetR(p)), static_cast<uint8_t>(TIFFGetG(p)),
          static_cast<uint8_t>(TIFFGetB(p)), static_cast<uint8_t>(TIFFGetA(p))};
      memcpy(&im.rgba[i], bytes, 4);
    }
  }
  if (premultiplied) Unpremultiply(im);
  return out.emit(im);
}

}  // namespace

std::string ReadTiff(const std::vector<uint8_t>& bytes, FrameOutput& out) {
  Source source{&bytes, 0, ""};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return "TIFF: out of memory";
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &source);
  errno = 0;
  TIFF* tiff = TIFFClientOpenExt("image", "r", &source, ReadProc, WriteProc, SeekProc, CloseProc,
                                 SizeProc, MapProc, UnmapProc, options);
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) {
    if (source.out_of_memory) return kOutOfMemory;
    return "TIFF: " + (source.error.empty() ? std::string("the file is broken") : source.error);
  }
  const std::string error = ReadPage(tiff, source, out);
  TIFFClose(tiff);
  if (!error.empty() && source.out_of_memory) return kOutOfMemory;
  return error;
}

}  // namespace image
