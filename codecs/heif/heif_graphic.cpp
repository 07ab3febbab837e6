/*
 * Loads the primary picture of a HEIF or AVIF file into the graphic's 24-bit image, and tells from
 * a stream's first bytes whether it holds such a file. Loading takes the bytes in place or copied,
 * refuses files without a HEIF brand before libheif is touched, checks the oriented size against
 * the shared limits and only then decodes to interleaved RGB or RGBA with 8 or 16 bits per sample.
 * Each row then becomes a BGR scan line, with alpha laid over BackgroundColor and deep samples
 * widened first.
 */
#include "codecs/heif/heif_graphic.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <span>
#include <string>
#include <vector>

#include "codecs/heif/heif_file.h"
#include "imaging/sample_rows.h"
#include "platform/format.h"

namespace tav {

namespace {

// The file's bytes from the stream's position: in place for a memory stream (the
// workflow hands files over that way), else read once into Copy.
std::span<const std::uint8_t> ReadRest(TStream& Stream, std::vector<std::uint8_t>& Copy) {
  // Clamped at zero, so a position past the end reads as an empty file, which the brand test then
  // refuses.
  const std::int64_t remaining = std::max<std::int64_t>(Stream.Size() - Stream.Position(), 0);
  // A compressed file larger than the largest picture allowed cannot be a photo.
  if (remaining > kMaxPictureBytes)
    throw EOutOfResources(
        Format("The picture file is too large: it has more than %d MiB", kMaxPictureBytes >> 20));
  // A memory stream's own buffer is used without copying; the span stays valid only while that
  // buffer is unchanged.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&Stream)) {
    const std::span<const std::uint8_t> file(memory->Memory() + memory->Position(),
                                             static_cast<std::size_t>(remaining));
    // Moves to the end as reading the bytes would, so the stream looks consumed either way.
    memory->Seek(0, TSeekOrigin::soEnd);
    return file;
  }
  Copy.resize(static_cast<std::size_t>(remaining));
  // Shrinks to what Read delivered, so a short read gives a shorter file rather than trailing
  // zeros.
  Copy.resize(static_cast<std::size_t>(Stream.Read(Copy.data(), remaining)));
  return Copy;
}

// Deep samples widened to 16 bits (Bits significant bits each), so that the shared
// reduction takes their high byte whatever their depth.
void WidenSamples(const std::uint16_t* In, std::uint16_t* Out, std::size_t Count, int Bits) {
  // The caller guarantees Bits in 9..16, so shift is 0..7; for 10 bits, 1023 << 6 gives 65472,
  // whose high byte is 255.
  const int shift = 16 - Bits;
  for (std::size_t i = 0; i < Count; ++i) Out[i] = static_cast<std::uint16_t>(In[i] << shift);
}

}  // namespace

void THeifGraphic::SingleLoadFromStream(TStream& Stream, int) {
  const auto unableToLoad = [this] {
    return EInvalidGraphic(Format("Unable to load with class %s", ClassName()));
  };
  int percent = ReportProgress(this, 0, 0, -1, 100, OnReadWriteProgress);
  // Declared before primary so it is destroyed after it: libheif keeps reading the bytes in place.
  std::vector<std::uint8_t> copy;
  const std::span<const std::uint8_t> file = ReadRest(Stream, copy);
  // Checked before libheif is opened, so a non-HEIF file fails with EInvalidGraphic, not the
  // missing-library error.
  if (!heif::HasHeifBrand(file.data(), file.size())) throw unableToLoad();

  heif::TPrimaryImage primary;
  const heif_error opened = heif::OpenPrimaryImage(file.data(), file.size(), primary);
  if (opened.code != heif_error_Ok) {
    // libheif refuses pictures past its own size limit while reading the boxes.
    if (opened.subcode == heif_suberror_Security_limit_exceeded) {
      std::string reason = opened.message != nullptr ? opened.message : "";
      while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) reason.pop_back();
      throw EOutOfResources(Format("The picture is too large: %s", reason));
    }
    throw unableToLoad();
  }
  heif_image_handle* handle = primary.Handle.get();
  // The handle's size is the one after rotation and crop, the size the picture will have.
  CheckPictureLimits(heif::Heif().heif_image_handle_get_width(handle),
                     heif::Heif().heif_image_handle_get_height(handle), 24);

  const bool alpha = heif::Heif().heif_image_handle_has_alpha_channel(handle) != 0;
  // Deep pictures decode to 16-bit samples in native byte order so rows can be read as uint16_t
  // values.
  const bool deep = heif::Heif().heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
  constexpr bool kLittleEndian = std::endian::native == std::endian::little;
  heif_chroma chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
  if (deep)
    chroma = alpha
                 ? (kLittleEndian ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBBAA_BE)
                 : (kLittleEndian ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RRGGBB_BE);
  percent = ReportProgress(this, 10, 0, percent, 100, OnReadWriteProgress);
  heif_image* decoded = nullptr;
  if (heif::Heif().heif_decode_image(handle, &decoded, heif_colorspace_RGB, chroma, nullptr).code !=
      heif_error_Ok)
    throw unableToLoad();
  const heif::TImage image(decoded);
  percent = ReportProgress(this, 80, 0, percent, 100, OnReadWriteProgress);

  const int width = heif::Heif().heif_image_get_width(decoded, heif_channel_interleaved);
  const int height = heif::Heif().heif_image_get_height(decoded, heif_channel_interleaved);
  const int bits = heif::Heif().heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* plane =
      heif::Heif().heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  // A deep picture must report 9 to 16 bits, the range WidenSamples' shift needs.
  if (plane == nullptr || width <= 0 || height <= 0 || (deep && (bits <= 8 || bits > 16)))
    throw unableToLoad();
  // Checked again on the decoded size, which the rows below are sized by.
  CheckPictureLimits(width, height, 24);

  NewImage(width, height, TImageFormat::ifTrueColor, nullptr, 0, 0);
  const int channels = alpha ? 4 : 3;
  std::vector<std::uint16_t> wide(deep ? static_cast<std::size_t>(width) * channels : 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * stride;
    if (deep) {
      WidenSamples(reinterpret_cast<const std::uint16_t*>(row), wide.data(), wide.size(), bits);
      Rgb16RowToBgr(wide.data(), channels, ScanLine(y), width, BackgroundColor);
    } else if (alpha) {
      RgbaRowToBgr(row, ScanLine(y), width, BackgroundColor);
    } else {
      RgbRowToBgr(row, ScanLine(y), width);
    }
  }
  ReportProgress(this, 100, 0, percent, 100, OnReadWriteProgress);
}

bool THeifGraphic::CanRead(TStream& Stream) {
  std::array<std::uint8_t, heif::kBrandProbeSize> head{};
  // PeekBuffer may deliver fewer than 256 bytes; HasHeifBrand looks only at those it got.
  const std::int64_t got = PeekBuffer(Stream, head.data(), static_cast<std::int64_t>(head.size()));
  return got > 0 && heif::HasHeifBrand(head.data(), static_cast<std::size_t>(got));
}

}  // namespace tav
