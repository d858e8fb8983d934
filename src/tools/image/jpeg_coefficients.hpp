// The memory in which libjpeg keeps a whole image's coefficients (a
// progressive JPEG's, 128 bytes an 8 x 8 block: 75 MB for 12 megapixels of
// full colour). Taken fresh from the system, its pages cost more to fault in
// than most of the decoding; here they are faulted in ahead of the decoder
// by helper threads, while it decodes.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace image {

class JpegCoefficients {
 public:
  // Up to `helpers` threads fault the pages in.
  explicit JpegCoefficients(int helpers) : helpers_(helpers) {
    arrays_.reserve(MAX_COMPONENTS);
    threads_.reserve(static_cast<size_t>(std::max(helpers, 0)));
  }
  // Serves the memory of `owner` instead, once it is made, block for block
  // (for another decoder of the same image: one of its scan chains).
  explicit JpegCoefficients(const JpegCoefficients* owner) : helpers_(0), owner_(owner) {
    arrays_.reserve(MAX_COMPONENTS);
  }
  ~JpegCoefficients();
  JpegCoefficients(const JpegCoefficients&) = delete;
  JpegCoefficients& operator=(const JpegCoefficients&) = delete;

  // Takes over the whole-image block arrays of `info` (made with
  // jpeg_create_decompress, before jpeg_read_header); this object must
  // outlive every use of `info`.
  void Serve(jpeg_decompress_struct& info);

 private:
  struct Array;
  static jvirt_barray_ptr Request(j_common_ptr info, int pool, boolean pre_zero,
                                  JDIMENSION blocks_per_row, JDIMENSION rows, JDIMENSION);
  static void Realize(j_common_ptr info);
  static JBLOCKARRAY Access(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION first,
                            JDIMENSION count, boolean);
  void Populate();

  int helpers_;
  const JpegCoefficients* owner_ = nullptr;
  void (*realize_others_)(j_common_ptr) = nullptr;
  std::vector<Array*> arrays_;
  unsigned char* mapping_ = nullptr;  // what was mapped, and how much
  size_t mapped_ = 0;
  unsigned char* memory_ = nullptr;  // the coefficients, in it
  size_t bytes_ = 0;
  std::atomic<size_t> next_{0};
  std::vector<std::thread> threads_;
};

}  // namespace image
