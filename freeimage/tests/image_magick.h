#pragma once

// Decodes pictures with ImageMagick, an independent decoder the codec tests compare with.

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tav::testing_support {

struct TRgbPicture {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgb;  // top row first, 3 bytes a pixel
  const std::uint8_t* At(int X, int Y) const { return Rgb.data() + (static_cast<std::size_t>(Y) * Width + X) * 3; }
};

inline bool HaveImageMagick() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

/// The picture as 8-bit RGB, or nothing when ImageMagick is absent or fails. Options go
/// before the output (for example "-background 'rgb(1,2,3)' -flatten"), ReadOptions
/// before the input (for example "-define jpeg:dct-method=ifast"). Read from the text
/// listing: the binary writers rescale low-depth palettes differently.
inline std::optional<TRgbPicture> DecodeWithImageMagick(const std::string& File, const std::string& Options = "",
                                                        const std::string& ReadOptions = "") {
  if (!HaveImageMagick()) return std::nullopt;
  const std::string command =
      "convert " + ReadOptions + " '" + File + "' " + Options + " -depth 8 txt:- 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  TRgbPicture picture;
  char line[512];
  bool ok = std::fgets(line, sizeof line, pipe) != nullptr &&
            std::sscanf(line, "# ImageMagick pixel enumeration: %d,%d,", &picture.Width, &picture.Height) == 2;
  if (ok) picture.Rgb.assign(static_cast<std::size_t>(picture.Width) * picture.Height * 3, 0);
  while (ok && std::fgets(line, sizeof line, pipe) != nullptr) {
    int x = 0, y = 0, r = 0, g = 0, b = 0;
    if (std::sscanf(line, "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) != 5 || x < 0 || y < 0 || x >= picture.Width ||
        y >= picture.Height) {
      ok = false;
      break;
    }
    std::uint8_t* p = picture.Rgb.data() + (static_cast<std::size_t>(y) * picture.Width + x) * 3;
    p[0] = static_cast<std::uint8_t>(r);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(b);
  }
  if (::pclose(pipe) != 0 || !ok) return std::nullopt;
  return picture;
}

}  // namespace tav::testing_support
