// A progressive JPEG decoded on several cores. Its scans fall into chains
// that touch different coefficients: the DC scans (coefficient 0 of every
// component) and, for each component, its AC scans (coefficients 1 to 63 of
// that component alone). Each chain, given the file's headers, is a JPEG
// stream of its own, and libjpeg decodes each into the one coefficient
// store of the image, side by side; the coefficients come out as from the
// whole file. (libjpeg warns of a stream that refines AC coefficients
// before it has their DC, "bogus progression": here that is the plan.)
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <thread>
#include <vector>

#include "image/jpeg_coefficients.hpp"

namespace image {

struct JpegScanChains {
  // A stream is pieces of the file, in order, then EOI.
  struct Piece {
    const uint8_t* data;
    size_t size;
  };
  using Stream = std::vector<Piece>;
  // The headers, every table, and the DC scans.
  Stream dc;
  // For each component that has AC scans: the headers, every table, and
  // its AC scans. `component` is its index in the frame header.
  struct Chain {
    int component;
    Stream stream;
  };
  std::vector<Chain> ac;
};

// Has libjpeg read `stream` (pieces of a file that outlives the decoder).
void JpegStreamSource(jpeg_decompress_struct& info, const JpegScanChains::Stream& stream);

// Parts `bytes` (which must outlive the chains) into its chains when it is a progressive Huffman-coded JPEG
// that ends with EOI after no more than `max_scans` scans, with at least
// one DC scan and one AC scan; else false, and the whole file is decoded as
// one.
bool SplitScanChains(const std::vector<uint8_t>& bytes, int max_scans, JpegScanChains& out);

// The AC chains' decoders, each on a thread of its own.
class JpegChainDecoders {
 public:
  JpegChainDecoders() = default;
  ~JpegChainDecoders() { Join(); }
  JpegChainDecoders(const JpegChainDecoders&) = delete;
  JpegChainDecoders& operator=(const JpegChainDecoders&) = delete;

  // Decodes each of `chains`' AC chains into `store`, whose memory the DC
  // decoder has made (after jpeg_start_decompress). Called from libjpeg's
  // frame: nothing escapes it.
  void Start(const JpegScanChains& chains, const JpegCoefficients& store) noexcept;
  // Waits for every chain. Safe to call more than once.
  void Join() noexcept;
  // After Join: true when every chain was decoded without a fault; then
  // `info` (the DC decoder) learns how far each component's AC coefficients
  // were refined, as the whole file's decoder would know it.
  bool Finish(jpeg_decompress_struct& info) noexcept;

 private:
  struct Result {
    int component = 0;
    bool ok = false;
    int bits[DCTSIZE2] = {};
  };
  static void Decode(const JpegScanChains::Stream& stream, const JpegCoefficients* store,
                     Result* result) noexcept;
  std::vector<Result> results_;
  std::vector<std::thread> threads_;
};

}  // namespace image
