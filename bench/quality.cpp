// werb-quality: how far a picture is from the image it was made from, as
// the eye sees it. Both are blurred a little in linear light (a Gaussian of
// one pixel, standing for the eye's averaging of the dither), then the mean
// Oklab distance of their pixels is printed, times 100.
//
//   werb-quality IMAGE RESULT.png     a result that is an image
//   werb-quality IMAGE --pic RESULT   a picture file, decoded as the show does
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "image/colour.hpp"
#include "image/image_io.hpp"
#include "picture/decoder.hpp"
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

std::vector<Linear> Blur(const std::vector<Linear>& in, int w, int h) {
  constexpr int kRadius = 3;
  float kernel[2 * kRadius + 1];
  float sum = 0;
  for (int i = -kRadius; i <= kRadius; ++i) sum += kernel[i + kRadius] = expf(-0.5f * i * i);
  for (float& k : kernel) k /= sum;
  auto pass = [&](const std::vector<Linear>& src, bool across) {
    std::vector<Linear> dst(src.size());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        Linear c{0, 0, 0};
        for (int i = -kRadius; i <= kRadius; ++i) {
          const int sx = across ? std::min(w - 1, std::max(0, x + i)) : x;
          const int sy = across ? y : std::min(h - 1, std::max(0, y + i));
          const Linear& s = src[static_cast<size_t>(sy) * w + sx];
          const float k = kernel[i + kRadius];
          c.r += k * s.r, c.g += k * s.g, c.b += k * s.b;
        }
        dst[static_cast<size_t>(y) * w + x] = c;
      }
    }
    return dst;
  };
  return pass(pass(in, true), false);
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
  const bool pic = argc == 4 && strcmp(argv[2], "--pic") == 0;
  if (argc != 3 && !pic) {
    fprintf(stderr, "usage: werb-quality IMAGE RESULT.png | werb-quality IMAGE --pic RESULT\n");
    return 64;
  }
  image::Image original;
  if (!Load(argv[1], original)) return 1;
  const int w = original.width, h = original.height;
  std::vector<Linear> result;
  if (pic) {
    std::vector<uint8_t> bytes;
    if (!image::ReadWholeFile(argv[3], bytes).empty() || !DecodePicture(bytes, w, h, result) ||
        w > 640 || h > 480) {
      fprintf(stderr, "werb-quality: %s: cannot be compared\n", argv[3]);
      return 1;
    }
  } else {
    image::Image other;
    if (!Load(argv[2], other)) return 1;
    if (other.width != w || other.height != h) {
      fprintf(stderr, "werb-quality: %s: not the size of %s\n", argv[2], argv[1]);
      return 1;
    }
    result = ToLinear(other);
  }
  const std::vector<Linear> a = Blur(ToLinear(original), w, h), b = Blur(result, w, h);
  double total = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    total += sqrt(image::DistanceSquared(image::ToOklab(a[i]), image::ToOklab(b[i])));
  }
  printf("%.3f\n", 100 * total / static_cast<double>(a.size()));
  return 0;
}
