#pragma once

// Helpers of the HEIF codec tests: fixtures, the reference decoder, files coded by libheif.

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/heif/heif_graphic.h"
#include "freeimage/tests/image_magick.h"
#include "freeimage/tests/picture_compare.h"
#include "imaging/dib_graphic.h"
#include "platform/stream.h"

namespace tav::testing_support {

inline std::string HeifData(const std::string& Name) {
  return std::string(TAVLUME_TEST_DATA) + "/" + Name;
}

inline std::vector<std::uint8_t> FileBytes(const std::string& Path) {
  TMemoryStream s;
  s.LoadFromFile(Path);
  return s.Bytes();
}

inline void WriteBytes(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
  TMemoryStream s(Bytes);
  s.SaveToFile(Path);
}

/// The standard output of a shell command, or nothing when it fails.
inline std::optional<std::string> CommandOutput(const std::string& Command) {
  FILE* pipe = ::popen(Command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

/// The file as the reference decoder shows it: heif-convert to PNG (orientation boxes
/// applied), flattened over white, as 8-bit RGB. PngPath is where the PNG goes.
inline std::optional<TRgbPicture> DecodeWithHeifConvert(const std::string& File, const std::string& PngPath) {
  if (std::system(("heif-convert '" + File + "' '" + PngPath + "' >/dev/null 2>&1").c_str()) != 0)
    return std::nullopt;
  return DecodeWithImageMagick(PngPath, "-background white -alpha remove -alpha off");
}

/// Codes Source as an HEVC file with libheif itself, with Exif inside (when not empty),
/// the encoding options Adjust sets and the colour code points Nclx (written as a colour
/// box when Adjust asks for it): the way to files heif-enc cannot make.
inline std::vector<std::uint8_t> EncodeWithLibheif(const TDibGraphic& Source,
                                                   const std::vector<std::uint8_t>& Exif,
                                                   const std::function<void(heif_encoding_options&)>& Adjust,
                                                   const heif_color_profile_nclx* Nclx = nullptr) {
  const int w = Source.GetWidth(), h = Source.GetHeight();
  heif_image* image = nullptr;
  heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  const std::unique_ptr<heif_image, void (*)(const heif_image*)> imageOwner(image, heif_image_release);
  heif_image_add_plane(image, heif_channel_interleaved, w, h, 8);
  if (Nclx != nullptr) heif_image_set_nclx_color_profile(image, Nclx);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TRgb c = Source.GetRGB(x, y);
      std::uint8_t* p = plane + y * stride + x * 3;
      p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
    }
  const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                       heif_context_free);
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder);
  const std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoderOwner(encoder, heif_encoder_release);
  heif_encoder_set_lossy_quality(encoder, 90);
  const std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> options(
      heif_encoding_options_alloc(), heif_encoding_options_free);
  Adjust(*options);
  heif_image_handle* handle = nullptr;
  EXPECT_EQ(heif_context_encode_image(context.get(), image, encoder, options.get(), &handle).code,
            heif_error_Ok);
  const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handleOwner(
      handle, heif_image_handle_release);
  if (!Exif.empty())
    heif_context_add_exif_metadata(context.get(), handle, Exif.data(), static_cast<int>(Exif.size()));
  std::vector<std::uint8_t> bytes;
  heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* out) {
                       auto* v = static_cast<std::vector<std::uint8_t>*>(out);
                       v->insert(v->end(), static_cast<const std::uint8_t*>(data),
                                 static_cast<const std::uint8_t*>(data) + size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                     }};
  EXPECT_EQ(heif_context_write(context.get(), &writer, &bytes).code, heif_error_Ok);
  return bytes;
}

/// The picture the file's bytes decode to through codec class T.
template <class T>
std::unique_ptr<T> LoadBytes(const std::vector<std::uint8_t>& Bytes,
                             TRgb Background = MakeRgb(255, 255, 255)) {
  auto graphic = std::make_unique<T>();
  graphic->BackgroundColor = Background;
  TMemoryStream stream(Bytes);
  graphic->LoadFromStream(stream);
  return graphic;
}

}  // namespace tav::testing_support
