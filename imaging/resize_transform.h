#pragma once

#include <string>

#include "imaging/dib_graphic.h"
#include "imaging/image_format.h"
#include "imaging/image_transform.h"

namespace tav {

/// The kernels the resampler of TResizeTransform can use.
enum class TInterpolationFilter { ifTriangle, ifHermite, ifBell, ifBSpline, ifLanczos3, ifMitchell };

/// The filter's kernel at X, the distance in source pixels, computed in single precision.
/// Raises EQuorrantError for a value outside the enumeration.
float FilterKernel(TInterpolationFilter Filter, float X);
/// The radius beyond which the filter's kernel is 0.
float FilterSupport(TInterpolationFilter Filter);

/// Resizes a picture to Width x Height: by the canvas's stretching (area average for true
/// colour above 1024 pixels, nearest pixel otherwise) or, with Interpolated, by a two-pass
/// resampler with Filter's kernel. The result has Source's resolution and, unless
/// OverrideDestFormat, its format and palette.
class TResizeTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TResizeTransform"; }

  /// A negative Width or Height raises EQuorrantError before either picture is touched.
  /// 0 reaches NewImage, which raises EOutOfResources. The interpolated resize raises
  /// EQuorrantError "Source graphic too small" for a picture without pixels and
  /// "Destination graphic too small" for a width or height below 2, both after Dest was
  /// replaced by the new picture.
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  int Width = 300;
  int Height = 200;
  bool Interpolated = false;
  bool OverrideDestFormat = false;
  TImageFormat DestFormat = TImageFormat::ifTrueColor;
  TInterpolationFilter Filter = TInterpolationFilter::ifTriangle;
};

/// Reduces a black-and-white picture to 256 greys of Width x Height (0: the source's),
/// each grey the share of white pixels in the block of source pixels it stands for.
class TAntiAliasTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TAntiAliasTransform"; }

  /// Acts on black-and-white pictures only; any other picture is left as it is.
  void Apply(TDibGraphic& DibGraphic) override;
  /// A Source that is not black and white is copied into Dest. A negative Width or Height
  /// raises EQuorrantError before either picture is touched.
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  int Width = 0;
  int Height = 0;
};

}  // namespace tav
