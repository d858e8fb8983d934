#include "image/input.hpp"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "image/formats.hpp"
#include "image/image_io.hpp"

namespace image {

namespace {

// What is read before the size of the image is judged: enough for every
// header short of a JPEG with unusually many markers before its frame.
constexpr size_t kPrefixBytes = size_t{1} << 20;
// The most that is read of an animated GIF for all its frames.
constexpr uint64_t kMaxAnimationBytes = uint64_t{1} << 30;
// Room for what an image file holds besides its pixels (colour profiles,
// text, thumbnails, palettes).
constexpr uint64_t kRoomBesidesPixels = uint64_t{16} << 20;

uint32_t Be(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}

uint64_t Pixels(int64_t width, int64_t height) {
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}

// The frame size of a JPEG, from the markers before its first scan; false
// when it is not in `b`, and `broken` too when what comes before it is no
// marker (which the reader refuses as corrupt data).
bool JpegFrameSize(const std::vector<uint8_t>& b, int64_t& width, int64_t& height, bool& broken) {
  size_t at = 2;
  broken = false;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) {
      broken = true;
      return false;
    }
    const uint8_t marker = b[at + 1];
    if (marker == 0xFF) {
      ++at;  // fill byte
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return false;  // a scan before any frame
    const size_t length = Be(b, at + 2, 2);
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return false;
      height = Be(b, at + 5, 2);
      width = Be(b, at + 7, 2);
      return height > 0;  // 0: the height comes after the first scan
    }
    at += 2 + length;
  }
  return false;
}

}  // namespace

// The kinds whose readers are in the codec module, told by their first
// bytes here, where no codec library is at hand.
bool IsWebp(const uint8_t* bytes, size_t size) {
  return size >= 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WEBP", 4) == 0;
}

bool IsTiff(const uint8_t* b, size_t size) {
  if (size < 4) return false;
  return (b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
         (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43));
}

bool IsHeif(const uint8_t* bytes, size_t size) {
  // An ftyp box first, whose major brand is one of HEIF's or AVIF's.
  static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                        "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
  if (size < 12 || memcmp(bytes + 4, "ftyp", 4) != 0) return false;
  for (const char* brand : kBrands) {
    if (memcmp(bytes + 8, brand, 4) == 0) return true;
  }
  return false;
}

bool IsJxl(const uint8_t* bytes, size_t size) {
  // A bare codestream, or the container's signature box.
  static const uint8_t kContainer[12] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  return (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0x0A) ||
         (size >= 12 && memcmp(bytes, kContainer, 12) == 0);
}

const char kUnknownKind[] =
    "not an image of a known kind (PNG, JPEG, GIF, WebP, TIFF, HEIC, AVIF, JPEG XL, BMP, PBM, "
    "PGM, PPM, PAM)";

ImageKind SniffKind(const uint8_t* b, size_t n) {
  auto starts = [&](const char* magic, size_t length) {
    return n >= length && memcmp(b, magic, length) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return ImageKind::kPng;
  if (starts("\xff\xd8\xff", 3)) return ImageKind::kJpeg;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ImageKind::kGif;
  if (IsWebp(b, n)) return ImageKind::kWebp;
  if (IsTiff(b, n)) return ImageKind::kTiff;
  if (IsHeif(b, n)) return ImageKind::kHeif;
  if (IsJxl(b, n)) return ImageKind::kJxl;
  if (starts("BM", 2)) return ImageKind::kBmp;
  if (n >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return ImageKind::kNetpbm;
  return ImageKind::kUnknown;
}

std::string InputLimit(ImageKind kind, const std::vector<uint8_t>& prefix, bool whole,
                       uint64_t& limit) {
  limit = 0;
  int64_t width = 0, height = 0;
  std::string size;
  switch (kind) {
    case ImageKind::kUnknown:
      return kUnknownKind;
    case ImageKind::kPng:
      if (prefix.size() < 24) return "PNG: the header is cut short";
      size = CheckImageSize(Be(prefix, 16, 4), Be(prefix, 20, 4));
      if (!size.empty()) return size;
      // 16-bit RGBA at worst, a filter byte a row, and deflate's stored blocks.
      width = Be(prefix, 16, 4), height = Be(prefix, 20, 4);
      limit = Pixels(width, height) * 8 * 101 / 100 + static_cast<uint64_t>(height);
      break;
    case ImageKind::kJpeg: {
      bool broken = false;
      if (JpegFrameSize(prefix, width, height, broken)) {
        size = CheckImageSize(width, height);
        if (!size.empty()) return size;
      } else if (broken) {
        return "JPEG: the data before the frame header are not markers (corrupt data)";
      } else {
        width = kMaxImagePixels, height = 1;
      }
      // Four components of 8 bits, and room for its scans to refine them.
      limit = Pixels(width, height) * 8;
      break;
    }
    case ImageKind::kGif:
      if (prefix.size() < 10) return "GIF: the header is cut short";
      width = Le(prefix, 6, 2), height = Le(prefix, 8, 2);
      if (width == 0 || height == 0) width = kMaxImagePixels, height = 1;
      // Twelve-bit codes for single pixels, at worst; only the first frame is
      // read, so a long animation may be cut.
      limit = Pixels(width, height) * 2;
      break;
    case ImageKind::kWebp:
    case ImageKind::kTiff:
    case ImageKind::kHeif:
    case ImageKind::kJxl:
      // The most that the largest image read takes stored as it is: five
      // samples of 16 bits (CMYK and alpha). Their libraries judge the
      // size from the header before they decode.
      limit = static_cast<uint64_t>(kMaxImagePixels) * 10;
      break;
    case ImageKind::kBmp:
      if (prefix.size() < 26) return "BMP: the header is cut short";
      if (Le(prefix, 14, 4) == 12) {
        width = Le(prefix, 18, 2), height = Le(prefix, 20, 2);
      } else {
        width = static_cast<int32_t>(Le(prefix, 18, 4));
        height = static_cast<int32_t>(Le(prefix, 22, 4));
      }
      if (height < 0) height = -height;
      size = CheckImageSize(width, height);
      if (!size.empty()) return size;
      // 32 bits a pixel, or run-length codes of two bytes a pixel.
      limit = Pixels(width, height) * 4 + static_cast<uint64_t>(height) * 4;
      break;
    case ImageKind::kNetpbm: {
      const std::string error = NetpbmInputLimit(prefix, whole, limit);
      if (!error.empty()) return error;
      break;
    }
  }
  limit += kRoomBesidesPixels;
  return "";
}

namespace {

// The first image size in the boxes of a HEIF file's prefix: its 'ispe'
// properties, the largest of them (the primary image, or the grid of tiles).
bool HeifSize(const std::vector<uint8_t>& b, int64_t& width, int64_t& height) {
  bool found = false;
  for (size_t at = 4; at + 16 <= b.size(); ++at) {
    if (memcmp(&b[at], "ispe", 4) != 0) continue;
    const int64_t w = Be(b, at + 8, 4), h = Be(b, at + 12, 4);
    if (!found || w * h > width * height) width = w, height = h;
    found = true;
  }
  return found;
}

// A TIFF's first page, from its first directory.
bool TiffSize(const std::vector<uint8_t>& b, int64_t& width, int64_t& height) {
  if (b.size() < 8) return false;
  const bool big = b[0] == 'M';
  const auto get = [&](size_t at, int bytes) -> uint64_t {
    if (at + static_cast<size_t>(bytes) > b.size()) return 0;
    return big ? Be(b, at, bytes) : Le(b, at, bytes);
  };
  if (get(2, 2) != 42) return false;  // BigTIFF is not judged here
  const uint64_t ifd = get(4, 4);
  if (ifd + 2 > b.size()) return false;
  const uint64_t count = get(ifd, 2);
  width = height = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(ifd + 2 + i * 12);
    if (at + 12 > b.size()) break;
    const uint64_t tag = get(at, 2), type = get(at + 2, 2);
    const uint64_t value = type == 3 ? get(at + 8, 2) : get(at + 8, 4);
    if (tag == 256) width = static_cast<int64_t>(value);
    if (tag == 257) height = static_cast<int64_t>(value);
  }
  return width > 0 && height > 0;
}

// A WebP's canvas: the extended header's, or the one image's.
bool WebpSize(const std::vector<uint8_t>& b, int64_t& width, int64_t& height) {
  if (b.size() < 30) return false;
  if (memcmp(&b[12], "VP8X", 4) == 0) {
    width = Le(b, 24, 3) + 1, height = Le(b, 27, 3) + 1;
    return true;
  }
  if (memcmp(&b[12], "VP8 ", 4) == 0) {
    width = Le(b, 26, 2) & 0x3FFF, height = Le(b, 28, 2) & 0x3FFF;
    return true;
  }
  if (memcmp(&b[12], "VP8L", 4) == 0 && b.size() >= 25) {
    const uint32_t bits = Le(b, 21, 4);
    width = (bits & 0x3FFF) + 1, height = ((bits >> 14) & 0x3FFF) + 1;
    return true;
  }
  return false;
}

}  // namespace

bool HeaderSize(ImageKind kind, const std::vector<uint8_t>& b, int64_t& width, int64_t& height) {
  width = height = 0;
  bool broken = false;
  switch (kind) {
    case ImageKind::kPng:
      if (b.size() < 24) return false;
      width = Be(b, 16, 4), height = Be(b, 20, 4);
      return true;
    case ImageKind::kJpeg:
      return JpegFrameSize(b, width, height, broken);
    case ImageKind::kGif:
      if (b.size() < 10) return false;
      width = Le(b, 6, 2), height = Le(b, 8, 2);
      return width > 0 && height > 0;
    case ImageKind::kBmp:
      if (b.size() < 26) return false;
      if (Le(b, 14, 4) == 12) {
        width = Le(b, 18, 2), height = Le(b, 20, 2);
      } else {
        width = static_cast<int32_t>(Le(b, 18, 4));
        height = static_cast<int32_t>(Le(b, 22, 4));
      }
      if (height < 0) height = -height;
      return true;
    case ImageKind::kWebp:
      return WebpSize(b, width, height);
    case ImageKind::kTiff:
      return TiffSize(b, width, height);
    case ImageKind::kHeif:
      return HeifSize(b, width, height);
    default:
      return false;
  }
}

MemoryEstimate EstimateImageFile(const std::string& path, bool all_frames) {
  MemoryEstimate e;
  e.width = 8192, e.height = 8192;
  e.input = static_cast<uint64_t>(kMaxImagePixels) * 10 + kRoomBesidesPixels;
  if (path == "-") return e;  // nothing can be looked at before it is read
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return MemoryEstimate{};  // it fails at once, and takes nothing
  struct stat st {};
  std::vector<uint8_t> prefix;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    prefix.resize(static_cast<size_t>(std::min<uint64_t>(kPrefixBytes, st.st_size)));
    const ssize_t n = pread(fd, prefix.data(), prefix.size(), 0);
    prefix.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  close(fd);
  if (!S_ISREG(st.st_mode)) return MemoryEstimate{};  // refused when it is read
  e.kind = SniffKind(prefix.data(), prefix.size());
  uint64_t limit = 0;
  if (e.kind == ImageKind::kUnknown ||
      !InputLimit(e.kind, prefix, prefix.size() == static_cast<size_t>(st.st_size), limit)
           .empty()) {
    return MemoryEstimate{};  // refused after its first bytes
  }
  if (all_frames && e.kind == ImageKind::kGif) limit = std::max(limit, kMaxAnimationBytes);
  e.input = std::min<uint64_t>(static_cast<uint64_t>(st.st_size), limit);
  int64_t width = 0, height = 0;
  if (HeaderSize(e.kind, prefix, width, height) && CheckImageSize(width, height).empty()) {
    e.width = width, e.height = height;
  }
  return e;
}

std::string ReadImageFile(const std::string& path, std::vector<uint8_t>& out, bool all_frames,
                          InputFailure* failure) {
  out.clear();
  InputFailure unused;
  InputFailure& where = failure != nullptr ? *failure : unused;
  where = InputFailure::kOpen;
  const bool standard_input = path == "-";
  // Opening never waits (a FIFO without a writer would hold it for ever),
  // and a FIFO or socket is not read by name: a stream comes on standard
  // input.
  const int fd = standard_input ? STDIN_FILENO
                                : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return strerror(errno);
  uint64_t file_size = 0;  // of a regular file, to make room for it at once
  if (!standard_input) {
    struct stat st {};
    std::string refused;
    if (fstat(fd, &st) != 0) {
      refused = strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
      refused = strerror(EISDIR);
    } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
      refused = "not a regular file but a FIFO or socket (a stream is read as standard input, -)";
    }
    if (!refused.empty()) {
      close(fd);
      return refused;
    }
    if (S_ISREG(st.st_mode)) file_size = static_cast<uint64_t>(st.st_size);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  where = InputFailure::kData;
  std::string error;
  bool at_end = false;
  // Reads until `out` holds `want` bytes or the input ends.
  auto fill = [&](uint64_t want) {
    uint8_t buffer[65536];
    while (!at_end && out.size() < want) {
      const size_t ask = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, want - out.size()));
      const ssize_t n = read(fd, buffer, ask);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = strerror(errno);
        where = InputFailure::kRead;
        return false;
      }
      if (n == 0) at_end = true;
      out.insert(out.end(), buffer, buffer + n);
    }
    return true;
  };
  ImageKind kind = ImageKind::kUnknown;
  uint64_t limit = 0;
  if (fill(kSniffBytes)) {
    kind = SniffKind(out.data(), out.size());
    if (kind == ImageKind::kUnknown && !(at_end && out.empty())) error = kUnknownKind;
  }
  if (error.empty() && kind != ImageKind::kUnknown && fill(kPrefixBytes)) {
    error = InputLimit(kind, out, at_end, limit);
    // An animation's frames: as many as make sense to read.
    if (all_frames && kind == ImageKind::kGif) limit = std::max(limit, kMaxAnimationBytes);
  }
  // A regular file's room is made once, for as much of it as may be read
  // (not doubled as it grows).
  if (error.empty() && kind != ImageKind::kUnknown && file_size > out.size()) {
    out.reserve(static_cast<size_t>(std::min(file_size, limit + 1)));
  }
  if (error.empty() && kind != ImageKind::kUnknown && fill(limit + 1) && out.size() > limit) {
    if (kind == ImageKind::kGif && !all_frames) {
      out.resize(static_cast<size_t>(limit));  // the frames after the first are not read
    } else {
      error = "longer than an image of its kind and size can be (more than " +
              std::to_string(limit) + " bytes)";
    }
  }
  if (!standard_input) close(fd);
  if (!error.empty()) out.clear();
  if (error.empty()) where = InputFailure::kNone;
  return error;
}

}  // namespace image
