/*
 * Holds one picture as a bottom-up DIB: a bitmap info header with its colour table, a block of
 * pixel memory, a pair of pixel accessors picked by format, a logical palette with an RGB-to-index
 * converter, and a canvas. NewImage builds all of these together and Clear releases them, so a
 * picture is either fully made or empty. Frames are separate TDibGraphic objects: CommonLoad fills
 * them through GetImageCount and SingleLoadFromStream, and SetCurrentFrame copies one into this
 * object. ExchangePicture swaps picture state between two objects, and TPictureLoan uses it to
 * hand a picture over and back.
 */
#include "imaging/dib_graphic.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "imaging/palettes.h"
#include "platform/format.h"
#include "platform/paths.h"

namespace tav {

// Opens the file read-only and hands the stream to CanRead, so file and stream checks give the
// same answer.
bool TDibGraphicClass::CanReadFile(const std::string& FileName) const {
  TFileStream stream(FileName, TFileMode::fmOpenRead);
  return CanRead(stream);
}

TDibGraphic::TDibGraphic() = default;

TDibGraphic::~TDibGraphic() {
  ClearFrames();
  Clear();
}

// --- making and releasing the picture -------------------------------------------------

void TDibGraphic::NewImage(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* pPalette,
                           std::uint16_t InXDotsPerInch, std::uint16_t InYDotsPerInch) {
  // Copy first: pPalette may be this image's own record, which Clear keeps but we rewrite.
  std::optional<TMaxLogPalette> given;
  if (pPalette != nullptr) given = *pPalette;
  Clear();
  try {
    FImageFormat = ImageFormat;
    // The bit count sets the row size and also caps how many palette entries are kept.
    const int bitCount = ImageFormatBitCount(ImageFormat);
    const TMaxLogPalette* palette = nullptr;
    // A palette format with no palette given takes the format's fixed palette; true colour takes
    // none.
    if (HasPalette(ImageFormat)) palette = given ? &*given : &FixedPalette(ImageFormat);
    // Checked inside the try, so a refused size leaves the image cleared rather than half built.
    CheckPictureLimits(Width, Height, bitCount);

    // A palette longer than the format can index would let the converter pick entries
    // whose index does not fit into a pixel.
    const int entries = palette ? std::min<int>(palette->palNumEntries, 1 << bitCount) : 0;
    FScanLineSize = static_cast<int>(DibScanLineSize(Width, bitCount));
    TBitmapInfoHeader& h = FBitmapInfo.BmpHeader;
    h.biSize = sizeof(TBitmapInfoHeader);
    h.biWidth = Width;
    h.biHeight = Height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(bitCount);
    h.biCompression = BI_RGB;
    // The product is formed in 64 bits before it is narrowed to the header's 32-bit field.
    h.biSizeImage = static_cast<std::uint32_t>(static_cast<std::int64_t>(FScanLineSize) * Height);
    // Records the capped count: a 256-entry palette given with a 4-bit format stores 16.
    h.biClrUsed = static_cast<std::uint32_t>(entries);
    h.biClrImportant = 0;
    for (int i = 0; i < entries; ++i) {
      const TPaletteEntry& e = palette->palPalEntry[i];
      // The DIB colour table orders a colour blue, green, red, reserved, the reverse of a palette
      // entry.
      FBitmapInfo.Palette[i] = TRgbQuad{e.peBlue, e.peGreen, e.peRed, 0};
    }
    // A resolution of 0 becomes kDefaultDotsPerInch here; CopyPictureFrom writes the source's
    // value again afterwards.
    SetXDotsPerInch(InXDotsPerInch > 0 ? InXDotsPerInch : kDefaultDotsPerInch);
    SetYDotsPerInch(InYDotsPerInch > 0 ? InYDotsPerInch : kDefaultDotsPerInch);

    // Zeroed: a new picture is black (index 0) rather than undefined.
    FPixels = AllocatePixelMemory(h.biSizeImage);
    if (!FPixels) throw EOutOfResources("Out of resources");
    FBits = FPixels.get();

    // The accessors are chosen once per format, so GetRGB, SetRGB and the index calls need no
    // per-pixel format switch.
    const TPixelAccess access = PixelAccessFor(ImageFormat);
    FGetPixelFunc = access.Get;
    FSetPixelProc = access.Set;

    // Reset so a true colour image has an empty palette instead of the previous picture's entries.
    FPalette = TMaxLogPalette{};
    if (palette != nullptr) {
      FPalette.palVersion = kPaletteVersion;
      FPalette.palNumEntries = static_cast<std::uint16_t>(entries);
      std::copy(palette->palPalEntry, palette->palPalEntry + entries, FPalette.palPalEntry);
      // Built from FPalette, the capped copy, so SetRGB only gets indices that fit into a pixel.
      FRgbToPaletteConverter = std::make_unique<TRgbToPaletteConverter>(FPalette);
    }
    FCanvas = std::make_unique<TCanvas>(*this);
  } catch (...) {
    // Releases whatever was made before the failure, then rethrows.
    Clear();
    throw;
  }
}

// Only the canvas, converter, palette handle, pixel memory and header go; FImageFormat, FPalette,
// frames and the background and transparency settings stay.
void TDibGraphic::Clear() {
  FCanvas.reset();
  FRgbToPaletteConverter.reset();
  FPaletteHandle.reset();
  FPixels.reset();
  FBits = nullptr;
  FBitmapInfo = TBitmapInfo{};
}

void TDibGraphic::AddRows(int Count, bool AtTop) {
  // Does nothing on an empty picture or a count of zero or less.
  if (IsEmpty() || Count <= 0) return;
  const int height = GetHeight();
  // Limits are checked on the new height before growing; the 64-bit sum keeps height plus Count
  // from overflowing an int.
  CheckPictureLimits(GetWidth(), std::int64_t{height} + Count, FBitmapInfo.BmpHeader.biBitCount);
  const std::size_t oldBytes = static_cast<std::size_t>(FScanLineSize) * static_cast<std::size_t>(height);
  const std::size_t added = static_cast<std::size_t>(FScanLineSize) * static_cast<std::size_t>(Count);
  // Rows run bottom-up: rows added at the top follow the old ones in memory, rows added
  // at the bottom come first.
  const bool grown = AtTop ? GrowPixelMemory(FPixels, oldBytes, oldBytes + added)
                           : GrowPixelMemoryAtFront(FPixels, oldBytes, added);
  if (!grown) throw EOutOfResources("Out of resources");
  // Read again because growing may move the block.
  FBits = FPixels.get();
  // The width is unchanged, so FScanLineSize stays valid and only height and size are rewritten.
  FBitmapInfo.BmpHeader.biHeight = height + Count;
  FBitmapInfo.BmpHeader.biSizeImage = static_cast<std::uint32_t>(oldBytes + added);
}

// Dimensions change only through NewImage, which rebuilds memory, header and accessors together.
void TDibGraphic::SetWidth(int) { throw EQuorrantError("Dimensions must be change with the NewImage method"); }
void TDibGraphic::SetHeight(int) { throw EQuorrantError("Dimensions must be change with the NewImage method"); }

void TDibGraphic::Fill(TRgb Color) {
  if (IsEmpty()) return;
  const int width = GetWidth();
  // Row 0 is painted through SetRGB, so a palette image stores the converter's index; every other
  // row is then a byte copy of it.
  for (int x = 0; x < width; ++x) SetRGB(x, 0, Color);
  const std::uint8_t* top = ScanLine(0);
  for (int y = 1; y < GetHeight(); ++y) std::memcpy(ScanLine(y), top, static_cast<std::size_t>(FScanLineSize));
}

// --- pixels ---------------------------------------------------------------------------

TRgb TDibGraphic::GetRGB(int X, int Y) const {
  // The accessor answers a packed RGB value for true colour and a palette index otherwise.
  const int value = FGetPixelFunc(ScanLine(Y), X);
  if (FImageFormat == TImageFormat::ifTrueColor) return TRgb::FromValue(static_cast<std::uint32_t>(value));
  // The mask keeps the index inside the 256-entry array.
  const TPaletteEntry& e = FPalette.palPalEntry[value & 0xFF];
  return MakeRgb(e.peRed, e.peGreen, e.peBlue);
}

void TDibGraphic::SetRGB(int X, int Y, TRgb RGB) {
  if (FImageFormat == TImageFormat::ifTrueColor)
    FSetPixelProc(ScanLine(Y), X, static_cast<int>(RGB.Value()));
  else
    FSetPixelProc(ScanLine(Y), X, FRgbToPaletteConverter->GetIndex(RGB));
}

std::uint8_t TDibGraphic::GetPaletteIndex(int X, int Y) const {
  // Only palette images have indices; true colour raises here and in SetPaletteIndex.
  if (FImageFormat == TImageFormat::ifTrueColor) throw EQuorrantError("The image does not have a palette");
  return static_cast<std::uint8_t>(FGetPixelFunc(ScanLine(Y), X));
}

void TDibGraphic::SetPaletteIndex(int X, int Y, std::uint8_t Index) {
  if (FImageFormat == TImageFormat::ifTrueColor) throw EQuorrantError("The image does not have a palette");
  FSetPixelProc(ScanLine(Y), X, Index);
}

// --- palette and resolution -------------------------------------------------------------

const TMaxLogPalette* TDibGraphic::PaletteHandle() {
  // Made on first request, only for a non-empty palette image, as a copy of FPalette; Clear drops
  // it, so each new picture gets a fresh one.
  if (!FPaletteHandle && !IsEmpty() && HasPalette(FImageFormat))
    FPaletteHandle = std::make_unique<TMaxLogPalette>(FPalette);
  return FPaletteHandle.get();
}

void TDibGraphic::SetPaletteHandle(const TMaxLogPalette* Palette) {
  FPaletteHandle.reset();
  // Keeps a copy; the caller's record stays the caller's.
  if (Palette != nullptr) FPaletteHandle = std::make_unique<TMaxLogPalette>(*Palette);
}

std::uint16_t TDibGraphic::XDotsPerInch() const {
  // Resolution lives only in the header as pels per meter, so both readers and setters convert.
  return static_cast<std::uint16_t>(PelsPerMeterToDpi(FBitmapInfo.BmpHeader.biXPelsPerMeter));
}

std::uint16_t TDibGraphic::YDotsPerInch() const {
  return static_cast<std::uint16_t>(PelsPerMeterToDpi(FBitmapInfo.BmpHeader.biYPelsPerMeter));
}

void TDibGraphic::SetXDotsPerInch(std::uint16_t Value) { FBitmapInfo.BmpHeader.biXPelsPerMeter = DpiToPelsPerMeter(Value); }
void TDibGraphic::SetYDotsPerInch(std::uint16_t Value) { FBitmapInfo.BmpHeader.biYPelsPerMeter = DpiToPelsPerMeter(Value); }

// --- drawing and copying --------------------------------------------------------------

TColorRef TDibGraphic::DrawTransparentColor() const {
  const int right = GetWidth() - 1;
  const int bottom = GetHeight() - 1;
  // The transparent colour is a corner pixel's colour or TransparentColor; tpBottomRight, for
  // example, reads GetRGB(Width - 1, Height - 1).
  switch (TransparentPixel) {
    case TTransparentPixel::tpTopLeft: return RgbToColorRef(GetRGB(0, 0));
    case TTransparentPixel::tpTopRight: return RgbToColorRef(GetRGB(right, 0));
    case TTransparentPixel::tpBottomLeft: return RgbToColorRef(GetRGB(0, bottom));
    case TTransparentPixel::tpBottomRight: return RgbToColorRef(GetRGB(right, bottom));
    case TTransparentPixel::tpUseTransparentColor: return RgbToColorRef(TransparentColor);
  }
  // Reached only for a value outside the listed enumerators.
  throw Exception("Invalid TransparentPixel");
}

void TDibGraphic::Draw(TCanvas& ACanvas, const TRect& Rect) const {
  // The stretch mode is set and AfterDraw fires even when the picture is empty.
  ACanvas.StretchMode = TStretchMode::smColorOnColor;
  if (!IsEmpty()) {
    if (Transparent())
      ACanvas.TransparentStretchDIBits(Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), 0, 0, GetWidth(),
                                       GetHeight(), FBits, FBitmapInfo, DrawTransparentColor());
    else
      ACanvas.StretchDIBits(Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), 0, 0, GetWidth(), GetHeight(),
                            FBits, FBitmapInfo);
  }
  // The event's sender is the picture itself, which drawing does not change.
  if (AfterDraw) AfterDraw(const_cast<TDibGraphic*>(this));
}

void TDibGraphic::ExchangePicture(TDibGraphic& Other) {
  // Exchanging with itself changes nothing.
  if (&Other == this) return;
  // Canvases first, the only step that allocates: a failure changes nothing.
  if (!Other.IsEmpty() && !FCanvas) FCanvas = std::make_unique<TCanvas>(*this);
  if (!IsEmpty() && !Other.FCanvas) Other.FCanvas = std::make_unique<TCanvas>(Other);
  // The swaps cover every piece of picture state; canvases stay with their owners, each being made
  // for its own object.
  std::swap(FPixels, Other.FPixels);
  std::swap(FBits, Other.FBits);
  std::swap(FPaletteHandle, Other.FPaletteHandle);
  std::swap(FImageFormat, Other.FImageFormat);
  std::swap(FBitmapInfo, Other.FBitmapInfo);
  std::swap(FPalette, Other.FPalette);
  std::swap(FScanLineSize, Other.FScanLineSize);
  std::swap(FGetPixelFunc, Other.FGetPixelFunc);
  std::swap(FSetPixelProc, Other.FSetPixelProc);
  std::swap(FRgbToPaletteConverter, Other.FRgbToPaletteConverter);
}

TPictureLoan::TPictureLoan(TDibGraphic& Lender, TDibGraphic& Borrower) : FLender(Lender), FBorrower(Borrower) {
  // Cleared first, so the lender receives an empty picture and the borrower gets the lender's.
  Borrower.Clear();
  // The lender keeps its canvas while empty, so giving the picture back allocates nothing.
  Lender.ExchangePicture(Borrower);
  // The borrower takes the lender's display settings; the lender keeps its own.
  Borrower.BackgroundColor = Lender.BackgroundColor;
  Borrower.OverwriteFileBackground = Lender.OverwriteFileBackground;
  Borrower.TransparentPixel = Lender.TransparentPixel;
  Borrower.TransparentColor = Lender.TransparentColor;
}

void TDibGraphic::CopyPictureFrom(const TDibGraphic& Source) {
  // An empty source copies only the settings below; this object keeps its current picture.
  if (Source.GetWidth() > 0 && Source.GetHeight() > 0) {
    // The source's palette is passed, so a palette picture keeps its entries.
    NewImage(Source.GetWidth(), Source.GetHeight(), Source.FImageFormat, &Source.FPalette,
             Source.XDotsPerInch(), Source.YDotsPerInch());
    // Again: a resolution of 0 in the source must stay 0, not become the default.
    SetXDotsPerInch(Source.XDotsPerInch());
    SetYDotsPerInch(Source.YDotsPerInch());
    // Same width and format as the source, so the row sizes match and one copy moves every row.
    std::memcpy(FBits, Source.FBits,
                static_cast<std::size_t>(Source.GetHeight()) * static_cast<std::size_t>(Source.FScanLineSize));
  }
  BackgroundColor = Source.BackgroundColor;
  OverwriteFileBackground = Source.OverwriteFileBackground;
  TransparentPixel = Source.TransparentPixel;
  TransparentColor = Source.TransparentColor;
}

void TDibGraphic::Assign(const TPersistent* Source) {
  // Null clears both the picture and the frames.
  if (Source == nullptr) {
    Clear();
    ClearFrames();
    return;
  }
  if (const auto* dib = dynamic_cast<const TDibGraphic*>(Source)) {
    if (dib == this) return;
    CopyPictureFrom(*dib);
    // Build the new list before dropping the old one: the source may be one of our frames.
    std::vector<std::unique_ptr<TDibGraphic>> frames;
    frames.reserve(dib->FFrames.size());
    for (const auto& frame : dib->FFrames) {
      // Each copy is made through the frame's own class, so the frame keeps its class.
      std::unique_ptr<TDibGraphic> copy = frame->ClassType().Create();
      copy->CopyPictureFrom(*frame);
      frames.push_back(std::move(copy));
    }
    FFrames = std::move(frames);
    return;
  }
  if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    // Frames are dropped and the graphic is drawn through the canvas onto a new true colour
    // picture of its size; resolution 0 becomes the default.
    ClearFrames();
    NewImage(graphic->Width(), graphic->Height(), TImageFormat::ifTrueColor, nullptr, 0, 0);
    std::memset(FBits, 0, FBitmapInfo.BmpHeader.biSizeImage);
    graphic->Draw(*FCanvas, TRect{0, 0, GetWidth(), GetHeight()});
    return;
  }
  // Any other source goes to the base class.
  TGraphic::Assign(Source);
}

void TDibGraphic::AssignTo(TPersistent& Dest) const {
  // Only a TDibGraphic destination is accepted; anything else raises.
  if (auto* dib = dynamic_cast<TDibGraphic*>(&Dest)) {
    dib->Assign(this);
    return;
  }
  throw EQuorrantError(Format("Cannot assign a %s to a %s", "TDibGraphic", Dest.ClassName()));
}

// --- frames ---------------------------------------------------------------------------

TDibGraphic& TDibGraphic::GetFrame(int FrameNo) const {
  // Frames are numbered from 1 to FrameCount.
  if (FrameNo < 1 || FrameNo > FrameCount()) throw EQuorrantError(Format("Frame %d does not exist", FrameNo));
  return *FFrames[static_cast<std::size_t>(FrameNo - 1)];
}

void TDibGraphic::SetCurrentFrame(int Value) {
  // Choosing the current frame again is a no-op; the number changes only after the copy succeeds.
  if (Value == FCurrentFrame) return;
  CopyPictureFrom(GetFrame(Value));
  Changed(this);
  FCurrentFrame = Value;
}

// --- the codec contract ---------------------------------------------------------------

void TDibGraphic::CommonLoad(TStream* Stream, const std::string* FileName) {
  // An empty stream or a zero-size file clears the picture and returns without raising.
  const bool nothingToRead = Stream ? Stream->Position() >= Stream->Size() : FileSizeOf(*FileName) == 0;
  if (nothingToRead) {
    Clear();
    return;
  }
  if (MultiLoad) {
    // A new multi-load replaces what an earlier one left, and frame 1 is copied again
    // even when it was the current frame before.
    ClearFrames();
    // -1 differs from any frame number, so SetCurrentFrame(1) below always copies.
    FCurrentFrame = -1;
    const std::int64_t start = Stream ? Stream->Position() : 0;
    const int count = Stream ? GetImageCount(*Stream) : GetImageCount(*FileName);
    if (count == 1) {
      // A single image turns MultiLoad off for good, rewinds the stream and loads as a plain
      // single load of ImageToLoad.
      MultiLoad = false;
      if (Stream) Stream->SetPosition(start);
    } else {
      for (int n = 1; n <= count; ++n) {
        std::unique_ptr<TDibGraphic> frame = ClassType().Create();
        frame->OverwriteFileBackground = OverwriteFileBackground;
        frame->BackgroundColor = BackgroundColor;
        if (Stream) {
          // Every frame reads from the same start and is told which image to take.
          Stream->SetPosition(start);
          frame->SingleLoadFromStream(*Stream, n);
        } else {
          frame->SingleLoadFromFile(*FileName, n);
        }
        AddFrame(std::move(frame));
      }
      // This object shows frame 1 after a multi-load.
      SetCurrentFrame(1);
      return;
    }
  }
  // The single-load path: image number ImageToLoad from the stream or file.
  if (Stream)
    SingleLoadFromStream(*Stream, ImageToLoad);
  else
    SingleLoadFromFile(*FileName, ImageToLoad);
}

void TDibGraphic::LoadFromStream(TStream& Stream) { CommonLoad(&Stream, nullptr); }

void TDibGraphic::LoadFromFile(const std::string& FileName) { CommonLoad(nullptr, &FileName); }

void TDibGraphic::SaveToStream(TStream&) {
  throw EQuorrantError(Format("Saving to format %s is not supported", ClassType().PrimaryFileExt()));
}

// The base class answers one image for any stream.
int TDibGraphic::GetImageCount(TStream&) { return 1; }

int TDibGraphic::GetImageCount(const std::string& FileName) {
  TFileStream stream(FileName, TFileMode::fmOpenRead);
  return GetImageCount(stream);
}

// The base class reads nothing; a picture loaded through it is left as it was.
void TDibGraphic::SingleLoadFromStream(TStream&, int) {}

void TDibGraphic::SingleLoadFromFile(const std::string& FileName, int ImageToLoad) {
  TFileStream stream(FileName, TFileMode::fmOpenRead);
  SingleLoadFromStream(stream, ImageToLoad);
}

void TDibGraphic::AppendToStream(TStream&) {
  throw EQuorrantError(Format("The %s format does not support multiple images", ClassName()));
}

void TDibGraphic::AppendToFile(const std::string& FileName) {
  TFileStream stream(FileName, TFileMode::fmOpenReadWrite);
  // AppendToStream receives the existing file from position 0.
  stream.SetPosition(0);
  AppendToStream(stream);
}

void TDibGraphic::MultiSaveToStream(TStream& Stream, int ImageCount, const TGetGraphicMethod& OnGetGraphic) {
  for (int n = 1; n <= ImageCount; ++n) {
    bool freeGraphic = false;
    TGraphic* graphic = OnGetGraphic(n, freeGraphic);
    // Deletes the graphic at the end of this iteration only when the callback set freeGraphic.
    const std::unique_ptr<TGraphic> owned(freeGraphic ? graphic : nullptr);
    // Each image is assigned into this object; the first is saved and the rest appended, and the
    // base AppendToStream raises, so a second image needs a format that supports appending.
    Assign(graphic);
    if (n == 1)
      SaveToStream(Stream);
    else
      AppendToStream(Stream);
  }
}

void TDibGraphic::MultiSaveToFile(const std::string& FileName, int ImageCount, const TGetGraphicMethod& OnGetGraphic) {
  // fmCreate starts the file anew.
  TFileStream stream(FileName, TFileMode::fmCreate);
  MultiSaveToStream(stream, ImageCount, OnGetGraphic);
}

}  // namespace tav
