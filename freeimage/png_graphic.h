#pragma once

#include <cstdint>
#include <string>

#include "imaging/dib_graphic.h"

namespace tav {

/// Deflate effort when saving a PNG: levels 1, 6 and 9.
enum class TPngCompressionLevel : std::uint8_t { pcLow, pcMedium, pcHigh };

/// PNG files, decoded and encoded by the imaging library. Transparency in a file is
/// flattened onto BackgroundColor (or the file's own background) on loading.
class TPngGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TPngGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TPngGraphic>(); }

  /// A TPngGraphic source passes on its four save options, then the picture is copied.
  void Assign(const TPersistent* Source) override;

  /// Raises EInvalidGraphic "Unable to load with class TPngGraphic" when neither the
  /// library nor the fallback decoder produces a picture.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;
  /// Writes the picture in its own format with the save options; no progress. With
  /// SaveTransparent, a true-colour picture gets an alpha channel that is 0 exactly where
  /// a pixel equals TransparentSaveColor, a palette picture a transparent entry for each
  /// palette colour equal to it. Raises EQuorrantError "Internal error: unknown PNG
  /// compression level" for a level outside the three, "Unable to save with class
  /// TPngGraphic" when the library refuses.
  void SaveToStream(TStream& Stream) override;

  /// The eight-byte PNG signature. Keeps the position.
  static bool CanRead(TStream& Stream);
  static std::string PrimaryFileExt() { return "png"; }

  /// The library's save flags: deflate level and Adam7 interlacing.
  int SaveFlags() const;

  // Save options.
  TPngCompressionLevel CompressionLevel = TPngCompressionLevel::pcMedium;
  bool SaveProgressive = true;  ///< Adam7 interlacing
  TRgb TransparentSaveColor{};
  bool SaveTransparent = false;
};

}  // namespace tav
