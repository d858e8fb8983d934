// werb-quality: how far pictures are from the image they were made from, as
// the eye sees them: the S-CIELAB error (mean Delta E*ab after the eye's
// filters, 17 pixels a degree), one line per result; lower is better.
// With --flip, each line holds the S-CIELAB error and then the FLIP error
// (0 to 1, 34 pixels a degree: flip.hpp).
//
//   werb-quality [--flip] IMAGE RESULT.png...   results that are images
//   werb-quality [--flip] IMAGE --pic RESULT    a picture file, decoded as the show does
// (--pic may be given before any result, and results of both kinds mixed.)
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "flip.hpp"
#include "image/colour.hpp"
#include "image/image_io.hpp"
#include "picture/decoder.hpp"
#include "scielab.hpp"
#include "screen.hpp"

namespace {

using image::Linear;

std::vector<Linear> ToLinear(const image::Image& im) {
  std::vector<Linear> out(static_cast<size_t>(im.width) * im.height);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = &im.rgba[i * 4];
    const float a = p[3] / 255.0f;
    out[i] = Linear{image::SrgbToLinear(p[0]) * a, image::SrgbToLinear(p[1]) * a,
                    image::SrgbToLinear(p[2]) * a};
  }
  return out;
}

// The picture as the show's decoder draws it, at the size of the image.
bool DecodePicture(const std::vector<uint8_t>& bytes, int w, int h, std::vector<Linear>& out) {
  if (bytes.size() < 2) return false;
  std::vector<uint8_t> screen(640 * 480, 0);
  SpanDecoder d{};
  ResetDecoder(d, HeaderWidth(bytes[0], bytes[1]));
  auto sink = [&](uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour) {
    for (uint32_t x = x1; x <= x2; ++x) {
      const uint32_t at = row * 640u + x;
      if (at < screen.size()) screen[at] = colour;
    }
  };
  for (size_t i = 2; i < bytes.size(); ++i) DecodeRunByte(d, bytes[i], sink, [] {});
  DecodeRunByte(d, 0, sink, [] {});  // closes the last row
  out.resize(static_cast<size_t>(w) * h);
  const image::DisplayColours& display = image::Display();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      out[static_cast<size_t>(y) * w + x] = display.linear[screen[y * 640 + x]];
  }
  return true;
}

bool Load(const char* path, image::Image& im) {
  std::vector<uint8_t> bytes;
  std::string error = image::ReadWholeFile(path, bytes);
  if (error.empty()) error = image::ReadImage(bytes, im);
  if (!error.empty()) fprintf(stderr, "werb-quality: %s: %s\n", path, error.c_str());
  return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
  const bool with_flip = argc > 1 && strcmp(argv[1], "--flip") == 0;
  if (with_flip) --argc, ++argv;
  if (argc < 3) {
    fprintf(stderr, "usage: werb-quality [--flip] IMAGE [--pic] RESULT...\n");
    return 64;
  }
  image::Image original;
  if (!Load(argv[1], original)) return 1;
  const int w = original.width, h = original.height;
  const std::vector<Linear> source = ToLinear(original);
  const scielab::Prepared reference = scielab::Prepare(source, w, h);
  const flip::Prepared flip_reference = with_flip ? flip::Prepare(source, w, h) : flip::Prepared{};
  for (int i = 2; i < argc; ++i) {
    std::vector<Linear> result;
    if (strcmp(argv[i], "--pic") == 0) {
      if (++i == argc) {
        fprintf(stderr, "werb-quality: --pic needs a picture file\n");
        return 64;
      }
      std::vector<uint8_t> bytes;
      if (!image::ReadWholeFile(argv[i], bytes).empty() || w > 640 || h > 480 ||
          !DecodePicture(bytes, w, h, result)) {
        fprintf(stderr, "werb-quality: %s: cannot be compared\n", argv[i]);
        return 1;
      }
    } else {
      image::Image other;
      if (!Load(argv[i], other)) return 1;
      if (other.width != w || other.height != h) {
        fprintf(stderr, "werb-quality: %s: not the size of %s\n", argv[i], argv[1]);
        return 1;
      }
      result = ToLinear(other);
    }
    const double error = scielab::MeanError(reference, scielab::Prepare(result, w, h));
    if (with_flip) {
      printf("%.3f %.5f\n", error, flip::MeanError(flip_reference, flip::Prepare(result, w, h)));
    } else {
      printf("%.3f\n", error);
    }
  }
  return 0;
}
