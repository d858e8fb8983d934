// HEIC and AVIF, with libheif: the primary image, turned and cut as the file
// says (libheif applies its rotation, mirroring and crop), with its ICC
// profile or its CICP colour description.
#include <libheif/heif.h>
#include <libheif/heif_version.h>
#if __has_include(<libheif/heif_properties.h>)
#include <libheif/heif_properties.h>
#endif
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

// Kept as stored (--no-rotate), an image still loses what its crop takes
// away: libheif's ignore_transformations drops the crop ('clap') with the
// rotation and mirroring, and encoders pad the coded image (libheif 1.23's
// x265 to 64 x 64) and crop it back. The crop, which may come after a turn
// or a mirror in the file, is mapped back onto the stored image's edges.
// libheif before 1.18 does not tell its transformations: nothing is cut.
heif_error CropAsStored(heif_context* context, heif_image_handle* handle, heif_image* image) {
#if LIBHEIF_NUMERIC_VERSION >= ((1 << 24) | (18 << 16))
  enum Edge { kLeft, kTop, kRight, kBottom };
  int edge_of[4] = {kLeft, kTop, kRight, kBottom};  // the stored edge each shown edge is
  int cut[4] = {0, 0, 0, 0};                        // pixels cut from each stored edge
  const int width = heif_image_get_width(image, heif_channel_interleaved);
  const int height = heif_image_get_height(image, heif_channel_interleaved);
  const heif_item_id id = heif_image_handle_get_item_id(handle);
  const int count = heif_item_get_transformation_properties(context, id, nullptr, 0);
  std::vector<heif_property_id> properties(static_cast<size_t>(std::max(count, 0)));
  heif_item_get_transformation_properties(context, id, properties.data(), count);
  for (const heif_property_id property : properties) {
    const heif_item_property_type type = heif_item_get_property_type(context, id, property);
    if (type == heif_item_property_type_transform_rotation) {
      const int angle = heif_item_get_property_transform_rotation_ccw(context, id, property);
      for (int turn = 0; turn < angle / 90; ++turn) {  // a quarter turn anticlockwise
        const int e[4] = {edge_of[0], edge_of[1], edge_of[2], edge_of[3]};
        edge_of[kLeft] = e[kTop], edge_of[kTop] = e[kRight];
        edge_of[kRight] = e[kBottom], edge_of[kBottom] = e[kLeft];
      }
    } else if (type == heif_item_property_type_transform_mirror) {
      if (heif_item_get_property_transform_mirror(context, id, property) ==
          heif_transform_mirror_direction_horizontal) {
        std::swap(edge_of[kLeft], edge_of[kRight]);
      } else {
        std::swap(edge_of[kTop], edge_of[kBottom]);
      }
    } else if (type == heif_item_property_type_transform_crop) {
      const bool across = edge_of[kLeft] == kTop || edge_of[kLeft] == kBottom;
      const int w = width - cut[kLeft] - cut[kRight];
      const int h = height - cut[kTop] - cut[kBottom];
      int border[4] = {0, 0, 0, 0};
      heif_item_get_property_transform_crop_borders(context, id, property, across ? h : w,
                                                    across ? w : h, &border[kLeft], &border[kTop],
                                                    &border[kRight], &border[kBottom]);
      for (int shown = 0; shown < 4; ++shown) cut[edge_of[shown]] += border[shown];
    }
  }
  if (cut[kLeft] + cut[kRight] > 0 || cut[kTop] + cut[kBottom] > 0) {
    if (cut[kLeft] + cut[kRight] >= width || cut[kTop] + cut[kBottom] >= height) {
      return heif_error{heif_error_Invalid_input, heif_suberror_Unspecified,
                        "the crop leaves nothing"};
    }
    return heif_image_crop(image, cut[kLeft], cut[kRight], cut[kTop], cut[kBottom]);
  }
#else
  (void)context, (void)handle, (void)image;
#endif
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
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
  if (error.code == heif_error_Ok && !rotate) {
    error = CropAsStored(context, handle, decoded);
    if (error.code != heif_error_Ok) heif_image_release(decoded);
  }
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
