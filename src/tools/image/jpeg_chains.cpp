#include "image/jpeg_chains.hpp"

#include <jerror.h>
#include <setjmp.h>
#include <string.h>

#include <algorithm>

namespace image {

namespace {

uint16_t Be16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// Where each piece of the file after the headers goes: a table to every
// stream, a DC scan to the DC stream, an AC scan to its component's.
constexpr int kEveryStream = -2;
constexpr int kDcStream = -1;

struct Piece {
  size_t begin, end;
  int stream;
};

}  // namespace

bool SplitScanChains(const std::vector<uint8_t>& b, int max_scans, JpegScanChains& out) {
  const size_t n = b.size();
  if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
  int components = 0;
  uint8_t ids[4] = {};
  // How far each coefficient of each component has been refined, as
  // libjpeg follows it (-1: not yet in any scan): a progression that it
  // would warn of is left to the whole-file decode, which fails on it.
  int bits[4][DCTSIZE2];
  for (auto& component : bits) {
    for (int& k : component) k = -1;
  }
  std::vector<Piece> pieces;
  size_t head_end = 0;
  int scans = 0;
  bool dc = false, ac = false;
  size_t pos = 2;
  for (;;) {
    if (pos >= n || b[pos] != 0xFF) return false;
    size_t m = pos + 1;
    while (m < n && b[m] == 0xFF) ++m;  // fill bytes
    if (m >= n) return false;
    const uint8_t marker = b[m];
    if (marker == 0xD9) break;  // EOI
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) return false;
    if (m + 3 > n) return false;
    const size_t length = Be16(b, m + 1);
    if (length < 2 || m + 1 + length > n) return false;
    const size_t end = m + 1 + length;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      // Only a progressive Huffman-coded frame, once.
      if (marker != 0xC2 || components != 0 || length < 8) return false;
      components = b[m + 8];
      if (components < 1 || components > 4 || length != 8u + 3u * components) return false;
      for (int c = 0; c < components; ++c) ids[c] = b[m + 9 + 3 * c];
    } else if (marker == 0xDA) {
      if (components == 0 || ++scans > max_scans) return false;
      const int in_scan = b[m + 3];
      if (in_scan < 1 || in_scan > components || length != 6u + 2u * in_scan) return false;
      const size_t after = m + 4 + 2 * static_cast<size_t>(in_scan);
      const int first = b[after], last = b[after + 1];
      const int high = b[after + 2] >> 4, low = b[after + 2] & 15;
      if (first > last || last > 63 || (first == 0 && last != 0) || (first > 0 && in_scan != 1) ||
          (high != 0 && high - 1 != low) || low > 13) {
        return false;
      }
      int component = 0;
      for (int i = 0; i < in_scan; ++i) {
        int c = 0;
        while (c < components && ids[c] != b[m + 4 + 2 * i]) ++c;
        if (c == components) return false;
        if (first != 0 && bits[c][0] < 0) return false;  // AC before DC
        for (int k = first; k <= last; ++k) {
          if (high != (bits[c][k] < 0 ? 0 : bits[c][k])) return false;
          bits[c][k] = low;
        }
        component = c;
      }
      // The entropy-coded data runs to the next marker that is not a
      // stuffed 00 or a restart.
      size_t e = end;
      while (e + 1 < n && !(b[e] == 0xFF && b[e + 1] != 0x00 && (b[e + 1] < 0xD0 || b[e + 1] > 0xD7))) {
        ++e;
      }
      if (e + 1 >= n) return false;  // cut short
      if (head_end == 0) head_end = pos;
      pieces.push_back({pos, e, first == 0 ? kDcStream : component});
      dc = dc || first == 0;
      ac = ac || first != 0;
      pos = e;
      continue;
    } else if (head_end != 0) {
      pieces.push_back({pos, end, kEveryStream});
    }
    pos = end;
  }
  if (!dc || !ac) return false;

  static const uint8_t kEoi[2] = {0xFF, 0xD9};
  const auto stream_of = [&](int which) {
    JpegScanChains::Stream s = {{b.data(), head_end}};
    for (const Piece& p : pieces) {
      if (p.stream == kEveryStream || p.stream == which) {
        s.push_back({b.data() + p.begin, p.end - p.begin});
      }
    }
    s.push_back({kEoi, sizeof kEoi});
    return s;
  };
  out.dc = stream_of(kDcStream);
  out.ac.clear();
  for (int c = 0; c < components; ++c) {
    bool has = false;
    for (const Piece& p : pieces) has = has || p.stream == c;
    if (has) out.ac.push_back({c, stream_of(c)});
  }
  return true;
}

namespace {

// libjpeg's source of a stream of pieces: each piece is handed over whole.
struct PieceSource {
  jpeg_source_mgr manager;
  const JpegScanChains::Stream* stream;
  size_t next;
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  auto* source = reinterpret_cast<PieceSource*>(info->src);
  if (source->next >= source->stream->size()) {
    // Past the end (after EOI, so only for a broken file): an EOI again,
    // as libjpeg's memory source does, with its warning.
    static const uint8_t kEoi[2] = {0xFF, 0xD9};
    WARNMS(info, JWRN_JPEG_EOF);
    source->manager.next_input_byte = kEoi;
    source->manager.bytes_in_buffer = sizeof kEoi;
    return TRUE;
  }
  const JpegScanChains::Piece& piece = (*source->stream)[source->next++];
  source->manager.next_input_byte = piece.data;
  source->manager.bytes_in_buffer = piece.size;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  auto* source = reinterpret_cast<PieceSource*>(info->src);
  while (count > 0) {
    if (source->manager.bytes_in_buffer == 0) FillInput(info);
    const size_t skip = std::min(static_cast<size_t>(count), source->manager.bytes_in_buffer);
    source->manager.next_input_byte += skip;
    source->manager.bytes_in_buffer -= skip;
    count -= static_cast<long>(skip);
  }
}

}  // namespace

void JpegStreamSource(jpeg_decompress_struct& info, const JpegScanChains::Stream& stream) {
  if (info.src == nullptr) {
    info.src = static_cast<jpeg_source_mgr*>((*info.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(PieceSource)));
  }
  auto* source = reinterpret_cast<PieceSource*>(info.src);
  source->manager.init_source = InitSource;
  source->manager.fill_input_buffer = FillInput;
  source->manager.skip_input_data = SkipInput;
  source->manager.resync_to_restart = jpeg_resync_to_restart;
  source->manager.term_source = TermSource;
  source->manager.next_input_byte = nullptr;
  source->manager.bytes_in_buffer = 0;
  source->stream = &stream;
  source->next = 0;
}

namespace {

struct ChainError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

void ChainFail(j_common_ptr info) {
  longjmp(reinterpret_cast<ChainError*>(info->err)->jump, 1);
}

// Any warning is a fault, as in the whole-file decode, but for the one that
// a chain without its DC gives by design (SplitScanChains has made sure that
// the whole file would not give it).
void ChainMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code != JWRN_BOGUS_PROGRESSION) ChainFail(info);
}

// Nothing in here has a destructor: ChainFail jumps back into this frame.
bool DecodeChain(const JpegScanChains::Stream& stream, JpegCoefficients& shared, int component,
                 int bits[DCTSIZE2]) {
  jpeg_decompress_struct info;
  ChainError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = ChainFail;
  error.manager.emit_message = ChainMessage;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  shared.Serve(info);
  JpegStreamSource(info, stream);
  jpeg_read_header(&info, TRUE);
  jpeg_read_coefficients(&info);
  const bool ok = info.coef_bits != nullptr && component < info.num_components;
  if (ok) memcpy(bits, info.coef_bits[component], sizeof(int) * DCTSIZE2);
  jpeg_destroy_decompress(&info);
  return ok;
}

}  // namespace

void JpegChainDecoders::Decode(const JpegScanChains::Stream& stream, const JpegCoefficients* store,
                               Result* result) noexcept {
  JpegCoefficients shared(store);
  result->ok = DecodeChain(stream, shared, result->component, result->bits);
}

void JpegChainDecoders::Start(const JpegScanChains& chains,
                              const JpegCoefficients& store) noexcept {
  Join();
  try {
    results_.assign(chains.ac.size(), Result{});
    threads_.reserve(chains.ac.size());
  } catch (...) {
    results_.clear();  // no room: Finish says no, and the file is decoded whole
    return;
  }
  for (size_t i = 0; i < chains.ac.size(); ++i) {
    results_[i].component = chains.ac[i].component;
    try {
      threads_.emplace_back(&JpegChainDecoders::Decode, std::cref(chains.ac[i].stream), &store,
                            &results_[i]);
    } catch (...) {
      Decode(chains.ac[i].stream, &store, &results_[i]);  // no thread to be had: here
    }
  }
}

void JpegChainDecoders::Join() noexcept {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

bool JpegChainDecoders::Finish(jpeg_decompress_struct& info) noexcept {
  Join();
  if (results_.empty() || info.coef_bits == nullptr) return false;
  for (const Result& r : results_) {
    if (!r.ok || r.component >= info.num_components) return false;
  }
  for (const Result& r : results_) {
    for (int k = 1; k < DCTSIZE2; ++k) info.coef_bits[r.component][k] = r.bits[k];
  }
  return true;
}

}  // namespace image
