#pragma once

#include <cstdint>
#include <optional>

#include "imaging/bitmap32.h"
#include "imaging/color.h"
#include "imaging/dib_types.h"
#include "imaging/graphic.h"

namespace tav {

class TDibGraphic;

enum class TPenStyle { psSolid, psClear };
enum class TBrushStyle { bsSolid, bsClear };

/// How stretched copies pick source pixels.
enum class TStretchMode : int {
  smColorOnColor = 3,  ///< nearest source pixel
  smHalftone = 4,      ///< average of the source area a destination pixel covers
};

struct TPen {
  TColorRef Color = clBlack;
  TPenStyle Style = TPenStyle::psSolid;
};

struct TBrush {
  TColorRef Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

/// The drawing surface over a DIB image's pixels. Everything drawn is clipped to the
/// picture; colours written into a palette picture become the index of the nearest
/// palette entry (through the picture's converter).
class TCanvas {
 public:
  explicit TCanvas(TDibGraphic& Target) : FTarget(Target) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TDibGraphic& Target() const { return FTarget; }

  TPen Pen;
  TBrush Brush;
  TStretchMode StretchMode = TStretchMode::smColorOnColor;

  /// Fills (X1, Y1)-(X2, Y2), right and bottom edges excluded, with the brush and outlines
  /// it with the pen (one pixel wide). With a clear pen the filled area loses its last
  /// column and row, as on the original platform.
  void Rectangle(int X1, int Y1, int X2, int Y2);
  /// Fills Rect (right and bottom edges excluded) with the brush colour.
  void FillRect(const TRect& Rect);

  /// The pixel's colour (0x00BBGGRR), or kInvalidColor outside the picture.
  TColorRef Pixel(int X, int Y) const;
  void SetPixel(int X, int Y, TColorRef Color);

  /// Lets Graphic draw itself at (X, Y) in its own size.
  void Draw(int X, int Y, const TGraphic& Graphic);
  /// Lets Graphic draw itself stretched into Rect.
  void StretchDraw(const TRect& Rect, const TGraphic& Graphic);

  /// Copies the source rectangle of a DIB (Bits laid out as Info says: BI_RGB, 1, 4, 8 or
  /// 24 bits, rows bottom-up; the rectangle counted from the top-left pixel) stretched into
  /// the destination rectangle, using StretchMode. Source colours come from Info's colour
  /// table. Between pictures with the same colour table a 1:1 copy keeps the indices as
  /// they are. Answers the number of source rows copied, 0 when nothing was.
  int StretchDIBits(int DstX, int DstY, int DstW, int DstH, int SrcX, int SrcY, int SrcW, int SrcH,
                    const std::uint8_t* Bits, const TBitmapInfo& Info);

  /// Like StretchDIBits with nearest-pixel stretching, but source pixels whose colour is
  /// TransparentColor (0x00BBGGRR) leave the destination unchanged.
  void TransparentStretchDIBits(int DstX, int DstY, int DstW, int DstH, int SrcX, int SrcY, int SrcW,
                                int SrcH, const std::uint8_t* Bits, const TBitmapInfo& Info,
                                TColorRef TransparentColor);

  /// Draws 32-bit rows stretched (nearest pixel) into Dest; with a TransparentColor,
  /// source pixels of exactly that colour leave the destination unchanged.
  void StretchBits32(const TRect& Dest, const TBitmap32View& Source,
                     std::optional<TColorRef> TransparentColor);

 private:
  TDibGraphic& FTarget;
};

}  // namespace tav
