#pragma once

// What the HEIF codec and its metadata reader share: owners of libheif's objects, the
// brand test of a file's first box, and opening a file held in memory.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/heif/heif_library.h"

namespace tav::heif {

struct TContextDeleter {
  void operator()(heif_context* p) const { Heif().heif_context_free(p); }
};
struct THandleDeleter {
  void operator()(heif_image_handle* p) const { Heif().heif_image_handle_release(p); }
};
struct TImageDeleter {
  void operator()(heif_image* p) const { Heif().heif_image_release(p); }
};
struct TEncoderDeleter {
  void operator()(heif_encoder* p) const { Heif().heif_encoder_release(p); }
};
struct TNclxDeleter {
  void operator()(heif_color_profile_nclx* p) const { Heif().heif_nclx_color_profile_free(p); }
};
struct TEncodingOptionsDeleter {
  void operator()(heif_encoding_options* p) const { Heif().heif_encoding_options_free(p); }
};

using TContext = std::unique_ptr<heif_context, TContextDeleter>;
using THandle = std::unique_ptr<heif_image_handle, THandleDeleter>;
using TImage = std::unique_ptr<heif_image, TImageDeleter>;
using TEncoder = std::unique_ptr<heif_encoder, TEncoderDeleter>;
using TNclx = std::unique_ptr<heif_color_profile_nclx, TNclxDeleter>;
using TEncodingOptions = std::unique_ptr<heif_encoding_options, TEncodingOptionsDeleter>;

/// True when Data starts with an ISO-BMFF "ftyp" box whose major or one of whose
/// compatible brands is a HEIF or AVIF still-image or sequence brand. Size may be just
/// the first bytes of a file: brands past it are not looked at.
bool HasHeifBrand(const std::uint8_t* Data, std::size_t Size);

/// The bytes the "ftyp" check needs at most: its box, capped.
inline constexpr std::size_t kBrandProbeSize = 256;

/// The file's primary picture, with the context that owns the file's structure. The
/// bytes must outlive both: libheif reads them where they are.
struct TPrimaryImage {
  TContext Context;
  THandle Handle;
};

/// Parses the file's boxes and finds its primary picture, decoding no pixels. Answers
/// the libheif error when the file is refused (Handle is then empty); its message lives
/// as long as Out.Context. Raises Heif()'s error when libheif is not available.
heif_error OpenPrimaryImage(const std::uint8_t* Data, std::size_t Size, TPrimaryImage& Out);

}  // namespace tav::heif
