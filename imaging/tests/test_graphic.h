#pragma once

// A tiny codec for tests of the common load, frames and the registry.
// File layout: "TST", an image count byte, then per image width, height and an RGB colour
// (one byte each); every image is one flat colour.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/dib_graphic.h"

namespace tav::testing_support {

struct TTestImage {
  std::uint8_t Width, Height, R, G, B;
};

inline std::vector<std::uint8_t> MakeTestFile(const std::vector<TTestImage>& Images) {
  std::vector<std::uint8_t> bytes{'T', 'S', 'T', static_cast<std::uint8_t>(Images.size())};
  for (const TTestImage& i : Images) bytes.insert(bytes.end(), {i.Width, i.Height, i.R, i.G, i.B});
  return bytes;
}

class TTestGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TTestGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TTestGraphic>(); }

  static inline int SingleLoads = 0;  // how often the codec was asked to decode

  static bool CanRead(TStream& Stream) {
    const std::int64_t pos = Stream.Position();
    char magic[3] = {};
    const bool ok = Stream.Read(magic, 3) == 3 && std::string(magic, 3) == "TST";
    Stream.SetPosition(pos);
    return ok;
  }
  static std::string PrimaryFileExt() { return "tst"; }

  int GetImageCount(TStream& Stream) override {
    std::uint8_t header[4];
    Stream.ReadBuffer(header, 4);
    return header[3];
  }

  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override {
    ++SingleLoads;
    std::uint8_t header[4];
    Stream.ReadBuffer(header, 4);
    if (ImageToLoad < 1 || ImageToLoad > header[3]) throw EInvalidGraphic("No such image");
    Stream.Seek(5 * (ImageToLoad - 1), TSeekOrigin::soCurrent);
    std::uint8_t image[5];
    Stream.ReadBuffer(image, 5);
    NewImage(image[0], image[1], TImageFormat::ifTrueColor, nullptr, 0, 0);
    Fill(MakeRgb(image[2], image[3], image[4]));
  }

  void SaveToStream(TStream& Stream) override {
    const TRgb c = GetRGB(0, 0);
    const auto bytes = MakeTestFile({{static_cast<std::uint8_t>(GetWidth()), static_cast<std::uint8_t>(GetHeight()),
                                      c.Red, c.Green, c.Blue}});
    Stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }

  void AppendToStream(TStream& Stream) override {
    std::uint8_t header[4];
    Stream.SetPosition(0);
    Stream.ReadBuffer(header, 4);
    ++header[3];
    Stream.SetPosition(0);
    Stream.WriteBuffer(header, 4);
    Stream.Seek(0, TSeekOrigin::soEnd);
    const TRgb c = GetRGB(0, 0);
    const std::uint8_t image[5] = {static_cast<std::uint8_t>(GetWidth()), static_cast<std::uint8_t>(GetHeight()),
                                   c.Red, c.Green, c.Blue};
    Stream.WriteBuffer(image, 5);
  }
};

/// Same files, but a codec that cannot append and has another name.
class TOtherTestGraphic : public TTestGraphic {
 public:
  static constexpr const char* kClassName = "TOtherTestGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TOtherTestGraphic>(); }
  static bool CanSave() { return false; }
  void AppendToStream(TStream& Stream) override { TDibGraphic::AppendToStream(Stream); }
};

}  // namespace tav::testing_support
