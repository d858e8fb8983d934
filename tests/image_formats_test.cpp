// Reading the images people have: WebP, TIFF, HEIC, AVIF and JPEG XL give
// the pixels that PNG gives; photos are turned upright by every one of the
// eight orientations; embedded colour profiles are converted to sRGB; broken
// and cut-short files of each format are refused with a reason. Fixtures are
// made here with the libraries' own encoders.
#include <gtest/gtest.h>
#include <jxl/encode.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <math.h>
#include <png.h>
#include <stdio.h>
#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "image/formats.hpp"
#include "image/image_io.hpp"
#include "image/jpeg_chains.hpp"
#include "image/make_picture.hpp"

// LeakSanitizer: x265 (libheif's HEVC encoder, which makes the HEIC
// fixtures here) keeps some buffers of every encoder it opens. Only leaks
// inside it are passed over.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265.so\n";
}

namespace {

using Bytes = std::vector<uint8_t>;
using image::Image;

Image Make(int w, int h, const std::function<void(int, int, uint8_t*)>& pixel) {
  Image im;
  im.width = w, im.height = h;
  im.rgba.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) pixel(x, y, &im.rgba[(static_cast<size_t>(y) * w + x) * 4]);
  }
  return im;
}

// A test card: smooth ramps of every channel and a few exact colours.
Image Card(bool alpha) {
  return Make(40, 24, [=](int x, int y, uint8_t* p) {
    p[0] = static_cast<uint8_t>(x * 6), p[1] = static_cast<uint8_t>(y * 10);
    p[2] = static_cast<uint8_t>((x + y) * 4),
    p[3] = alpha ? static_cast<uint8_t>(255 - x * 5) : 255;
    if (y >= 20) p[0] = p[1] = p[2] = static_cast<uint8_t>(x < 20 ? 0 : 255);
  });
}

// --- encoders ---------------------------------------------------------------

Bytes Png(const Image& im, const Bytes& icc = {}, const double* chrm = nullptr) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        Bytes* b = static_cast<Bytes*>(png_get_io_ptr(p));
        b->insert(b->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, im.width, im.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!icc.empty()) {
    png_set_iCCP(png, info, "profile", 0, icc.data(), static_cast<png_uint_32>(icc.size()));
  }
  if (chrm != nullptr) {
    png_set_cHRM(png, info, chrm[6], chrm[7], chrm[0], chrm[1], chrm[2], chrm[3], chrm[4], chrm[5]);
  }
  png_write_info(png, info);
  for (int y = 0; y < im.height; ++y) {
    png_write_row(png, &im.rgba[static_cast<size_t>(y) * im.width * 4]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes WithChunks(Bytes webp, const Bytes& exif, const Bytes& icc) {
  if (exif.empty() && icc.empty()) return webp;
  WebPData data = {webp.data(), webp.size()};
  WebPMux* mux = WebPMuxCreate(&data, 1);
  if (!exif.empty()) {
    WebPData chunk = {exif.data(), exif.size()};
    WebPMuxSetChunk(mux, "EXIF", &chunk, 1);
  }
  if (!icc.empty()) {
    WebPData chunk = {icc.data(), icc.size()};
    WebPMuxSetChunk(mux, "ICCP", &chunk, 1);
  }
  WebPData assembled;
  WebPMuxAssemble(mux, &assembled);
  Bytes out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return out;
}

Bytes Webp(const Image& im, const Bytes& exif = {}, const Bytes& icc = {}) {
  uint8_t* data = nullptr;
  const size_t size =
      WebPEncodeLosslessRGBA(im.rgba.data(), im.width, im.height, im.width * 4, &data);
  Bytes out(data, data + size);
  WebPFree(data);
  return WithChunks(out, exif, icc);
}

// A TIFF written by libtiff into memory. `setup` sets the tags beyond the
// size; `rows` are the stored bytes, row by row.
Bytes Tiff(int w, int h, const std::function<void(TIFF*)>& setup, const Bytes& pixels) {
  const int fd = memfd_create("tiff", 0);
  TIFF* t = TIFFFdOpen(dup(fd), "test.tif", "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
  setup(t);
  const size_t row = pixels.size() / h;
  for (int y = 0; y < h; ++y) {
    TIFFWriteScanline(t, const_cast<uint8_t*>(&pixels[y * row]), y, 0);
  }
  TIFFClose(t);
  Bytes out(static_cast<size_t>(lseek(fd, 0, SEEK_END)));
  pread(fd, out.data(), out.size(), 0);
  close(fd);
  return out;
}

Bytes TiffRgba(const Image& im, int orientation = 1, const Bytes& icc = {}) {
  return Tiff(
      im.width, im.height,
      [&](TIFF* t) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
        if (!icc.empty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, icc.size(), icc.data());
      },
      im.rgba);
}

Bytes Jxl(const Image& im, int orientation = 1) {
  JxlEncoder* enc = JxlEncoderCreate(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = im.width, info.ysize = im.height;
  info.bits_per_sample = 8, info.num_color_channels = 3, info.num_extra_channels = 1;
  info.alpha_bits = 8, info.uses_original_profile = JXL_TRUE;
  info.orientation = static_cast<JxlOrientation>(orientation);
  JxlEncoderSetBasicInfo(enc, &info);
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
  JxlEncoderSetColorEncoding(enc, &colour);
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
  JxlEncoderSetFrameLossless(settings, JXL_TRUE);
  const JxlPixelFormat format = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  JxlEncoderAddImageFrame(settings, &format, im.rgba.data(), im.rgba.size());
  JxlEncoderCloseInput(enc);
  Bytes out(4096);
  uint8_t* next = out.data();
  size_t avail = out.size();
  while (JxlEncoderProcessOutput(enc, &next, &avail) == JXL_ENC_NEED_MORE_OUTPUT) {
    const size_t done = static_cast<size_t>(next - out.data());
    out.resize(out.size() * 2);
    next = out.data() + done, avail = out.size() - done;
  }
  out.resize(static_cast<size_t>(next - out.data()));
  JxlEncoderDestroy(enc);
  return out;
}

// HEIC or AVIF, lossy at a high quality without chroma subsampling; with
// the CICP colour primaries given (1 is sRGB's; libheif writes them for
// AVIF only), shown in the orientation given (irot and imir boxes), with an
// ICC profile when one is given.
Bytes Heif(const Image& im, bool avif, int primaries = 1, int orientation = 1,
           const Bytes& icc = {}) {
  heif_context* ctx = heif_context_alloc();
  heif_encoder* enc = nullptr;
  heif_context_get_encoder_for_format(ctx, avif ? heif_compression_AV1 : heif_compression_HEVC,
                                      &enc);
  if (enc == nullptr) {  // Debian 13's libheif has its encoders in plugins
    ADD_FAILURE() << "libheif has no " << (avif ? "AV1" : "HEVC")
                  << " encoder (its plugins: scripts/install-deps test)";
    heif_context_free(ctx);
    return {};
  }
  heif_encoder_set_lossy_quality(enc, 95);
  heif_encoder_set_parameter(enc, "chroma", "444");
  heif_image* img = nullptr;
  heif_image_create(im.width, im.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
  heif_image_add_plane(img, heif_channel_interleaved, im.width, im.height, 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
  for (int y = 0; y < im.height; ++y) {
    for (int x = 0; x < im.width; ++x) {
      memcpy(plane + y * stride + x * 3, &im.rgba[(static_cast<size_t>(y) * im.width + x) * 4], 3);
    }
  }
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  heif_nclx_color_profile_set_color_primaries(nclx, static_cast<uint16_t>(primaries));
  nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
  nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
  nclx->full_range_flag = 1;
  heif_image_set_nclx_color_profile(img, nclx);
  if (!icc.empty()) heif_image_set_raw_color_profile(img, "prof", icc.data(), icc.size());
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->output_nclx_profile = nclx;
  options->image_orientation = static_cast<heif_orientation>(orientation);
  heif_context_encode_image(ctx, img, enc, options, nullptr);
  heif_encoding_options_free(options);
  heif_nclx_color_profile_free(nclx);
  Bytes out;
  heif_writer writer = {1, [](heif_context*, const void* data, size_t size, void* user) {
                          Bytes* b = static_cast<Bytes*>(user);
                          b->insert(b->end(), static_cast<const uint8_t*>(data),
                                    static_cast<const uint8_t*>(data) + size);
                          return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                        }};
  heif_context_write(ctx, &writer, &out);
  heif_image_release(img);
  heif_encoder_release(enc);
  heif_context_free(ctx);
  return out;
}

Bytes Jpeg(const Image& im, const Bytes& exif = {}, const Bytes& icc = {},
           bool progressive = false,
           const std::function<void(jpeg_compress_struct&)>& setup = nullptr) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &data, &size);
  c.image_width = im.width, c.image_height = im.height;
  c.input_components = 4, c.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&c);
  if (setup) setup(c);
  jpeg_start_compress(&c, TRUE);
  if (!exif.empty()) {
    Bytes block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), exif.begin(), exif.end());
    jpeg_write_marker(&c, JPEG_APP0 + 1, block.data(), static_cast<unsigned>(block.size()));
  }
  if (!icc.empty()) jpeg_write_icc_profile(&c, icc.data(), static_cast<unsigned>(icc.size()));
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&im.rgba[c.next_scanline * im.width * 4]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(data, data + size);
  free(data);
  return out;
}

// A little-endian EXIF block (without "Exif\0\0") holding only the
// orientation.
Bytes Exif(int orientation) {
  return {'I',
          'I',
          42,
          0,
          8,
          0,
          0,
          0,  // header, IFD0 at 8
          1,
          0,  // one entry
          0x12,
          0x01,
          3,
          0,
          1,
          0,
          0,
          0,  // orientation, SHORT, 1
          static_cast<uint8_t>(orientation),
          0,
          0,
          0,
          0,
          0,
          0,
          0};  // value; no next IFD
}

Bytes SaveProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes out(size);
  cmsSaveProfileToMem(profile, out.data(), &size);
  cmsCloseProfile(profile);
  return out;
}

// Display P3: DCI-P3's primaries, D65 and the sRGB curve.
const double kP3[8] = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290};

Bytes DisplayP3Profile() {
  const cmsCIExyY white = {kP3[6], kP3[7], 1};
  const cmsCIExyYTRIPLE primaries = {{kP3[0], kP3[1], 1}, {kP3[2], kP3[3], 1}, {kP3[4], kP3[5], 1}};
  const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return SaveProfile(profile);
}

// --- comparing --------------------------------------------------------------

Image Read(const Bytes& bytes, bool rotate = true) {
  Image im;
  image::ReadOptions options;
  options.rotate = rotate;
  const std::string error = image::ReadImage(bytes, im, options);
  EXPECT_EQ(error, "");
  return im;
}

// The largest difference of any channel of any pixel (255 for another size).
int MaxDifference(const Image& a, const Image& b, bool with_alpha = true) {
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return 255;
  int most = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) {
    if (!with_alpha && i % 4 == 3) continue;
    most = std::max(most, std::abs(a.rgba[i] - b.rgba[i]));
  }
  return most;
}

double MeanDifference(const Image& a, const Image& b) {
  if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(a.rgba[i] - b.rgba[i]);
  return sum / static_cast<double>(a.rgba.size());
}

// --- tests ------------------------------------------------------------------

TEST(ImageFormats, EachFormatGivesThePixelsOfPng) {
  const Image opaque = Card(false), alpha = Card(true);
  struct Case {
    const char* what;
    Bytes bytes;
    const Image& card;
    int max_difference;      // for each channel of each pixel
    double mean_difference;  // over all
  };
  const std::vector<Case> cases = {
      {"WebP lossless", Webp(alpha), alpha, 0, 0},
      // libtiff hands out premultiplied colours: made straight again, they
      // may be a step or two off where alpha is low.
      {"TIFF RGBA", TiffRgba(alpha), alpha, 2, 0.5},
      {"JPEG XL lossless", Jxl(alpha), alpha, 0, 0},
      // Lossy, without chroma subsampling.
      {"HEIC", Heif(opaque, false), opaque, 24, 2.0},
      {"AVIF", Heif(opaque, true), opaque, 24, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    const Image from_png = Read(Png(c.card));
    const Image im = Read(c.bytes);
    EXPECT_EQ(im.width, c.card.width);
    EXPECT_EQ(im.height, c.card.height);
    EXPECT_LE(MaxDifference(im, from_png), c.max_difference);
    EXPECT_LE(MeanDifference(im, from_png), c.mean_difference);
  }
}

TEST(ImageFormats, TiffOfEveryKindOfPixel) {
  // Two pixels, stored as each kind of TIFF, and what they are in RGBA.
  auto setup = [](int bits, int samples, int photometric, int extra) {
    return [=](TIFF* t) {
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
      if (extra >= 0) {
        const uint16_t kinds[] = {static_cast<uint16_t>(extra)};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, kinds);
      }
      if (photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> r(1 << bits), g(1 << bits), b(1 << bits);
        r[1] = 0xFFFF, g[1] = 0x8080, b[2] = 0x4040;
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
      }
      if (photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    };
  };
  auto u16 = [](std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) {
      const uint16_t s = static_cast<uint16_t>(v);
      out.insert(out.end(), {0, 0});
      memcpy(&out[out.size() - 2], &s, 2);  // native order, as libtiff takes it
    }
    return out;
  };
  struct Case {
    const char* what;
    std::function<void(TIFF*)> setup;
    Bytes stored;
    Bytes rgba;
  };
  const std::vector<Case> cases = {
      {"8-bit RGB",
       setup(8, 3, PHOTOMETRIC_RGB, -1),
       {255, 128, 0, 10, 20, 30},
       {255, 128, 0, 255, 10, 20, 30, 255}},
      {"16-bit RGB",
       setup(16, 3, PHOTOMETRIC_RGB, -1),
       u16({65535, 32896, 0, 2570, 5140, 7710}),
       {255, 128, 0, 255, 10, 20, 30, 255}},
      {"8-bit grey",
       setup(8, 1, PHOTOMETRIC_MINISBLACK, -1),
       {0, 200},
       {0, 0, 0, 255, 200, 200, 200, 255}},
      {"16-bit grey",
       setup(16, 1, PHOTOMETRIC_MINISBLACK, -1),
       u16({0, 51400}),
       {0, 0, 0, 255, 200, 200, 200, 255}},
      {"8-bit palette",
       setup(8, 1, PHOTOMETRIC_PALETTE, -1),
       {1, 2},
       {255, 128, 0, 255, 0, 0, 64, 255}},
      {"8-bit CMYK",
       setup(8, 4, PHOTOMETRIC_SEPARATED, -1),
       {0, 255, 255, 0, 255, 0, 0, 0},
       {255, 0, 0, 255, 0, 255, 255, 255}},
      {"16-bit CMYK",
       setup(16, 4, PHOTOMETRIC_SEPARATED, -1),
       u16({0, 65535, 65535, 0, 65535, 0, 0, 0}),
       {255, 0, 0, 255, 0, 255, 255, 255}},
      {"8-bit RGB with alpha",
       setup(8, 4, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA),
       {255, 0, 0, 255, 0, 0, 200, 128},
       {255, 0, 0, 255, 0, 0, 200, 128}},
      {"8-bit grey with alpha",
       setup(8, 2, PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA),
       {100, 255, 60, 128},
       {100, 100, 100, 255, 60, 60, 60, 128}},
      {"16-bit RGB with alpha",
       setup(16, 4, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA),
       u16({65535, 0, 0, 65535, 0, 0, 51400, 65535}),
       {255, 0, 0, 255, 0, 0, 200, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Image im = Read(Tiff(2, 1, c.setup, c.stored));
    ASSERT_EQ(im.rgba.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(im.rgba[i], c.rgba[i], 1) << "byte " << i;
  }
}

// The upright image is 3 x 2 blocks "a b c / d e f"; each orientation stores
// them as listed (rows top to bottom), to be shown upright.
TEST(ImageFormats, EveryOrientationIsTurnedUpright) {
  static const uint8_t kColour[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                        {255, 255, 0}, {0, 255, 255}, {255, 255, 255}};
  constexpr int kBlock = 8;
  auto blocks = [&](int columns, int rows, const char* layout) {
    return Make(columns * kBlock, rows * kBlock, [&](int x, int y, uint8_t* p) {
      const uint8_t* c = kColour[layout[y / kBlock * columns + x / kBlock] - 'a'];
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    });
  };
  const Image upright = blocks(3, 2, "abcdef");
  struct Stored {
    int columns, rows;
    const char* layout;
  };
  const Stored stored[9] = {{},
                            {3, 2, "abcdef"},
                            {3, 2, "cbafed"},
                            {3, 2, "fedcba"},
                            {3, 2, "defabc"},
                            {2, 3, "adbecf"},
                            {2, 3, "cfbead"},
                            {2, 3,
                             "fceb"
                             "da"},
                            {2, 3, "daebfc"}};
  for (int o = 1; o <= 8; ++o) {
    const Image s = blocks(stored[o].columns, stored[o].rows, stored[o].layout);
    struct Case {
      const char* what;
      Bytes bytes;
      int tolerance;
    };
    const std::vector<Case> cases = {
        {"JPEG", Jpeg(s, Exif(o)), 8},      {"TIFF", TiffRgba(s, o), 0},
        {"WebP", Webp(s, Exif(o)), 0},      {"JPEG XL", Jxl(s, o), 0},
        {"HEIC", Heif(s, false, 1, o), 24},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", orientation " + std::to_string(o));
      EXPECT_LE(MaxDifference(Read(c.bytes), upright), c.tolerance);
      // --no-rotate: as stored.
      EXPECT_LE(MaxDifference(Read(c.bytes, false), s), c.tolerance);
    }
  }
}

// A progressive JPEG keeps the whole image's coefficients in memory that
// helper threads fault in while it decodes. Its coefficients are the
// baseline file's, sent in another order, so the pixels are the same to
// the bit: at full size and smaller, with helpers or none, and for an image
// of more than one piece of that memory. Cut short, it is refused.
TEST(ImageFormats, AProgressiveJpegGivesTheBaselineFilesPixels) {
  const Image stored = Make(1200, 900, [](int x, int y, uint8_t* p) {
    p[0] = static_cast<uint8_t>(x * 7 ^ y * 3),
    p[1] = static_cast<uint8_t>(128 + 100 * sin(x * 0.1));
    p[2] = static_cast<uint8_t>(y * 255 / 900), p[3] = 255;
  });
  const Bytes baseline = Jpeg(stored), progressive = Jpeg(stored, {}, {}, true);
  for (double least : {1.0, 0.5, 0.125}) {
    for (int threads : {1, 2, 4}) {
      SCOPED_TRACE("least scale " + std::to_string(least) + ", " + std::to_string(threads) +
                   " threads");
      image::ReadOptions options;
      options.threads = threads;
      options.least_scale = [least](int, int) { return least; };
      Image a, b;
      ASSERT_EQ(image::ReadImage(baseline, a, options), "");
      ASSERT_EQ(image::ReadImage(progressive, b, options), "");
      EXPECT_EQ(b.width, static_cast<int>(1200 * least));
      EXPECT_EQ(MaxDifference(a, b), 0);
    }
  }
  image::ReadOptions options;
  options.threads = 4;
  for (size_t keep : {progressive.size() / 3, progressive.size() - 100}) {
    Image im;
    EXPECT_NE(image::ReadImage(Bytes(progressive.begin(), progressive.begin() + keep), im, options),
              "");
  }
}

// A progressive file decoded chain by chain on several threads gives the
// pixels of the whole-file decode on one, at full size and smaller, for
// every kind of progression; and where the whole-file decode fails, it
// fails the same way.
TEST(ImageFormats, AProgressiveJpegsScanChainsGiveTheWholeFilesPixels) {
  const Image stored = Make(333, 250, [](int x, int y, uint8_t* p) {
    p[0] = static_cast<uint8_t>(x * 7 ^ y * 3);
    p[1] = static_cast<uint8_t>(128 + 100 * sin(x * 0.1 + y * 0.05));
    p[2] = static_cast<uint8_t>(y * 255 / 250 ^ x), p[3] = static_cast<uint8_t>(x + y);
  });
  using Setup = std::function<void(jpeg_compress_struct&)>;
  const auto sampled = [](int h, int v) {
    return [=](jpeg_compress_struct& c) {
      c.comp_info[0].h_samp_factor = h, c.comp_info[0].v_samp_factor = v;
      jpeg_simple_progression(&c);
    };
  };
  // A scan script: component count, components, Ss, Se, Ah, Al.
  static const jpeg_scan_info kOwnScript[] = {
      {3, {0, 1, 2}, 0, 0, 0, 2},  {1, {0}, 1, 9, 0, 1},        {1, {0}, 10, 63, 0, 1},
      {1, {2}, 1, 63, 0, 0},       {1, {1}, 1, 63, 0, 0},       {1, {0}, 1, 63, 1, 0},
      {3, {0, 1, 2}, 0, 0, 2, 1},  {3, {0, 1, 2}, 0, 0, 1, 0},
  };
  // The luma's AC coefficients never refined to the last bit: the decoder
  // smooths the blocks, by what it knows of each coefficient's bits.
  static const jpeg_scan_info kUnfinished[] = {
      {3, {0, 1, 2}, 0, 0, 0, 0}, {1, {0}, 1, 5, 0, 2}, {1, {0}, 6, 63, 0, 2},
      {1, {1}, 1, 63, 0, 0},      {1, {2}, 1, 63, 0, 0}, {1, {0}, 1, 63, 2, 1},
  };
  const auto script = [](const jpeg_scan_info* scans, int count) {
    return [=](jpeg_compress_struct& c) {
      c.scan_info = scans;
      c.num_scans = count;
    };
  };
  struct Case {
    const char* what;
    Setup setup;
    size_t chains;  // 0: decoded as one
  };
  const std::vector<Case> cases = {
      {"4:2:0", sampled(2, 2), 3},
      {"4:4:4", sampled(1, 1), 3},
      {"4:2:2, restart markers, tables between the scans",
       [&](jpeg_compress_struct& c) {
         sampled(2, 1)(c);
         c.restart_interval = 7;
         c.optimize_coding = TRUE;
       },
       3},
      {"grey",
       [](jpeg_compress_struct& c) {
         jpeg_set_colorspace(&c, JCS_GRAYSCALE);
         jpeg_simple_progression(&c);
       },
       1},
      {"CMYK",
       [](jpeg_compress_struct& c) {
         c.in_color_space = JCS_CMYK;
         jpeg_set_colorspace(&c, JCS_CMYK);
         jpeg_simple_progression(&c);
       },
       4},
      {"a scan script of its own", script(kOwnScript, 8), 3},
      {"coefficients never refined to the last bit", script(kUnfinished, 6), 3},
      {"an AC scan before the DC", sampled(1, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image source = stored;
    if (std::string(c.what) == "CMYK") source.rgba[3] = 255;  // four channels of ink
    Bytes file = Jpeg(source, {}, {}, false, [&](jpeg_compress_struct& j) {
      if (std::string(c.what) == "CMYK") j.input_components = 4;
      c.setup(j);
    });
    if (std::string(c.what) == "an AC scan before the DC") {
      // The first two scans (the DC, then an AC scan) change places: libjpeg
      // warns of it, and the file is refused. (Its encoder makes no such
      // file; between them the file has no tables.)
      std::vector<size_t> scans;
      for (size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDA) scans.push_back(i);
      }
      ASSERT_GE(scans.size(), 3u);
      Bytes swapped(file.begin(), file.begin() + static_cast<long>(scans[0]));
      swapped.insert(swapped.end(), file.begin() + static_cast<long>(scans[1]),
                     file.begin() + static_cast<long>(scans[2]));
      swapped.insert(swapped.end(), file.begin() + static_cast<long>(scans[0]),
                     file.begin() + static_cast<long>(scans[1]));
      swapped.insert(swapped.end(), file.begin() + static_cast<long>(scans[2]), file.end());
      file = swapped;
      Image im;
      EXPECT_NE(image::ReadImage(file, im), "");
    }
    image::JpegScanChains chains;
    EXPECT_EQ(image::SplitScanChains(file, 500, chains) ? chains.ac.size() : 0, c.chains);
    // Whole, cut short, and with a byte of the luma's data changed.
    Bytes damaged = file;
    damaged[damaged.size() / 2] ^= 0x5A;
    for (const Bytes& bytes : {file, Bytes(file.begin(), file.begin() + file.size() * 2 / 3),
                               damaged}) {
      for (double least : {1.0, 0.5}) {
        image::ReadOptions one, several;
        one.least_scale = several.least_scale = [least](int, int) { return least; };
        several.threads = 4;
        Image a, b;
        const std::string error = image::ReadImage(bytes, a, one);
        EXPECT_EQ(image::ReadImage(bytes, b, several), error);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(MaxDifference(a, b), 0);
      }
    }
  }
}

// The pixels of a picture file: its run lengths added up.
size_t PicturePixels(const Bytes& picture) {
  size_t pixels = 0;
  for (size_t i = 2; i < picture.size(); ++i) pixels += (picture[i] & 15) + 1;
  return pixels;
}

// A picture is planned on its image's full size, upright, also when the
// image is decoded smaller: it has the same size as from the full decode,
// and nearly the same pixels, whatever the decode's scale. The sizes are
// ones where planning on the decoded size gives a picture a few rows short.
TEST(ImageFormats, APictureHasTheSizeOfTheFullImageWhateverItsDecodeScale) {
  struct Case {
    int width, height, orientation, box;  // as stored
    bool crop;
  };
  // Decoded at 1/2, 1/4 and 1/8, fitted (turned, mirrored or neither) and
  // cropped.
  for (const Case& c :
       {Case{97, 990, 1, 16, false}, Case{990, 97, 6, 16, false}, Case{192, 1001, 1, 16, false},
        Case{1001, 192, 8, 16, false}, Case{192, 1001, 3, 16, false}, Case{1001, 192, 7, 16, false},
        Case{384, 993, 1, 16, false}, Case{200, 3000, 1, 16, true}, Case{3000, 200, 6, 16, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", orientation " +
                 std::to_string(c.orientation) + (c.crop ? ", cropped" : ", fitted"));
    const Image stored = Make(c.width, c.height, [&](int x, int y, uint8_t* p) {
      p[0] = static_cast<uint8_t>(x * 255 / c.width),
      p[1] = static_cast<uint8_t>(y * 255 / c.height);
      p[2] = static_cast<uint8_t>(128 + 60 * sin((x + y) * 0.05)), p[3] = 255;
    });
    const Bytes jpeg = Jpeg(stored, Exif(c.orientation));
    image::SizeWish wish;
    wish.box_width = c.box;
    wish.crop = c.crop;
    image::ReadOptions scaled;
    scaled.least_scale = [&](int width, int height) {
      return image::LeastDecodeScale(width, height, wish);
    };
    const Image full = Read(jpeg);
    Image small;
    ASSERT_EQ(image::ReadImage(jpeg, small, scaled), "");
    ASSERT_LT(small.width, full.width);
    ASSERT_LT(small.height, full.height);
    EXPECT_EQ(small.FullWidth(), full.width);
    EXPECT_EQ(small.FullHeight(), full.height);
    image::SizePlan plan;
    ASSERT_EQ(image::PlanSize(full.width, full.height, wish, plan), "");
    const image::LinearImage a = image::Resample(full, plan), b = image::Resample(small, plan);
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    double difference = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
      difference += fabs(a.pixels[i].r - b.pixels[i].r) + fabs(a.pixels[i].g - b.pixels[i].g) +
                    fabs(a.pixels[i].b - b.pixels[i].b);
    }
    EXPECT_LT(difference / (3.0 * a.pixels.size()), 0.003);
    Bytes from_full, from_small;
    ASSERT_EQ(image::MakePicture(full, wish, image::Dither::kFloydSteinberg, from_full), "");
    ASSERT_EQ(image::MakePicture(small, wish, image::Dither::kFloydSteinberg, from_small), "");
    ASSERT_GE(from_small.size(), 2u);
    EXPECT_EQ(from_small[0] << 8 | from_small[1], plan.picture_width);
    EXPECT_EQ(from_full[0] << 8 | from_full[1], plan.picture_width);
    const size_t pixels = static_cast<size_t>(plan.picture_width) * (plan.top + plan.height);
    EXPECT_EQ(PicturePixels(from_small), pixels);
    EXPECT_EQ(PicturePixels(from_full), pixels);
  }
}

// sRGB code value of a Display P3 code value, worked out here from the two
// spaces' primaries: P3 to XYZ to linear sRGB.
void P3ToSrgb(const uint8_t p3[3], double out[3]) {
  auto to_linear = [](double v) {
    v /= 255;
    return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
  };
  // Display P3 to XYZ (D65), and XYZ to linear sRGB.
  static const double kToXyz[3][3] = {{0.4865709, 0.2656677, 0.1982173},
                                      {0.2289746, 0.6917385, 0.0792869},
                                      {0.0000000, 0.0451134, 1.0439444}};
  static const double kToSrgb[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                       {-0.9692660, 1.8760108, 0.0415560},
                                       {0.0556434, -0.2040259, 1.0572252}};
  double lin[3], xyz[3];
  for (int i = 0; i < 3; ++i) lin[i] = to_linear(p3[i]);
  for (int i = 0; i < 3; ++i) {
    xyz[i] = kToXyz[i][0] * lin[0] + kToXyz[i][1] * lin[1] + kToXyz[i][2] * lin[2];
  }
  for (int i = 0; i < 3; ++i) {
    double v = kToSrgb[i][0] * xyz[0] + kToSrgb[i][1] * xyz[1] + kToSrgb[i][2] * xyz[2];
    v = std::clamp(v, 0.0, 1.0);
    out[i] = 255 * (v <= 0.0031308 ? v * 12.92 : 1.055 * pow(v, 1 / 2.4) - 0.055);
  }
}

TEST(ImageFormats, ColourProfilesAreConvertedToSrgb) {
  // A test card of colours inside sRGB's gamut, as Display P3 code values.
  static const uint8_t kCard[8][3] = {{200, 100, 50},  {100, 160, 120}, {90, 110, 210},
                                      {128, 128, 128}, {230, 210, 110}, {30, 30, 30},
                                      {255, 255, 255}, {0, 0, 0}};
  const Image p3 = Make(32, 8, [](int x, int y, uint8_t* p) {
    const uint8_t* c = kCard[(y / 4) * 4 + x / 8];
    p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
  });
  const Bytes profile = DisplayP3Profile();
  struct Case {
    const char* what;
    Bytes bytes;
    double tolerance;
  };
  const std::vector<Case> cases = {
      {"PNG iCCP", Png(p3, profile), 1.5},
      {"PNG cHRM", Png(p3, {}, kP3), 3},  // libpng's own gamma step: 2.2 for sRGB's curve
      {"TIFF", TiffRgba(p3, 1, profile), 1.5},
      {"WebP", Webp(p3, {}, profile), 1.5},
      {"JPEG", Jpeg(p3, {}, profile), 3},
      {"HEIC, ICC profile", Heif(p3, false, 1, 1, profile), 8},
      {"AVIF, CICP Display P3", Heif(p3, true, 12), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Image im = Read(c.bytes);
    ASSERT_EQ(im.width, 32);
    for (int i = 0; i < 8; ++i) {
      double want[3];
      P3ToSrgb(kCard[i], want);
      // The middle of each patch.
      const uint8_t* got = &im.rgba[((i / 4 * 4 + 2) * 32 + i % 4 * 8 + 4) * 4];
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(got[ch], want[ch], c.tolerance) << "patch " << i << " channel " << ch;
      }
    }
  }
  // Without a profile the same numbers are sRGB already, and differ.
  const Image plain = Read(Png(p3));
  EXPECT_GT(MaxDifference(plain, Read(Png(p3, profile)), false), 10);
}

// An RGB profile of the given primaries and white (x, y), with sRGB's curve
// as a formula or, as the cameras' profiles store it, a table of 1024
// values; or a gamma curve.
Bytes RgbProfile(const double xy[8], bool tabulated, double gamma = 0, double version = 4.3) {
  const cmsCIExyY white = {xy[6], xy[7], 1};
  const cmsCIExyYTRIPLE primaries = {{xy[0], xy[1], 1}, {xy[2], xy[3], 1}, {xy[4], xy[5], 1}};
  cmsToneCurve* curve = nullptr;
  if (gamma > 0) {
    curve = cmsBuildGamma(nullptr, gamma);
  } else if (tabulated) {
    std::vector<cmsUInt16Number> table(1024);
    for (size_t i = 0; i < table.size(); ++i) {
      const double v = static_cast<double>(i) / 1023;
      const double linear = v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
      table[i] = static_cast<cmsUInt16Number>(lround(linear * 65535));
    }
    curve = cmsBuildTabulatedToneCurve16(nullptr, 1024, table.data());
  } else {
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
  }
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsSetProfileVersion(profile, version);
  return SaveProfile(profile);
}

// A profile that describes sRGB, whatever it is called, is not converted
// through: the colours are what the conversion would make of them, to one
// code value (exactly for Little CMS's own sRGB), over 2 million colours.
// Every other profile is converted.
TEST(ImageFormats, AProfileThatDescribesSrgbIsTakenAsSrgb) {
  const double srgb[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
  // As the sRGB profiles in use store it: primaries a little off Little
  // CMS's, in the numbers' last digits.
  const double stored[8] = {0.64007, 0.32996, 0.30004, 0.60008, 0.14998, 0.06002, 0.3127, 0.3290};
  const double d50_white[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3457, 0.3585};
  struct Case {
    const char* what;
    Bytes profile;
    bool srgb;
    int max_difference;  // from what the conversion makes, for sRGB
  };
  const std::vector<Case> cases = {
      {"Little CMS's sRGB", SaveProfile(cmsCreate_sRGBProfile()), true, 0},
      {"sRGB, version 2", RgbProfile(srgb, false, 0, 2.1), true, 0},
      {"sRGB as stored, curves of 1024 values", RgbProfile(stored, true, 0, 2.1), true, 1},
      {"sRGB's primaries, gamma 2.2", RgbProfile(srgb, false, 2.2), false, 0},
      {"sRGB's primaries, white D50", RgbProfile(d50_white, false), false, 0},
      {"Display P3", DisplayP3Profile(), false, 0},
  };
  // 128 levels of each channel, 0 to 255, in every mixture: 2 million
  // colours, 2048 x 1024.
  const Image every = Make(2048, 1024, [](int x, int y, uint8_t* p) {
    const uint32_t colour = static_cast<uint32_t>(y) * 2048 + static_cast<uint32_t>(x);
    const auto level = [](uint32_t v) { return static_cast<uint8_t>((v & 127) * 255 / 127); };
    p[0] = level(colour >> 14), p[1] = level(colour >> 7), p[2] = level(colour), p[3] = 255;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(image::ProfileIsSrgb(c.profile), c.srgb);
    image::ImageMeta meta;
    meta.icc = c.profile;
    Image taken = every, converted = every;
    image::ConvertToSrgb(taken, meta);
    image::ConvertToSrgb(converted, meta, true);
    if (c.srgb) {
      EXPECT_EQ(MaxDifference(taken, every), 0);
      EXPECT_LE(MaxDifference(converted, every), c.max_difference);
    } else {
      EXPECT_EQ(MaxDifference(taken, converted), 0);
      EXPECT_GT(MaxDifference(converted, every), 1);
    }
  }
  // A photograph's picture with such a profile taken as sRGB is the one
  // made through the conversion.
  const Image photo = Read(Jpeg(Make(480, 360, [](int x, int y, uint8_t* p) {
    p[0] = static_cast<uint8_t>(128 + 120 * sin(x * 0.05 + y * 0.02));
    p[1] = static_cast<uint8_t>(x * 255 / 480 ^ y), p[2] = static_cast<uint8_t>(y * 255 / 360);
    p[3] = 255;
  })));
  image::ImageMeta meta;
  meta.icc = RgbProfile(stored, true, 0, 2.1);
  Image taken = photo, converted = photo;
  image::ConvertToSrgb(taken, meta);
  image::ConvertToSrgb(converted, meta, true);
  ASSERT_GT(MaxDifference(converted, photo), 0);  // the conversion moves some colours
  image::SizeWish wish;
  Bytes from_taken, from_converted;
  ASSERT_EQ(image::MakePicture(taken, wish, image::Dither::kFloydSteinberg, from_taken), "");
  ASSERT_EQ(image::MakePicture(converted, wish, image::Dither::kFloydSteinberg, from_converted),
            "");
  EXPECT_EQ(from_taken, from_converted);
}

TEST(ImageFormats, BrokenAndCutShortFilesAreRefusedWithAReason) {
  const Image card = Card(false);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* name;  // the format's name in the message
  };
  const std::vector<Case> formats = {
      {"WebP", Webp(card), "WebP"},        {"TIFF", TiffRgba(card), "TIFF"},
      {"HEIC", Heif(card, false), "HEIF"}, {"AVIF", Heif(card, true), "HEIF"},
      {"JPEG XL", Jxl(card), "JPEG XL"},
  };
  for (const Case& c : formats) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.bytes.size(), 64u);
    // Cut at several points, and with the middle overwritten.
    std::vector<Bytes> broken;
    for (size_t cut : {size_t{40}, c.bytes.size() / 2, c.bytes.size() - 8}) {
      broken.emplace_back(c.bytes.begin(), c.bytes.begin() + static_cast<long>(cut));
    }
    Bytes scrambled = c.bytes;
    for (size_t i = 48; i < scrambled.size(); i += 3) scrambled[i] ^= 0x5A;
    broken.push_back(scrambled);
    for (const Bytes& b : broken) {
      Image im;
      const std::string error = image::ReadImage(b, im);
      EXPECT_NE(error.find(c.name), std::string::npos) << b.size() << " bytes: " << error;
      EXPECT_TRUE(im.rgba.empty());
    }
  }
}

}  // namespace
