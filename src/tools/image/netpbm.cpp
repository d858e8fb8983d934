// The netpbm formats: P1 and P4 (bitmaps), P2 and P5 (grey), P3 and P6
// (colour), P7 (PAM, with or without alpha). Only the first image of a file
// is read. Samples are taken as sRGB code values.
#include <string.h>

#include "image/image_io.hpp"

namespace image {

namespace {

class Cursor {
 public:
  explicit Cursor(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  bool AtEnd() const { return at_ >= bytes_.size(); }
  size_t Left() const { return bytes_.size() - at_; }
  const uint8_t* Here() const { return bytes_.data() + at_; }
  void Skip(size_t n) { at_ += n; }

  // Skips white space and comments (from '#' to the end of the line).
  void SkipSpace() {
    while (!AtEnd()) {
      const uint8_t c = bytes_[at_];
      if (c == '#') {
        while (!AtEnd() && bytes_[at_] != '\n') ++at_;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++at_;
      } else {
        return;
      }
    }
  }

  // A decimal number after optional white space; false when there is none
  // or it is larger than `limit`.
  bool Number(int64_t limit, int64_t& value) {
    SkipSpace();
    if (AtEnd() || bytes_[at_] < '0' || bytes_[at_] > '9') return false;
    value = 0;
    while (!AtEnd() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
      value = value * 10 + (bytes_[at_++] - '0');
      if (value > limit) return false;
    }
    return true;
  }

  // True when nothing but white space and comments is left.
  bool AtEndAfterSpace() {
    SkipSpace();
    return AtEnd();
  }

  // One character of the plain bitmap: '0' or '1' after optional space.
  bool Bit(int& bit) {
    SkipSpace();
    if (AtEnd() || (bytes_[at_] != '0' && bytes_[at_] != '1')) return false;
    bit = bytes_[at_++] - '0';
    return true;
  }

  // One line of a PAM header, without its line end.
  std::string Line() {
    std::string line;
    while (!AtEnd() && bytes_[at_] != '\n') line.push_back(static_cast<char>(bytes_[at_++]));
    if (!AtEnd()) ++at_;
    return line;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

constexpr int64_t kMaxSide = 1 << 26;

struct Header {
  int64_t width = 0, height = 0, maxval = 1;
  int depth = 0;  // samples a pixel: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
};

std::string ReadPamHeader(Cursor& in, Header& h) {
  bool have_width = false, have_height = false, have_depth = false, have_maxval = false;
  for (;;) {
    if (in.AtEnd()) return "PAM: the header has no ENDHDR";
    std::string line = in.Line();
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line == "ENDHDR") break;
    const size_t space = line.find_first_of(" \t");
    const std::string key = line.substr(0, space);
    if (key == "TUPLTYPE") continue;
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    std::vector<uint8_t> digits(value.begin(), value.end());
    Cursor number(digits);
    int64_t v = 0;
    const bool ok = number.Number(kMaxSide, v);
    number.SkipSpace();
    if (key != "WIDTH" && key != "HEIGHT" && key != "DEPTH" && key != "MAXVAL") {
      return "PAM: unknown header line \"" + line + "\"";
    }
    if (!ok || !number.AtEnd()) return "PAM: bad value in \"" + line + "\"";
    if (key == "WIDTH") h.width = v, have_width = true;
    if (key == "HEIGHT") h.height = v, have_height = true;
    if (key == "DEPTH") h.depth = static_cast<int>(v), have_depth = true;
    if (key == "MAXVAL") h.maxval = v, have_maxval = true;
  }
  if (!have_width || !have_height || !have_depth || !have_maxval) {
    return "PAM: the header lacks WIDTH, HEIGHT, DEPTH or MAXVAL";
  }
  if (h.depth < 1 || h.depth > 4) return "PAM: depth " + std::to_string(h.depth) + " is not read";
  return "";
}

}  // namespace

namespace {

// The header of any of the kinds; leaves `in` at the first raster byte.
std::string ReadHeader(Cursor& in, char kind, const std::string& name, Header& h) {
  in.Skip(2);
  if (kind == '7') {
    in.Line();
    const std::string error = ReadPamHeader(in, h);
    if (!error.empty()) return error;
  } else {
    if (!in.Number(kMaxSide, h.width) || !in.Number(kMaxSide, h.height)) {
      return name + ": bad width or height";
    }
    if (kind != '1' && kind != '4' && !in.Number(65535, h.maxval)) return name + ": bad maxval";
    h.depth = (kind == '3' || kind == '6') ? 3 : 1;
    if (kind >= '4') {
      // Exactly one white-space character separates the header from the
      // raster.
      if (in.AtEnd()) return name + ": no pixels";
      in.Skip(1);
    }
  }
  if (h.maxval < 1 || h.maxval > 65535) return name + ": maxval must be 1 to 65535";
  return CheckImageSize(h.width, h.height);
}

size_t SampleBytes(const Header& h) {
  return h.maxval > 255 ? 2 : 1;
}

// The bytes of a binary raster.
uint64_t RasterBytes(char kind, const Header& h) {
  const uint64_t row = kind == '4' ? static_cast<uint64_t>((h.width + 7) / 8)
                                   : static_cast<uint64_t>(h.width) * h.depth * SampleBytes(h);
  return row * static_cast<uint64_t>(h.height);
}

}  // namespace

std::string NetpbmInputLimit(const std::vector<uint8_t>& prefix, bool whole, uint64_t& limit) {
  const char kind = static_cast<char>(prefix[1]);
  const std::string name = std::string("P") + kind;
  Cursor in(prefix);
  Header h;
  const std::string error = ReadHeader(in, kind, name, h);
  if (!error.empty()) {
    return whole ? error : name + ": the header is longer than any that is read";
  }
  const uint64_t at = prefix.size() - in.Left();
  if (kind >= '4') {
    limit = at + RasterBytes(kind, h);
  } else {
    // Plain samples of up to five digits with a space, and comments.
    limit = at + static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height) * h.depth * 8;
  }
  return "";
}

std::string ReadNetpbm(const std::vector<uint8_t>& bytes, Image& out) {
  const char kind = static_cast<char>(bytes[1]);
  const std::string name = std::string("P") + kind;
  Cursor in(bytes);
  Header h;
  const std::string size = ReadHeader(in, kind, name, h);
  if (!size.empty()) return size;

  const bool bitmap = kind == '1' || kind == '4';
  const bool plain = kind <= '3';
  const size_t sample_bytes = SampleBytes(h);
  const size_t pixels = static_cast<size_t>(h.width) * static_cast<size_t>(h.height);
  // The raster must be all there before anything is allocated for it. A
  // plain one needs at least a character a bit, or a digit and a space a
  // sample (but the last).
  const uint64_t least = !plain   ? RasterBytes(kind, h)
                         : bitmap ? pixels
                                  : uint64_t{pixels} * static_cast<uint64_t>(h.depth) * 2 - 1;
  if (least > in.Left()) return name + ": the pixels are cut short";
  out.width = static_cast<int>(h.width);
  out.height = static_cast<int>(h.height);
  out.rgba.assign(pixels * 4, 255);

  const int64_t maxval = h.maxval;
  auto scale = [maxval](int64_t v) {
    return static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
  };
  int64_t samples[4];
  for (size_t y = 0; y < static_cast<size_t>(h.height); ++y) {
    for (size_t x = 0; x < static_cast<size_t>(h.width); ++x) {
      uint8_t* p = &out.rgba[(y * static_cast<size_t>(h.width) + x) * 4];
      if (bitmap) {
        int bit = 0;
        if (plain) {
          if (!in.Bit(bit)) {
            return name + (in.AtEndAfterSpace() ? ": the pixels are cut short"
                                                : ": a pixel is neither 0 nor 1");
          }
        } else {
          bit = (in.Here()[x / 8] >> (7 - x % 8)) & 1;
        }
        p[0] = p[1] = p[2] = bit ? 0 : 255;  // 1 is black
        continue;
      }
      for (int s = 0; s < h.depth; ++s) {
        if (plain) {
          if (!in.Number(65535, samples[s])) {
            if (in.AtEndAfterSpace()) return name + ": the pixels are cut short";
            return name + ": a sample is not a number from 0 to 65535";
          }
        } else {
          samples[s] = sample_bytes == 2 ? (in.Here()[0] << 8 | in.Here()[1]) : in.Here()[0];
          in.Skip(sample_bytes);
        }
        if (samples[s] > maxval) return name + ": a sample is above maxval";
      }
      if (h.depth <= 2) {
        p[0] = p[1] = p[2] = scale(samples[0]);
        if (h.depth == 2) p[3] = scale(samples[1]);
      } else {
        p[0] = scale(samples[0]), p[1] = scale(samples[1]), p[2] = scale(samples[2]);
        if (h.depth == 4) p[3] = scale(samples[3]);
      }
    }
    if (bitmap && !plain) in.Skip(static_cast<size_t>((h.width + 7) / 8));
  }
  return "";
}

}  // namespace image
