#pragma once

// Decodes JPEG files with libjpeg-turbo's djpeg at its defaults (accurate integer
// transform, smooth chroma upsampling): the reference the JPEG codec must equal.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "freeimage/tests/image_magick.h"

namespace tav::testing_support {

inline bool HaveDjpeg() { return std::system("command -v djpeg >/dev/null 2>&1") == 0; }

/// The picture as 8-bit RGB (grey files repeated into the three components), or nothing
/// when djpeg is absent or refuses the file.
inline std::optional<TRgbPicture> DecodeWithDjpeg(const std::string& File) {
  if (!HaveDjpeg()) return std::nullopt;
  FILE* pipe = ::popen(("djpeg -pnm '" + File + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  TRgbPicture picture;
  char magic[3] = {};
  int maxValue = 0;
  // djpeg writes "P5" or "P6", one space or newline between the fields, then the samples.
  bool ok = std::fscanf(pipe, "%2s %d %d %d", magic, &picture.Width, &picture.Height, &maxValue) == 4 &&
            maxValue == 255 && (std::string(magic) == "P5" || std::string(magic) == "P6") && std::fgetc(pipe) != EOF;
  if (ok) {
    const int channels = magic[1] == '6' ? 3 : 1;
    const std::size_t pixels = static_cast<std::size_t>(picture.Width) * picture.Height;
    std::string samples(pixels * channels, '\0');
    ok = std::fread(samples.data(), 1, samples.size(), pipe) == samples.size();
    picture.Rgb.resize(pixels * 3);
    for (std::size_t i = 0; ok && i < pixels; ++i)
      for (int k = 0; k < 3; ++k)
        picture.Rgb[i * 3 + k] = static_cast<std::uint8_t>(samples[i * channels + (channels == 3 ? k : 0)]);
  }
  if (::pclose(pipe) != 0 || !ok) return std::nullopt;
  return picture;
}

}  // namespace tav::testing_support
