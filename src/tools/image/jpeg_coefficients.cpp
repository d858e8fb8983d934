#include "image/jpeg_coefficients.hpp"

#include <jerror.h>
#include <stdint.h>
#include <sys/mman.h>

#include <algorithm>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace image {

namespace {

// The size of a huge page; each helper takes the next piece of this many
// bytes.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kPiece = kHugePage;

JpegCoefficients& Of(j_common_ptr info) {
  return *static_cast<JpegCoefficients*>(info->client_data);
}

}  // namespace

// One component's blocks; allocated in libjpeg's pool of the image, which
// it frees at the end.
struct JpegCoefficients::Array {
  JDIMENSION blocks_per_row, rows;
  JBLOCKARRAY row_pointers;
};

JpegCoefficients::~JpegCoefficients() {
  next_ = SIZE_MAX / 2;  // no more pieces for the helpers
  for (std::thread& t : threads_) t.join();
  if (mapping_ != nullptr) munmap(mapping_, mapped_);
}

void JpegCoefficients::Serve(jpeg_decompress_struct& info) {
  info.client_data = this;
  realize_others_ = info.mem->realize_virt_arrays;
  info.mem->request_virt_barray = Request;
  info.mem->realize_virt_arrays = Realize;
  info.mem->access_virt_barray = Access;
}

// Nothing here may throw: these are called from libjpeg, which leaves by
// its error handler (a long jump) instead.
jvirt_barray_ptr JpegCoefficients::Request(j_common_ptr info, int pool, boolean,
                                           JDIMENSION blocks_per_row, JDIMENSION rows, JDIMENSION) {
  if (pool != JPOOL_IMAGE) ERREXIT1(info, JERR_BAD_POOL_ID, pool);
  JpegCoefficients& self = Of(info);
  if (self.arrays_.size() == self.arrays_.capacity()) ERREXIT(info, JERR_OUT_OF_MEMORY);
  auto* array = static_cast<Array*>((*info->mem->alloc_small)(info, JPOOL_IMAGE, sizeof(Array)));
  *array = Array{blocks_per_row, rows, nullptr};
  self.arrays_.push_back(array);
  return reinterpret_cast<jvirt_barray_ptr>(array);
}

void JpegCoefficients::Realize(j_common_ptr info) {
  JpegCoefficients& self = Of(info);
  self.realize_others_(info);  // libjpeg's own arrays, of samples
  if (self.arrays_.empty() || self.memory_ != nullptr) return;
  if (self.owner_ != nullptr) {
    // The same image, so the same arrays; anything else is refused.
    const JpegCoefficients& owner = *self.owner_;
    if (owner.memory_ == nullptr || owner.arrays_.size() != self.arrays_.size()) {
      ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    }
    for (size_t i = 0; i < self.arrays_.size(); ++i) {
      Array& a = *self.arrays_[i];
      const Array& b = *owner.arrays_[i];
      if (a.blocks_per_row != b.blocks_per_row || a.rows != b.rows) {
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
      }
      a.row_pointers = b.row_pointers;  // lives as long as the owner's image
    }
    self.memory_ = owner.memory_;
    return;
  }
  size_t bytes = 0;
  for (const Array* a : self.arrays_) {
    bytes += size_t{a->blocks_per_row} * a->rows * sizeof(JBLOCK);
  }
  if (bytes == 0) return;
  // Fresh from the system, and so all zero, as the coefficients start; in
  // huge pages where the system has them (a tenth of the time to fault in,
  // and next to nothing to give back), so laid on a boundary of one.
  const size_t mapped = bytes + kHugePage;
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) ERREXIT(info, JERR_OUT_OF_MEMORY);
  self.mapping_ = static_cast<unsigned char*>(memory);
  self.mapped_ = mapped;
  const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
  self.memory_ = self.mapping_ + ((kHugePage - start % kHugePage) % kHugePage);
  self.bytes_ = bytes;
  madvise(self.memory_, bytes, MADV_HUGEPAGE);  // a hint: without it, ordinary pages
  JBLOCKROW block = reinterpret_cast<JBLOCKROW>(self.memory_);
  for (Array* a : self.arrays_) {
    a->row_pointers = static_cast<JBLOCKARRAY>(
        (*info->mem->alloc_small)(info, JPOOL_IMAGE, size_t{a->rows} * sizeof(JBLOCKROW)));
    for (JDIMENSION y = 0; y < a->rows; ++y, block += a->blocks_per_row) a->row_pointers[y] = block;
  }
  for (int i = 0; i < self.helpers_; ++i) {
    try {
      self.threads_.emplace_back(&JpegCoefficients::Populate, &self);
    } catch (...) {
      break;  // no thread to be had: the decoder faults its pages in itself
    }
  }
}

JBLOCKARRAY JpegCoefficients::Access(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION first,
                                     JDIMENSION count, boolean) {
  const Array* a = reinterpret_cast<const Array*>(array);
  if (a->row_pointers == nullptr || first > a->rows || count > a->rows - first) {
    ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
  }
  return a->row_pointers + first;
}

// Faults pages in, piece after piece, without writing to them: the decoder
// may be writing there already.
void JpegCoefficients::Populate() {
  for (size_t at = next_.fetch_add(kPiece); at < bytes_; at = next_.fetch_add(kPiece)) {
    if (madvise(memory_ + at, std::min(kPiece, bytes_ - at), MADV_POPULATE_WRITE) != 0) return;
  }
}

}  // namespace image
