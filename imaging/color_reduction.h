#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/common.h"
#include "imaging/dib_graphic.h"
#include "imaging/image_transform.h"

namespace tav {

// TDibGraphic::CreateOptimizedPalette/DestroyOptimizedPalette stay as they are: this
// platform has no palette displays, so the background optimizer that would call
// BuildOptimizedPalette for a true-colour image never starts, and a true-colour image's
// Palette record stays zero.

/// Fills Palette with ColorCount (at most 256) colours chosen for Graphic's pixels:
/// palVersion 0x0300, palNumEntries = ColorCount, entries beyond the colours found black.
/// Colours are counted on a 15-bit histogram (five bits per component); keys that occur
/// more often than a threshold set by the number of distinct keys (2 to 20) are the
/// candidates. When there are more candidates than ColorCount, a greedy choice keeps
/// well-spread ones, starting with the one nearest white, and reports its progress
/// (sender null) through the shared progress rule, updating LastPercent. When there are
/// fewer, the free entries take the rarer colours, most frequent first, so a picture
/// with few colours keeps them all. Each entry is the rounded mean colour of the pixels
/// of its key, so a key whose pixels share one colour gives exactly that colour. An
/// empty picture gives an all-black palette.
void BuildOptimizedPalette(const TDibGraphic& Graphic, TMaxLogPalette& Palette, std::uint16_t ColorCount,
                           std::int8_t& LastPercent, const TQuorrantProgressEvent& OnProgress);

/// Converts a picture to another image format: palette targets take an optimized palette
/// (ifColor16/ifColor256 with Quantize), the caller's Palette, or the format's fixed one;
/// pixels are mapped to the nearest entry, with Floyd-Steinberg error diffusion when
/// Dither is set. Progress runs 0..100 %; with quantizing and dithering the palette takes
/// the first half.
class TImageFormatTransform : public TImageTransform {
 public:
  std::string ClassName() const override { return "TImageFormatTransform"; }

  /// Does nothing when the picture already has ImageFormat (frames stay); otherwise
  /// replaces it by the converted picture and empties its frames.
  void Apply(TDibGraphic& DibGraphic) override;
  /// Dest becomes Source in ImageFormat, with Source's size and resolution. Errors of
  /// Dest.NewImage (an empty Source, for one) pass through and leave Dest empty.
  void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

  TImageFormat ImageFormat = TImageFormat::ifTrueColor;
  /// The palette of ifColor16/ifColor256 targets. Quantizing overwrites it and it stays
  /// here afterwards, so a later conversion without Quantize reuses it; when it has no
  /// entries and Quantize is off, the format's fixed colour palette is copied into it.
  TMaxLogPalette Palette{};
  /// Compute an optimized palette from the source for ifColor16/ifColor256 targets.
  bool Quantize = true;
  /// Diffuse the quantization error to neighbouring pixels.
  bool Dither = true;

 private:
  void Diffuse(const TDibGraphic& Source, TDibGraphic& Dest);
};

/// A new object of GraphicClass (the caller owns it) holding Graphic's picture in
/// ImageFormat: assigned (frames and attributes too) when Graphic already has that
/// format, else converted with quantizing and dithering.
std::unique_ptr<TDibGraphic> ConvertGraphicFormat(const TDibGraphic& Graphic, TImageFormat ImageFormat,
                                                  const TDibGraphicClass& GraphicClass);

}  // namespace tav
