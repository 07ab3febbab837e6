// Writing HEIF files: the picture as 8-bit RGB, coded with HEVC (x265) or AV1 (aom).

#include <cstdint>
#include <new>
#include <vector>

#include "codecs/heif/heif_file.h"
#include "codecs/heif/heif_graphic.h"
#include "imaging/sample_rows.h"
#include "platform/format.h"

namespace tav {

namespace {

constexpr int kDefaultQuality = 80;

// Collects what heif_context_write hands out. No exception may cross libheif.
heif_error AppendBytes(heif_context*, const void* Data, std::size_t Size, void* UserData) {
  try {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(UserData);
    const auto* p = static_cast<const std::uint8_t*>(Data);
    bytes->insert(bytes->end(), p, p + Size);
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
  } catch (const std::bad_alloc&) {
    return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "out of memory"};
  }
}

// The picture's rows as red-green-blue bytes.
void FillRgbPlane(const TDibGraphic& Graphic, std::uint8_t* Plane, int Stride) {
  const int width = Graphic.GetWidth();
  const TGetPixelFunc getPixel = Graphic.GetPixelFunc();
  const TMaxLogPalette& palette = Graphic.Palette();
  const bool trueColor = Graphic.ImageFormat() == TImageFormat::ifTrueColor;
  for (int y = 0; y < Graphic.GetHeight(); ++y) {
    std::uint8_t* out = Plane + static_cast<std::ptrdiff_t>(y) * Stride;
    const std::uint8_t* row = Graphic.ScanLine(y);
    if (trueColor) {
      // Exchanging the first and third byte of each pixel turns BGR into RGB as well.
      RgbRowToBgr(row, out, width);
      continue;
    }
    for (int x = 0; x < width; ++x, out += 3) {
      const TPaletteEntry& e = palette.palPalEntry[getPixel(row, x) & 0xFF];
      out[0] = e.peRed;
      out[1] = e.peGreen;
      out[2] = e.peBlue;
    }
  }
}

// Speed settings chosen so that a 12-megapixel photo codes in a few seconds on two
// cores. x265's faster presets above "ultrafast" cost about four times as long for a
// file some 1 dB better at the same quality; aom's default speed (6) about three times.
// Both encoders give the same bytes for the same picture with their threads on.
bool SetEncoderSpeed(heif_encoder* Encoder, THeifCoding Coding) {
  if (Coding == THeifCoding::hcHevc)
    return heif::Heif().heif_encoder_set_parameter_string(Encoder, "preset", "ultrafast").code ==
           heif_error_Ok;
  return heif::Heif().heif_encoder_set_parameter_integer(Encoder, "speed", 8).code == heif_error_Ok;
}

}  // namespace

void THeifGraphic::SaveToStream(TStream& Stream) {
  if (IsEmpty()) throw EQuorrantError("Graphic is empty");
  const auto unableToSave = [this] {
    return EQuorrantError(Format("Unable to save with class %s", ClassName()));
  };
  const auto check = [&](heif_error Error) {
    if (Error.code != heif_error_Ok) throw unableToSave();
  };
  const int width = GetWidth();
  const int height = GetHeight();

  heif_image* created = nullptr;
  check(heif::Heif().heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                                       &created));
  const heif::TImage image(created);
  check(heif::Heif().heif_image_add_plane(created, heif_channel_interleaved, width, height, 8));
  int stride = 0;
  std::uint8_t* plane = heif::Heif().heif_image_get_plane(created, heif_channel_interleaved, &stride);
  if (plane == nullptr) throw unableToSave();
  FillRgbPlane(*this, plane, stride);

  // Without a profile the encoder gets sRGB code points (for the coded stream and the
  // YCbCr matrix). libheif leaves the "nclx" colour box out for RGB input by default, for
  // the sake of macOS's decoder, and every reader takes a file without a colour box as
  // sRGB: that default stays.
  const heif::TNclx srgb(heif::Heif().heif_nclx_color_profile_alloc());
  if (!srgb) throw unableToSave();
  srgb->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
  srgb->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
  srgb->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
  srgb->full_range_flag = 1;
  const std::vector<std::uint8_t>& icc = SaveMetadata.Icc;
  if (!icc.empty())
    check(heif::Heif().heif_image_set_raw_color_profile(created, "prof", icc.data(), icc.size()));
  else
    check(heif::Heif().heif_image_set_nclx_color_profile(created, srgb.get()));

  const heif::TContext context(heif::Heif().heif_context_alloc());
  if (!context) throw unableToSave();
  const THeifCoding coding = SaveCoding();
  heif_encoder* found = nullptr;
  check(heif::Heif().heif_context_get_encoder_for_format(
      context.get(), coding == THeifCoding::hcHevc ? heif_compression_HEVC : heif_compression_AV1, &found));
  const heif::TEncoder encoder(found);
  const int quality = SaveQuality >= 1 && SaveQuality <= 100 ? SaveQuality : kDefaultQuality;
  check(heif::Heif().heif_encoder_set_lossy_quality(found, quality));
  if (!SetEncoderSpeed(found, coding)) throw unableToSave();

  const heif::TEncodingOptions options(heif::Heif().heif_encoding_options_alloc());
  if (!options) throw unableToSave();
  // The matrix of the RGB -> YCbCr conversion, also when an ICC profile describes the colour.
  options->output_nclx_profile = srgb.get();
  heif_image_handle* encoded = nullptr;
  check(heif::Heif().heif_context_encode_image(context.get(), created, found, options.get(), &encoded));
  const heif::THandle handle(encoded);

  const TEmbeddedMetadata& metadata = SaveMetadata;
  if (metadata.Exif.size() > INT32_MAX || metadata.Xmp.size() > INT32_MAX) throw unableToSave();
  if (!metadata.Exif.empty())
    check(heif::Heif().heif_context_add_exif_metadata(context.get(), encoded, metadata.Exif.data(),
                                                      static_cast<int>(metadata.Exif.size())));
  if (!metadata.Xmp.empty())
    check(heif::Heif().heif_context_add_XMP_metadata(context.get(), encoded, metadata.Xmp.data(),
                                                     static_cast<int>(metadata.Xmp.size())));

  std::vector<std::uint8_t> bytes;
  heif_writer writer{};
  writer.writer_api_version = 1;
  writer.write = &AppendBytes;
  check(heif::Heif().heif_context_write(context.get(), &writer, &bytes));
  Stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

}  // namespace tav
