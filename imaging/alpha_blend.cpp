/*
 * Lays a premultiplied 32-bit picture over a DIB image, clipped to the image. Each row is handed
 * to a true-colour or palette routine as a span of source pixels. Fully transparent pixels are
 * skipped. Opaque pixels are written as they are, unless they match the key. Partly covered pixels
 * are mixed with the pixel already there.
 */
#include "imaging/alpha_blend.h"

#include <algorithm>
#include <cstdint>

#include "imaging/pixel_access.h"
#include "imaging/rgb_to_palette_converter.h"

namespace tav {

namespace {

// Source over destination for one 8-bit component: s + d * (255 - a) / 255, rounded.
inline std::uint8_t Over(std::uint32_t Source, std::uint32_t Dest, std::uint32_t InverseAlpha) {
  // Adding 128 and then t >> 8 before the final shift divides by 255 with rounding and no
  // division: Dest 255 with inverse 255 gives t = 65153, and (65153 + 254) >> 8 = 255.
  const std::uint32_t t = Dest * InverseAlpha + 128;
  // The min keeps a source component larger than its alpha from wrapping past 255.
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, Source + ((t + (t >> 8)) >> 8)));
}

// A run of Count source pixels that starts at column DestX of one destination row.
struct TSpan {
  const std::uint32_t* Source;
  int DestX;
  int Count;
};

void BlendTrueColorRow(std::uint8_t* Row, const TSpan& Span, std::uint32_t Key, bool UseKey) {
  std::uint8_t* d = Row + static_cast<std::ptrdiff_t>(Span.DestX) * 3;
  for (int i = 0; i < Span.Count; ++i, d += 3) {
    const std::uint32_t p = Span.Source[i];
    const std::uint32_t a = p >> 24;
    // A premultiplied pixel with zero alpha adds nothing to the destination.
    if (a == 0) continue;
    if (a == 255) {
      // The key only applies to fully opaque pixels; partly covered pixels always blend.
      if (UseKey && (p & 0xFFFFFF) == Key) continue;
      // Rows hold blue, green, red bytes, the low bytes of 0xAARRGGBB.
      d[0] = static_cast<std::uint8_t>(p);
      d[1] = static_cast<std::uint8_t>(p >> 8);
      d[2] = static_cast<std::uint8_t>(p >> 16);
      continue;
    }
    const std::uint32_t inverse = 255 - a;
    d[0] = Over(p & 0xFF, d[0], inverse);
    d[1] = Over((p >> 8) & 0xFF, d[1], inverse);
    d[2] = Over((p >> 16) & 0xFF, d[2], inverse);
  }
}

void BlendPaletteRow(TDibGraphic& Target, std::uint8_t* Row, const TSpan& Span, std::uint32_t Key, bool UseKey) {
  const TGetPixelFunc getPixel = Target.GetPixelFunc();
  const TSetPixelProc setPixel = Target.SetPixelProc();
  const TPaletteEntry* palette = Target.Palette().palPalEntry;
  TRgbToPaletteConverter& converter = *Target.RgbToPaletteConverter();
  for (int i = 0; i < Span.Count; ++i) {
    const std::uint32_t p = Span.Source[i];
    const std::uint32_t a = p >> 24;
    if (a == 0 || (a == 255 && UseKey && (p & 0xFFFFFF) == Key)) continue;
    const int x = Span.DestX + i;
    TRgb colour = TRgb::FromValue(p & 0xFFFFFF);
    if (a != 255) {
      // The pixel's current index is read back to its palette colour, blended, then mapped to the
      // nearest entry again.
      const TPaletteEntry& d = palette[getPixel(Row, x) & 0xFF];
      const std::uint32_t inverse = 255 - a;
      colour = MakeRgb(Over((p >> 16) & 0xFF, d.peRed, inverse), Over((p >> 8) & 0xFF, d.peGreen, inverse),
                       Over(p & 0xFF, d.peBlue, inverse));
    }
    setPixel(Row, x, converter.GetIndex(colour));
  }
}

}  // namespace

void BlendPremultipliedBits32(TDibGraphic& Target, int X, int Y, const TBitmap32View& Source,
                              std::optional<TRgb> KeyColor) {
  if (Target.IsEmpty() || Source.Bits == nullptr) return;
  // For example, X = -3 with a source 10 wide on a target 5 wide clips to columns 0..4, and each
  // span starts at source column 3.
  const int left = std::max(0, X);
  const int right = std::min(Target.GetWidth(), X + Source.Width);
  const int top = std::max(0, Y);
  const int bottom = std::min(Target.GetHeight(), Y + Source.Height);
  if (left >= right || top >= bottom) return;

  const bool useKey = KeyColor.has_value();
  const std::uint32_t key = useKey ? KeyColor->Value() & 0xFFFFFF : 0;
  // Every format other than true colour is blended through the palette path.
  const bool trueColor = Target.ImageFormat() == TImageFormat::ifTrueColor;
  for (int y = top; y < bottom; ++y) {
    const TSpan span{Source.Row(y - Y) + (left - X), left, right - left};
    if (trueColor)
      BlendTrueColorRow(Target.ScanLine(y), span, key, useKey);
    else
      BlendPaletteRow(Target, Target.ScanLine(y), span, key, useKey);
  }
}

}  // namespace tav
