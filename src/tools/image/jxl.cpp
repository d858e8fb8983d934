// JPEG XL, with libjxl: the first frame (an animation's frames composited
// by libjxl), turned upright by libjxl unless the stored orientation is
// asked for, in the colours of the profile that libjxl gives its pixels.
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/version.h>
#include <string.h>

#include <algorithm>

#include "image/codecs.hpp"
#include "image/formats.hpp"
#include "image/memory_room.hpp"

namespace image {

namespace {

// libjxl 0.9 dropped the pixel-format argument (unused since 0.7) of the two
// colour-profile calls.
#if JPEGXL_NUMERIC_VERSION < JPEGXL_COMPUTE_NUMERIC_VERSION(0, 9, 0)
#define WERB_JXL_FORMAT_ARG nullptr,
#else
#define WERB_JXL_FORMAT_ARG
#endif

std::string Decode(JxlDecoder* decoder, const std::vector<uint8_t>& bytes, FrameOutput& out,
                   bool rotate) {
  if (JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                             JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetKeepOrientation(decoder, rotate ? JXL_FALSE : JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetUnpremultiplyAlpha(decoder, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(decoder, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS) {
    return "JPEG XL: the decoder cannot be set up";
  }
  JxlDecoderCloseInput(decoder);
  JxlBasicInfo info{};
  JxlPixelFormat format = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  Image im;
  std::vector<uint8_t> grey;  // grey and alpha, two bytes a pixel
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
    if (status == JXL_DEC_ERROR) return "JPEG XL: the file is broken";
    if (status == JXL_DEC_NEED_MORE_INPUT) return "JPEG XL: the file is cut short";
    if (status == JXL_DEC_SUCCESS) return "JPEG XL: no image in the file";
    if (status == JXL_DEC_BASIC_INFO) {
      if (JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS) {
        return "JPEG XL: the header is broken";
      }
      const std::string size = CheckImageSize(info.xsize, info.ysize);
      if (!size.empty()) return size;
      // libjxl ends the program when its own allocations fail: about 20
      // bytes a pixel (its float planes, their copies, the RGBA out).
      if (!RoomFor(uint64_t{info.xsize} * info.ysize * 20)) return kOutOfMemory;
      if (info.num_color_channels == 1) format.num_channels = 2;
    } else if (status == JXL_DEC_COLOR_ENCODING) {
      size_t size = 0;
      if (JxlDecoderGetICCProfileSize(decoder, WERB_JXL_FORMAT_ARG JXL_COLOR_PROFILE_TARGET_DATA,
                                      &size) == JXL_DEC_SUCCESS &&
          size > 0) {
        out.meta.icc.resize(size);
        if (JxlDecoderGetColorAsICCProfile(decoder,
                                           WERB_JXL_FORMAT_ARG JXL_COLOR_PROFILE_TARGET_DATA,
                                           out.meta.icc.data(), size) != JXL_DEC_SUCCESS) {
          out.meta.icc.clear();
        }
      }
    } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      size_t needed = 0;
      if (JxlDecoderImageOutBufferSize(decoder, &format, &needed) != JXL_DEC_SUCCESS) {
        return "JPEG XL: the image is broken";
      }
      // Turned upright, the image may be the other way round.
      const bool swap = rotate && info.orientation >= JXL_ORIENT_TRANSPOSE;
      const int width = static_cast<int>(swap ? info.ysize : info.xsize);
      const int height = static_cast<int>(swap ? info.xsize : info.ysize);
      Allocate(im, width, height);
      uint8_t* buffer = im.rgba.data();
      if (format.num_channels == 2) {
        grey.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
        buffer = grey.data();
      }
      if (needed != (format.num_channels == 2 ? grey.size() : im.rgba.size()) ||
          JxlDecoderSetImageOutBuffer(decoder, &format, buffer, needed) != JXL_DEC_SUCCESS) {
        return "JPEG XL: the image is broken";
      }
    } else if (status == JXL_DEC_FULL_IMAGE) {
      for (size_t i = 0; i < grey.size() / 2; ++i) {
        uint8_t* p = &im.rgba[i * 4];
        p[0] = p[1] = p[2] = grey[i * 2], p[3] = grey[i * 2 + 1];
      }
      return out.emit(im);
    }
  }
}

}  // namespace

std::string ReadJxl(const std::vector<uint8_t>& bytes, FrameOutput& out, bool rotate) {
  JxlDecoder* decoder = JxlDecoderCreate(nullptr);
  if (decoder == nullptr) return "JPEG XL: out of memory";
  void* runner = JxlThreadParallelRunnerCreate(
      nullptr, std::min<size_t>(JxlThreadParallelRunnerDefaultNumWorkerThreads(), 8));
  std::string error;
  if (runner != nullptr &&
      JxlDecoderSetParallelRunner(decoder, JxlThreadParallelRunner, runner) != JXL_DEC_SUCCESS) {
    error = "JPEG XL: the decoder cannot be set up";
  }
  if (error.empty()) error = Decode(decoder, bytes, out, rotate);
  JxlDecoderDestroy(decoder);
  if (runner != nullptr) JxlThreadParallelRunnerDestroy(runner);
  return error;
}

}  // namespace image
