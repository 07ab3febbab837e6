#pragma once

// Helpers of the HEIF codec tests: fixtures, the reference decoder, picture comparison.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "freeimage/tests/image_magick.h"
#include "imaging/dib_graphic.h"
#include "platform/stream.h"

namespace tav::testing_support {

inline std::string HeifData(const std::string& Name) { return std::string(TAVLUME_TEST_DATA) + "/" + Name; }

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

/// Peak signal-to-noise ratio of the two pictures' RGB samples in dB; 0 when the sizes
/// differ, 99 when they are equal.
inline double Psnr(const TDibGraphic& Actual, const TRgbPicture& Expected) {
  if (Actual.GetWidth() != Expected.Width || Actual.GetHeight() != Expected.Height) return 0;
  double sum = 0;
  for (int y = 0; y < Expected.Height; ++y)
    for (int x = 0; x < Expected.Width; ++x) {
      const TRgb c = Actual.GetRGB(x, y);
      const std::uint8_t* e = Expected.At(x, y);
      for (const auto [a, b] : {std::pair{c.Red, e[0]}, std::pair{c.Green, e[1]}, std::pair{c.Blue, e[2]}})
        sum += (a - b) * (a - b);
    }
  const double mse = sum / (3.0 * Expected.Width * Expected.Height);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace tav::testing_support
