#pragma once

#include <QImage>
#include <string>

#include "imaging/dib_graphic.h"
#include "platform/object.h"

namespace tav {

/// Windows icon files. Reading takes, among the file's images that decode, the largest
/// with the deepest colour and draws it over BackgroundColor with its alpha; writing
/// makes an icon file with one 32-bit image of the picture's own size, every pixel
/// opaque. Not in the format registry: icon files opened in the view go through the
/// platform picture loader; this class serves assignments to icons.
class TIconGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TIconGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TIconGraphic>(); }

  /// Reads the icon file from the stream's position to its end into a true-colour
  /// picture at resolution 0; ImageToLoad is ignored. Progress 0, 95 and 100. Raises
  /// EInvalidGraphic "Invalid icon file" when no image of the file decodes, leaving the
  /// picture as it was.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;
  /// Writes the picture as an icon file with one image at the stream's position.
  /// Progress 0, 10 and 100. Raises EQuorrantError "Graphic is empty" for an empty
  /// picture.
  void SaveToStream(TStream& Stream) override;

  /// True when the icon directory at the stream's position has type 0 or 1, at least one
  /// image, and a first entry 16, 32 or 64 pixels wide and high; the position is kept.
  static bool CanRead(TStream& Stream);
  static std::string PrimaryFileExt() { return "ico"; }
};

/// The platform icon: the image an icon file shows, with its alpha, as Qt draws it.
class TIcon : public TPersistent {
 public:
  std::string ClassName() const override { return "TIcon"; }

  /// Takes a DIB image by writing it as an icon file and loading that, so the icon
  /// holds exactly what an icon file of the picture shows; other sources as TPersistent.
  void Assign(const TPersistent* Source) override;
  /// Loads the icon file at the stream's position (its best image, as TIconGraphic
  /// picks it); raises EInvalidGraphic "Invalid icon file" when nothing decodes.
  void LoadFromStream(TStream& Stream);

  bool IsEmpty() const { return FImage.isNull(); }
  /// ARGB32 premultiplied; null while empty.
  const QImage& Image() const { return FImage; }

 private:
  QImage FImage;
};

}  // namespace tav
