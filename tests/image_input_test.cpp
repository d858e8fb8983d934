// Reading images that are damaged, endless or far larger than their bytes:
// each is refused with a reason, before it costs much time or memory.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "image/image_io.hpp"
#include "image/input.hpp"
#include "show_folder.hpp"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// A 64 x 64 grey JPEG. With `scans_a_coefficient` > 0 it is progressive:
// the DC scan, then for each of the 63 AC coefficients a first scan and its
// refinements, one bit a scan: 1 + 63 * scans_a_coefficient valid scans.
Bytes GreyJpeg(int scans_a_coefficient) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &data, &size);
  info.image_width = 64;
  info.image_height = 64;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  std::vector<jpeg_scan_info> scans;
  if (scans_a_coefficient > 0) {
    scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
    for (int k = 1; k < 64; ++k) {
      const int top = scans_a_coefficient - 1;
      scans.push_back({1, {0, 0, 0, 0}, k, k, 0, top});
      for (int al = top - 1; al >= 0; --al) scans.push_back({1, {0, 0, 0, 0}, k, k, al + 1, al});
    }
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(64);
  while (info.next_scanline < 64) {
    for (int x = 0; x < 64; ++x)
      row[x] = static_cast<JSAMPLE>((x * 4 + info.next_scanline * 3) & 0xFF);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(data, data + size);
  free(data);
  return out;
}

TEST(ImageInput, DamagedAndOverlongImagesAreRefusedWithTheReason) {
  const Bytes baseline = GreyJpeg(0);
  Bytes cut = baseline;
  cut.resize(cut.size() * 30 / 100);
  // A GIF of 35 bytes: an 8192 x 8192 frame with two bytes of data.
  const Bytes gif =
      B(std::string("GIF89a\x00\x20\x00\x20\x00\x00\x00"
                    "\x2c\x00\x00\x00\x00\x00\x20\x00\x20\x80"
                    "\x00\x00\x00\xff\xff\xff"
                    "\x02\x02\x4c\x01\x00\x3b",
                    35));
  // An uncompressed BMP of 4096 x 4096 at 24 bits with no pixels.
  Bytes bmp = B("BM");
  bmp.resize(54, 0);
  bmp[10] = 54, bmp[14] = 40, bmp[19] = 0x10, bmp[23] = 0x10, bmp[26] = 1, bmp[28] = 24;
  const struct {
    const char* what;
    Bytes bytes;
    std::string error;  // empty: read
  } cases[] = {
      {"a baseline JPEG", baseline, ""},
      {"a progressive JPEG of 316 scans", GreyJpeg(5), ""},
      {"a progressive JPEG of 694 scans", GreyJpeg(11), "JPEG: more than 500 scans"},
      {"a JPEG cut to 30 %", cut, "JPEG: Premature end of JPEG file"},
      {"13 bytes of P1 8192 8192", B("P1 8192 8192"), "P1: the pixels are cut short"},
      {"plain samples with a letter", B("P3 2 1 255\n1 2 x 4 5 6\n"),
       "P3: a sample is not a number from 0 to 65535"},
      {"a plain bitmap with a 2", B("P1 2 1 0 2"), "P1: a pixel is neither 0 nor 1"},
      {"a GIF frame larger than its data", gif, "GIF: the image data are cut short"},
      {"a BMP without its rows", bmp, "BMP: the pixels are cut short"},
      {"a PNG of 16 x 4,194,304",
       B(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\x40\0\0\x08\x02\0\0\0", 29)),
       "the image is 16 x 4194304 pixels; PNG images are read up to 1000000 pixels a side"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    image::Image im;
    EXPECT_EQ(image::ReadImage(c.bytes, im), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(im.width, 64);
    }
  }
}

TEST(ImageInput, ReadsNoMoreThanTheKindAndSizeAllow) {
  front::ShowFolder folder;  // a scratch folder, removed at the end
  ASSERT_TRUE(folder.ok());
  const auto file = [&](const std::string& name, const Bytes& bytes, off_t length) {
    const std::string path = folder.dir() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    if (length > 0) {
      EXPECT_EQ(truncate(path.c_str(), length), 0);
    }
    return path;
  };
  const Bytes jpeg = GreyJpeg(0);
  const struct {
    const char* what;
    std::string path;
    std::string error;
  } cases[] = {
      // Refused after its first bytes, not after reading it all.
      {"endless zeros", "/dev/zero", image::kUnknownKind},
      {"3 GB that are no image", file("big.bin", B("hello"), 3LL << 30), image::kUnknownKind},
      {"a P6 of 2 x 2 followed by 1 GB", file("long.ppm", B("P6 2 2 255\n"), 1LL << 30),
       "longer than an image of its kind and size can be (more than 16777239 bytes)"},
      {"a JPEG", file("a.jpg", jpeg, 0), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes;
    EXPECT_EQ(image::ReadImageFile(c.path, bytes), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(bytes, jpeg);
    } else {
      EXPECT_TRUE(bytes.empty());
    }
  }
}

}  // namespace
