// Turning an image upright: the EXIF orientation read with libexif, and the
// eight ways of laying out the stored pixels.
#include <libexif/exif-data.h>
#include <string.h>

#include <algorithm>

#include "image/formats.hpp"

namespace image {

int ExifOrientation(const uint8_t* data, size_t size) {
  // libexif wants the block with its "Exif\0\0" start, which WebP's EXIF
  // chunk usually lacks.
  static const uint8_t kStart[6] = {'E', 'x', 'i', 'f', 0, 0};
  std::vector<uint8_t> block;
  if (size < 6 || memcmp(data, kStart, 6) != 0) {
    block.assign(kStart, kStart + 6);
    block.insert(block.end(), data, data + size);
    data = block.data(), size = block.size();
  }
  if (size > 0xFFFFFFFFu) return 1;
  ExifData* exif = exif_data_new();
  if (exif == nullptr) return 1;
  // Only read: nothing made up for tags the file lacks.
  exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif, data, static_cast<unsigned int>(size));
  int orientation = 1;
  ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
      entry->size >= 2) {
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    if (value >= 1 && value <= 8) orientation = value;
  }
  exif_data_unref(exif);
  return orientation;
}

void Orient(Image& im, int orientation) {
  if (orientation < 2 || orientation > 8 || im.rgba.empty()) return;
  const int64_t w = im.width, h = im.height;
  // Where the stored pixel of the upright pixel (x, y) is: first + x * step_x
  // + y * step_y, counted in pixels.
  struct Walk {
    int64_t first, step_x, step_y;
  };
  const Walk walks[9] = {
      {},
      {0, 1, w},                      // 1: as stored
      {w - 1, -1, w},                 // 2: mirrored left to right
      {(h - 1) * w + w - 1, -1, -w},  // 3: turned half round
      {(h - 1) * w, 1, -w},           // 4: mirrored top to bottom
      {0, w, 1},                      // 5: mirrored along the main diagonal
      {(h - 1) * w, -w, 1},           // 6: stored turned a quarter anticlockwise
      {(h - 1) * w + w - 1, -w, -1},  // 7: mirrored along the other diagonal
      {w - 1, w, -1},                 // 8: stored turned a quarter clockwise
  };
  const Walk& walk = walks[orientation];
  const bool swap = orientation >= 5;
  const int64_t out_w = swap ? h : w, out_h = swap ? w : h;
  std::vector<uint8_t> upright(im.rgba.size());
  const uint8_t* from = im.rgba.data();
  uint8_t* to = upright.data();
  // In tiles, so that a quarter turn reads and writes whole cache lines.
  constexpr int64_t kTile = 64;
  for (int64_t ty = 0; ty < out_h; ty += kTile) {
    for (int64_t tx = 0; tx < out_w; tx += kTile) {
      const int64_t y_end = std::min(out_h, ty + kTile), x_end = std::min(out_w, tx + kTile);
      for (int64_t y = ty; y < y_end; ++y) {
        int64_t source = walk.first + tx * walk.step_x + y * walk.step_y;
        uint8_t* out = to + (y * out_w + tx) * 4;
        for (int64_t x = tx; x < x_end; ++x, source += walk.step_x, out += 4) {
          memcpy(out, from + source * 4, 4);
        }
      }
    }
  }
  im.rgba.swap(upright);
  // An image decoded smaller: where its full-size pixels lie along each
  // axis as it now runs. Run backwards, an axis starts at the far end of the
  // decoded pixels, which reach past the full-size ones by a part of one.
  if (im.full_width > 0) {
    const double back_x0 = w - im.x0 - im.full_width * im.scale;
    const double back_y0 = h - im.y0 - im.full_height * im.scale;
    const double x0 =
        swap ? (walk.step_x < 0 ? back_y0 : im.y0) : (walk.step_x < 0 ? back_x0 : im.x0);
    const double y0 =
        swap ? (walk.step_y < 0 ? back_x0 : im.x0) : (walk.step_y < 0 ? back_y0 : im.y0);
    im.x0 = x0, im.y0 = y0;
    if (swap) std::swap(im.full_width, im.full_height);
  }
  im.width = static_cast<int>(out_w), im.height = static_cast<int>(out_h);
}

}  // namespace image
