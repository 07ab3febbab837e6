#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/canvas.h"
#include "imaging/color.h"
#include "imaging/common.h"
#include "imaging/dib_types.h"
#include "imaging/graphic.h"
#include "imaging/image_format.h"
#include "imaging/pixel_access.h"
#include "imaging/pixel_memory.h"
#include "imaging/rgb_to_palette_converter.h"

namespace tav {

class TDibGraphic;

/// A class reference for DIB image classes: what the format registry and messages need
/// of a codec class without an object (name, virtual constructor, class operations).
struct TDibGraphicClass {
  std::string_view Name;                           ///< "TTiffGraphic"
  std::unique_ptr<TDibGraphic> (*Create)();        ///< the virtual constructor
  bool (*CanRead)(TStream& Stream);                ///< content test; keeps the position
  bool (*CanSave)();
  std::string (*PrimaryFileExt)();

  /// Opens the file for reading and answers CanRead on it.
  bool CanReadFile(const std::string& FileName) const;
};

/// The class reference of T. T names itself in kClassName and may hide the class
/// operations CanRead, CanSave and PrimaryFileExt of its base.
template <class T>
const TDibGraphicClass& DibGraphicClassOf() {
  static const TDibGraphicClass cls{
      T::kClassName, []() -> std::unique_ptr<TDibGraphic> { return std::make_unique<T>(); },
      &T::CanRead, &T::CanSave, &T::PrimaryFileExt};
  return cls;
}

/// Which pixel gives the transparent colour when a picture is drawn transparently.
enum class TTransparentPixel : std::uint8_t {
  tpTopLeft,
  tpTopRight,
  tpBottomLeft,
  tpBottomRight,
  tpUseTransparentColor,
};

/// Supplies picture ImageNo (from 1) of a multi-image save; sets FreeGraphic when the
/// library is to free the picture after copying it.
using TGetGraphicMethod = std::function<TGraphic*(int ImageNo, bool& FreeGraphic)>;

/// The in-memory picture: a DIB in one of six formats (rows bottom-up, each padded to a
/// multiple of four bytes, true colour as blue-green-red), its palette, its resolution,
/// the frames of a multi-image file and the attributes codecs consult. Every codec
/// derives from it and overrides the codec operations.
class TDibGraphic : public TGraphic {
 public:
  static constexpr const char* kClassName = "TDibGraphic";

  TDibGraphic();
  ~TDibGraphic() override;
  TDibGraphic(const TDibGraphic&) = delete;
  TDibGraphic& operator=(const TDibGraphic&) = delete;

  /// The class reference of the object's own class.
  virtual const TDibGraphicClass& ClassType() const { return DibGraphicClassOf<TDibGraphic>(); }
  std::string ClassName() const final { return std::string(ClassType().Name); }

  // --- making and releasing the picture -----------------------------------------------

  /// Replaces the picture by a new one of the given size and format, pixels undefined
  /// (zero). pPalette null takes the format's fixed palette; it may point to this image's
  /// own palette. A resolution of 0 means 96 dpi. Sizes of 0 or less, or pictures over
  /// kMaxPictureBytes, raise EOutOfResources and leave the image empty.
  virtual void NewImage(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* pPalette,
                        std::uint16_t InXDotsPerInch, std::uint16_t InYDotsPerInch);
  /// Releases the picture; format, palette record, row size, frames and attributes stay.
  void Clear();
  /// Makes the picture Count rows taller at its top (AtTop) or bottom, keeping every
  /// pixel where it shows; the new rows are zero (black, or palette index 0). Moves rather
  /// than copies the pixel memory where it can. Raises EOutOfResources past the picture
  /// limit or when memory runs out, leaving the picture as it was; nothing happens to an
  /// empty picture or for a Count of 0 or less.
  void AddRows(int Count, bool AtTop);
  bool IsEmpty() const { return FBits == nullptr; }
  bool GetEmpty() const override { return IsEmpty(); }
  int GetWidth() const override { return FBitmapInfo.BmpHeader.biWidth; }
  int GetHeight() const override { return FBitmapInfo.BmpHeader.biHeight; }
  /// Both raise EQuorrantError: dimensions change only through NewImage.
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  /// Sets every pixel to Color (palette pictures: the nearest entry); nothing when empty.
  void Fill(TRgb Color);

  // --- pixels ---------------------------------------------------------------------------
  // Coordinates count from the top-left pixel and are not range-checked.

  // The header's height, not the virtual GetHeight: this sits in pixel loops.
  std::uint8_t* ScanLine(int Y) {
    return FBits + static_cast<std::ptrdiff_t>(FBitmapInfo.BmpHeader.biHeight - 1 - Y) * FScanLineSize;
  }
  const std::uint8_t* ScanLine(int Y) const {
    return FBits + static_cast<std::ptrdiff_t>(FBitmapInfo.BmpHeader.biHeight - 1 - Y) * FScanLineSize;
  }
  TRgb GetRGB(int X, int Y) const;
  void SetRGB(int X, int Y, TRgb RGB);
  /// Raise EQuorrantError "The image does not have a palette" on true colour.
  std::uint8_t GetPaletteIndex(int X, int Y) const;
  void SetPaletteIndex(int X, int Y, std::uint8_t Index);

  std::uint8_t* Bits() { return FBits; }
  const std::uint8_t* Bits() const { return FBits; }
  int ScanLineSize() const { return FScanLineSize; }
  TImageFormat ImageFormat() const { return FImageFormat; }
  TGetPixelFunc GetPixelFunc() const { return FGetPixelFunc; }
  TSetPixelProc SetPixelProc() const { return FSetPixelProc; }
  /// Present for a non-empty palette picture, else null.
  TRgbToPaletteConverter* RgbToPaletteConverter() { return FRgbToPaletteConverter.get(); }

  // --- palette, header, resolution ------------------------------------------------------

  const TMaxLogPalette& Palette() const { return FPalette; }
  /// The palette record itself, for callers that edit entries in place.
  TMaxLogPalette* PalettePtr() { return &FPalette; }
  /// The palette used for display: for a palette picture made from the palette record on
  /// first use; for true colour the one set (by an optimizer), else null.
  const TMaxLogPalette* PaletteHandle();
  /// Keeps a copy of Palette, or none for null.
  void SetPaletteHandle(const TMaxLogPalette* Palette);
  /// Kept for callers of the optimizer; this platform has no palette displays.
  void CreateOptimizedPalette() {}
  void DestroyOptimizedPalette() { SetPaletteHandle(nullptr); }

  const TBitmapInfo& BitmapInfo() const { return FBitmapInfo; }
  void SetBitmapInfo(const TBitmapInfo& Info) { FBitmapInfo = Info; }

  std::uint16_t XDotsPerInch() const;
  std::uint16_t YDotsPerInch() const;
  void SetXDotsPerInch(std::uint16_t Value);
  void SetYDotsPerInch(std::uint16_t Value);

  /// The drawing surface; null while the image is empty.
  TCanvas* Canvas() { return FCanvas.get(); }

  // --- drawing and copying --------------------------------------------------------------

  /// Stretches the whole picture into Rect of ACanvas (transparently when Transparent is
  /// set), then calls AfterDraw.
  void Draw(TCanvas& ACanvas, const TRect& Rect) const override;
  /// The colour Draw leaves see-through, chosen by TransparentPixel (as 0x00BBGGRR).
  TColorRef DrawTransparentColor() const;
  /// null: empties picture and frames. A DIB image: copies picture and frames. Another
  /// picture: drawn onto a new true-colour image. Anything else raises EConvertError.
  void Assign(const TPersistent* Source) override;
  /// A DIB image takes this picture; anything else raises "Cannot assign a %s to a %s".
  void AssignTo(TPersistent& Dest) const override;
  /// Exchanges the two pictures (pixels, format, palette, resolution) without copying a
  /// pixel; frames and attributes stay where they are. Each image keeps its canvas, and
  /// one that receives a picture without having a canvas gets one.
  void ExchangePicture(TDibGraphic& Other);
  /// Whether SaveToStream only reads the picture, so that it may save a picture lent to
  /// it (TPictureLoan) rather than a copy. False unless a codec says otherwise.
  virtual bool SaveReadsPictureOnly() const { return false; }

  // --- frames ---------------------------------------------------------------------------

  void ClearFrames() { FFrames.clear(); }
  void AddFrame(std::unique_ptr<TDibGraphic> Graphic) { FFrames.push_back(std::move(Graphic)); }
  /// Frame FrameNo (from 1); raises "Frame %d does not exist" outside 1..FrameCount.
  TDibGraphic& GetFrame(int FrameNo) const;
  int FrameCount() const { return static_cast<int>(FFrames.size()); }
  int CurrentFrame() const { return FCurrentFrame; }
  /// Copies frame Value into the picture and raises OnChange; nothing when unchanged.
  void SetCurrentFrame(int Value);

  // --- the codec contract ---------------------------------------------------------------

  /// Loads image ImageToLoad (or, with MultiLoad, every image into frames) from the
  /// stream's position; a stream at its end empties the image.
  void LoadFromStream(TStream& Stream) override;
  /// As LoadFromStream on a file; an empty file empties the image.
  void LoadFromFile(const std::string& FileName) override;
  /// Raises "Saving to format %s is not supported" unless a codec overrides it.
  void SaveToStream(TStream& Stream) override;

  virtual int GetImageCount(TStream& Stream);
  virtual int GetImageCount(const std::string& FileName);
  int GetImageCountFromFile(const std::string& FileName) { return GetImageCount(FileName); }
  virtual void SingleLoadFromStream(TStream& Stream, int ImageToLoad);
  virtual void SingleLoadFromFile(const std::string& FileName, int ImageToLoad);
  /// Raises "The %s format does not support multiple images" unless a codec overrides it.
  virtual void AppendToStream(TStream& Stream);
  virtual void AppendToFile(const std::string& FileName);
  /// Saves images 1..ImageCount supplied by OnGetGraphic: the first with SaveToStream,
  /// the others with AppendToStream.
  virtual void MultiSaveToStream(TStream& Stream, int ImageCount, const TGetGraphicMethod& OnGetGraphic);
  virtual void MultiSaveToFile(const std::string& FileName, int ImageCount, const TGetGraphicMethod& OnGetGraphic);

  // Class operations (see TDibGraphicClass).
  static bool CanRead(TStream&) { return false; }
  static bool CanSave() { return true; }
  static std::string PrimaryFileExt() { return {}; }

  // --- packed DIBs ----------------------------------------------------------------------

  /// Replaces the picture by the packed DIB (header, colour table as blue-green-red-0,
  /// rows). Accepts 1, 4, 8, 16, 24 and 32 bits, BI_RGB, BI_BITFIELDS, BI_RLE4 and BI_RLE8.
  void AssignFromDIBHandle(std::span<const std::uint8_t> Dib);
  /// The same for a DIB whose rows lie apart from its header and colour table (Dib holds
  /// the header, any masks and the table; Pixels the rows), so no block has to be built.
  void AssignFromDIB(std::span<const std::uint8_t> Dib, std::span<const std::uint8_t> Pixels);
  /// The picture as a packed DIB; raises "Graphic is empty" on an empty image.
  std::vector<std::uint8_t> AsDibHandle() const;

  // --- attributes -----------------------------------------------------------------------

  int ImageToLoad = 1;
  bool MultiLoad = false;
  TTransparentPixel TransparentPixel = TTransparentPixel::tpBottomLeft;
  TRgb TransparentColor = MakeRgb(255, 255, 255);
  TRgb BackgroundColor = MakeRgb(255, 255, 255);
  bool OverwriteFileBackground = false;
  TNotifyEvent AfterDraw;
  TQuorrantProgressEvent OnReadWriteProgress;

 private:
  /// The picture copy of Source (pixels, format, palette, resolution, four attributes).
  void CopyPictureFrom(const TDibGraphic& Source);
  /// The common load over either a stream or a file name.
  void CommonLoad(TStream* Stream, const std::string* FileName);

  TPixelMemory FPixels;
  std::uint8_t* FBits = nullptr;
  std::unique_ptr<TMaxLogPalette> FPaletteHandle;
  TImageFormat FImageFormat = TImageFormat::ifBlackWhite;
  TBitmapInfo FBitmapInfo{};
  TMaxLogPalette FPalette{};
  int FScanLineSize = 0;
  std::unique_ptr<TCanvas> FCanvas;
  std::vector<std::unique_ptr<TDibGraphic>> FFrames;
  int FCurrentFrame = -1;
  TGetPixelFunc FGetPixelFunc = nullptr;
  TSetPixelProc FSetPixelProc = nullptr;
  std::unique_ptr<TRgbToPaletteConverter> FRgbToPaletteConverter;
};

/// Lends Lender's picture to Borrower, an encoder that only reads it, for as long as the
/// loan lives: Borrower holds the pixels, format, palette and resolution, and takes the
/// four attributes Assign copies, without a copy of the pixels. However the loan ends,
/// Lender gets its picture back; it is empty meanwhile.
class TPictureLoan {
 public:
  TPictureLoan(TDibGraphic& Lender, TDibGraphic& Borrower);
  ~TPictureLoan() { FLender.ExchangePicture(FBorrower); }
  TPictureLoan(const TPictureLoan&) = delete;
  TPictureLoan& operator=(const TPictureLoan&) = delete;

 private:
  TDibGraphic& FLender;
  TDibGraphic& FBorrower;
};

/// Writes the BMP file image of a packed DIB (14-byte file header, then the block) to
/// Stream. For BI_RGB blocks biSizeImage is corrected in Dib first; a compressed block
/// without biSizeImage raises EQuorrantError.
void DibToBmpStream(std::vector<std::uint8_t>& Dib, TStream& Stream);

}  // namespace tav
