#pragma once

#include "imaging/image_transform.h"

namespace tav {

/// Mirrors the picture left to right.
class TFlipHorizontalTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TFlipHorizontalTransform"; }
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;
};

/// Mirrors the picture top to bottom.
class TFlipVerticalTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TFlipVerticalTransform"; }
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;
};

/// Rotates clockwise by Angle degrees: exactly for right angles (within 0.005 of a whole
/// number of degrees), otherwise by nearest-neighbour sampling onto a picture large enough
/// for the rotated corners, with BackgroundColor where no source pixel lands.
class TRotateTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TRotateTransform"; }
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  double Angle = 90.0;
  TRgb BackgroundColor = MakeRgb(255, 255, 255);
};

enum class TCropMode {
  cmRemoveBorders,  ///< Left, Top, Right, Bottom are border widths to remove
  cmExtractRect,    ///< Left, Top, Right, Bottom are the rectangle (right and bottom excluded)
};

/// Cuts a rectangle out of the picture.
class TCropTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TCropTransform"; }
  /// Raises EQuorrantError "Invalid crop parameters" for an empty or inverted rectangle,
  /// and names the value when Left or Top lies outside the picture.
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  int Top = 0;
  int Left = 0;
  int Bottom = 0;
  int Right = 0;
  TCropMode CropMode = TCropMode::cmRemoveBorders;
};

/// Turns a picture stored as an Exif or TIFF Orientation value (1 to 8) says into its
/// upright view: a right-angle rotation and/or a mirror. 1 and values outside 2..8 leave
/// it as it is. The picture is replaced as the transforms replace it (attributes reset).
void ApplyOrientation(TDibGraphic& Graphic, int Orientation);

}  // namespace tav
