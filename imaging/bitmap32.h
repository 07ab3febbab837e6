#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/color.h"
#include "imaging/graphic.h"

namespace tav {

/// Rows of 32-bit pixels, top row first; each pixel is a little-endian 0xAARRGGBB value
/// whose alpha byte is ignored (the layout of a Qt RGB32 or ARGB32 image). Not owning.
struct TBitmap32View {
  const std::uint8_t* Bits = nullptr;
  int Width = 0;
  int Height = 0;
  std::ptrdiff_t Stride = 0;  ///< bytes from one row to the next

  const std::uint32_t* Row(int Y) const {
    return reinterpret_cast<const std::uint32_t*>(Bits + static_cast<std::ptrdiff_t>(Y) * Stride);
  }
};

/// An owned 32-bit picture (such as a rendered caption) that draws itself onto a DIB
/// image's canvas, optionally leaving the destination visible under TransparentColor.
class TBitmap32 : public TGraphic {
 public:
  TBitmap32() = default;
  TBitmap32(int Width, int Height);
  std::string ClassName() const override { return "TBitmap32"; }

  void Draw(TCanvas& ACanvas, const TRect& Rect) const override;
  bool GetEmpty() const override { return FWidth <= 0 || FHeight <= 0; }
  int GetWidth() const override { return FWidth; }
  int GetHeight() const override { return FHeight; }
  /// Resizing keeps the pixels that still fit; new pixels are black.
  void SetWidth(int Value) override { SetSize(Value, FHeight); }
  void SetHeight(int Value) override { SetSize(FWidth, Value); }
  void SetSize(int Width, int Height);
  /// Not a file format: both raise EInvalidGraphic.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;

  std::uint32_t* ScanLine(int Y) { return FPixels.data() + static_cast<std::size_t>(Y) * FWidth; }
  const std::uint32_t* ScanLine(int Y) const { return FPixels.data() + static_cast<std::size_t>(Y) * FWidth; }
  /// Every pixel set to Color (0x00BBGGRR).
  void Fill(TColorRef Color);
  TBitmap32View View() const;

  /// The colour (0x00BBGGRR) that Draw treats as see-through when Transparent is set.
  TColorRef TransparentColor = clWhite;

 private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<std::uint32_t> FPixels;
};

}  // namespace tav
