// HEIC and AVIF, with libheif: the primary image, turned and cut as the file
// says (libheif applies its rotation, mirroring and crop), with its ICC
// profile or its CICP colour description.
#include <libheif/heif.h>
#include <string.h>

#include <algorithm>

#include "image/formats.hpp"

namespace image {

namespace {

std::string HeifText(const heif_error& error) {
  return std::string("HEIF: ") + (error.message != nullptr ? error.message : "error");
}

void ReadColour(const heif_image_handle* handle, ImageMeta& meta) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    std::vector<uint8_t> profile(size);
    if (size > 0 &&
        heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok) {
      meta.icc = std::move(profile);
    }
  } else if (type == heif_color_profile_type_nclx) {
    heif_color_profile_nclx* nclx = nullptr;
    const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &nclx);
    if (error.code == heif_error_Ok && nclx != nullptr) {
      meta.has_space =
          SpaceFromCicp(nclx->color_primaries, nclx->transfer_characteristics, meta.space);
    }
    // libheif hands out the profile also when it refuses its primaries.
    if (nclx != nullptr) heif_nclx_color_profile_free(nclx);
  }
}

std::string ReadPrimary(heif_context* context, FrameOutput& out, bool rotate) {
  heif_image_handle* handle = nullptr;
  heif_error error = heif_context_get_primary_image_handle(context, &handle);
  if (error.code != heif_error_Ok) return HeifText(error);
  // The stored size decides what is decoded; the shown size what is kept.
  int64_t stored_w = heif_image_handle_get_ispe_width(handle);
  int64_t stored_h = heif_image_handle_get_ispe_height(handle);
  std::string size = CheckImageSize(stored_w, stored_h);
  if (size.empty()) {
    size =
        CheckImageSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
  }
  if (!size.empty()) {
    heif_image_handle_release(handle);
    return size;
  }
  ReadColour(handle, out.meta);
  heif_decoding_options* options = heif_decoding_options_alloc();
  options->ignore_transformations = rotate ? 0 : 1;
  options->convert_hdr_to_8bit = 1;
  const bool alpha = heif_image_handle_has_alpha_channel(handle);
  const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle);
  heif_image* decoded = nullptr;
  error = heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            options);
  heif_decoding_options_free(options);
  heif_image_handle_release(handle);
  if (error.code != heif_error_Ok) return HeifText(error);
  const int width = heif_image_get_width(decoded, heif_channel_interleaved);
  const int height = heif_image_get_height(decoded, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  size = CheckImageSize(width, height);
  if (size.empty() && (pixels == nullptr || heif_image_get_bits_per_pixel_range(
                                                decoded, heif_channel_interleaved) != 8)) {
    size = "HEIF: the image came out in a form that is not read";
  }
  if (!size.empty()) {
    heif_image_release(decoded);
    return size;
  }
  Image im;
  Allocate(im, width, height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    uint8_t* to = &im.rgba[static_cast<size_t>(y) * static_cast<size_t>(width) * 4];
    if (alpha) {
      memcpy(to, row, static_cast<size_t>(width) * 4);
    } else {
      for (int x = 0; x < width; ++x, to += 4, row += 3) {
        to[0] = row[0], to[1] = row[1], to[2] = row[2], to[3] = 255;
      }
    }
  }
  heif_image_release(decoded);
  if (premultiplied) Unpremultiply(im);
  return out.emit(im);
}

}  // namespace

std::string ReadHeif(const std::vector<uint8_t>& bytes, FrameOutput& out, bool rotate) {
  heif_context* context = heif_context_alloc();
  if (context == nullptr) return "HEIF: out of memory";
  heif_error error =
      heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr);
  const std::string result =
      error.code != heif_error_Ok ? HeifText(error) : ReadPrimary(context, out, rotate);
  heif_context_free(context);
  return result;
}

}  // namespace image
