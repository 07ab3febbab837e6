#pragma once

// libheif, opened on the first HEIF or AVIF picture read or written rather than at
// start-up: it brings the video codecs with it, which would slow every process down.

#include <libheif/heif.h>

namespace tav::heif {

// Every libheif function the codec calls, bound by name.
// clang-format off
#define TAV_HEIF_FUNCTIONS(X)                          \
  X(heif_context_alloc)                                \
  X(heif_context_free)                                 \
  X(heif_context_read_from_memory_without_copy)        \
  X(heif_context_get_primary_image_handle)             \
  X(heif_context_get_encoder_for_format)               \
  X(heif_context_encode_image)                         \
  X(heif_context_add_exif_metadata)                    \
  X(heif_context_add_XMP_metadata)                     \
  X(heif_context_write)                                \
  X(heif_decode_image)                                 \
  X(heif_encoder_release)                              \
  X(heif_encoder_set_lossy_quality)                    \
  X(heif_encoder_set_parameter_integer)                \
  X(heif_encoder_set_parameter_string)                 \
  X(heif_encoding_options_alloc)                       \
  X(heif_encoding_options_free)                        \
  X(heif_image_create)                                 \
  X(heif_image_add_plane)                              \
  X(heif_image_get_bits_per_pixel_range)               \
  X(heif_image_get_width)                              \
  X(heif_image_get_height)                             \
  X(heif_image_get_plane)                              \
  X(heif_image_get_plane_readonly)                     \
  X(heif_image_release)                                \
  X(heif_image_set_nclx_color_profile)                 \
  X(heif_image_set_raw_color_profile)                  \
  X(heif_image_handle_release)                         \
  X(heif_image_handle_get_width)                       \
  X(heif_image_handle_get_height)                      \
  X(heif_image_handle_has_alpha_channel)               \
  X(heif_image_handle_get_luma_bits_per_pixel)         \
  X(heif_image_handle_get_color_profile_type)          \
  X(heif_image_handle_get_raw_color_profile_size)      \
  X(heif_image_handle_get_raw_color_profile)           \
  X(heif_image_handle_get_nclx_color_profile)          \
  X(heif_image_handle_get_number_of_metadata_blocks)   \
  X(heif_image_handle_get_list_of_metadata_block_IDs)  \
  X(heif_image_handle_get_metadata_type)               \
  X(heif_image_handle_get_metadata_content_type)       \
  X(heif_image_handle_get_metadata_size)               \
  X(heif_image_handle_get_metadata)                    \
  X(heif_nclx_color_profile_alloc)                     \
  X(heif_nclx_color_profile_free)
// clang-format on

/// The bound functions, named as in the library.
struct THeifApi {
#define TAV_HEIF_FIELD(Name) decltype(&::Name) Name = nullptr;
  TAV_HEIF_FUNCTIONS(TAV_HEIF_FIELD)
#undef TAV_HEIF_FIELD
};

/// The file name the library is loaded under.
inline constexpr const char* kHeifLibraryName = "libheif.so.1";

/// Opens LibraryName and binds every function. Raises EUnsupportedPicture "HEIF pictures
/// need libheif (<LibraryName>): <reason>" when it cannot be opened or lacks a function.
THeifApi BindHeif(const char* LibraryName);

/// The program's libheif, bound on the first call (from any thread). Raises the
/// EUnsupportedPicture of BindHeif, on this and every later call, when it is not available.
const THeifApi& Heif();
/// Whether Heif() gives the library; never raises.
bool HeifAvailable();

}  // namespace tav::heif
