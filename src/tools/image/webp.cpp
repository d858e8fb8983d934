// WebP, with libwebp: a still image, or the frames of an animation as its
// own decoder composites them; the EXIF and ICCP chunks through its demuxer.
#include <errno.h>
#include <string.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "image/codecs.hpp"
#include "image/formats.hpp"

namespace image {

namespace {

std::string StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "a feature that libwebp does not read";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the file is cut short";
    default:
      return "the file is broken";
  }
}

// The EXIF orientation and the ICC profile, from the chunks of an extended
// file; nothing for a simple one.
void ReadChunks(const WebPData& data, ImageMeta& meta) {
  // When the demuxer cannot be made, or a chunk is not there, the metadata stays as it was and the
  // pixels are still decoded.
  WebPDemuxer* demux = WebPDemux(&data);
  if (demux == nullptr) return;
  const uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
  WebPChunkIterator chunk;
  // The iterator points into the file's bytes and must be released before the demuxer is deleted,
  // so what is needed is taken out first.
  if ((flags & EXIF_FLAG) && WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
    meta.orientation = ExifOrientation(chunk.chunk.bytes, chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if ((flags & ICCP_FLAG) && WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
    meta.icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  WebPDemuxDelete(demux);
}

// Emits the canvas after each frame, or just the first when the caller does not want all. Errors
// are gathered in one string, so that every way out of the loop reaches the delete at the end.
std::string ReadAnimation(const WebPData& data, int width, int height, FrameOutput& out) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return "WebP: libwebp is of another version";
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) return "WebP: the animation is broken or cut short";
  WebPAnimInfo info;
  std::string error;
  // The copy below takes width x height x 4 bytes from the decoder's canvas, so a canvas of
  // another size than the image must be refused.
  if (!WebPAnimDecoderGetInfo(decoder, &info) || static_cast<int>(info.canvas_width) != width ||
      static_cast<int>(info.canvas_height) != height) {
    error = "WebP: the animation is broken";
  }
  while (error.empty() && WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) {
      error = "WebP: a frame is broken or cut short";
      break;
    }
    // The canvas belongs to the decoder, which draws the next frame over it, so each frame gets
    // its own copy.
    Image frame;
    Allocate(frame, width, height);
    memcpy(frame.rgba.data(), canvas, frame.rgba.size());
    // An error from emit ends the loop through its condition.
    error = out.emit(frame);
    if (!out.all_frames) break;
  }
  WebPAnimDecoderDelete(decoder);
  return error;
}

}  // namespace

std::string ReadWebp(const std::vector<uint8_t>& bytes, FrameOutput& out) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return "WebP: " + StatusText(status);
  const std::string size = CheckImageSize(features.width, features.height);
  if (!size.empty()) return size;
  const WebPData data = {bytes.data(), bytes.size()};
  // The metadata is filled in before either path decodes, so it is already there when the first
  // image is emitted.
  ReadChunks(data, out.meta);
  if (features.has_animation) return ReadAnimation(data, features.width, features.height, out);
  Image im;
  Allocate(im, features.width, features.height);
  // A successful call does not reset errno, so a stale ENOMEM would pass for a failure of this
  // decode.
  errno = 0;
  if (WebPDecodeRGBAInto(bytes.data(), bytes.size(), im.rgba.data(), im.rgba.size(),
                         features.width * 4) == nullptr) {
    // This call gives no status: a failed allocation inside shows as malloc's ENOMEM.
    if (errno == ENOMEM) return kOutOfMemory;
    return "WebP: the image data is broken or cut short";
  }
  return out.emit(im);
}

}  // namespace image
