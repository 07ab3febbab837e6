#include "freeimage/freeimage_bridge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <utility>

#include "freeimage/freeimage_library.h"
#include "freeimage/jpeg_damage.h"
#include "imaging/color_reduction.h"
#include "platform/format.h"
#include "platform/temp_file.h"

namespace tav {

void TFreeImageBitmapDeleter::operator()(FIBITMAP* Bitmap) const noexcept {
  if (Bitmap != nullptr) FreeImage().FreeImage_Unload(Bitmap);
}

namespace {

constexpr const char* kConvertError = "Unable to convert to internal bitmap format";

TFallbackDecoder& Fallback() {
  static TFallbackDecoder decoder;
  return decoder;
}

// --- the library's view of a stream --------------------------------------------------------
// The library sees the stream from Base on as a file of its own, so a picture embedded at
// an offset reads exactly as the same bytes at offset 0, without copying them. No
// exception may cross back into the library: every procedure catches.

struct TIoHandle {
  TStream* Stream;
  std::int64_t Base;
  /// Set while the library decodes a JPEG's pixels: a read that finds nothing left after
  /// the start is where libjpeg warns of a premature end and makes up the rest. It shows
  /// only a file's first warning, so a camera file's harmless one would hide this.
  bool NoteEarlyEnd = false;
};

unsigned DLL_CALLCONV ReadProc(void* Buffer, unsigned Size, unsigned Count, fi_handle Handle) {
  if (Size == 0) return 0;
  try {
    auto* h = static_cast<TIoHandle*>(Handle);
    const std::int64_t n = h->Stream->Read(Buffer, std::int64_t{Size} * Count);
    if (n == 0 && Count > 0 && h->NoteEarlyEnd && h->Stream->Position() > h->Base)
      TJpegDamageWatch::Note(kJpegEndedEarly);
    // Whole items only: a partly read item must not count as read.
    return static_cast<unsigned>(n / Size);
  } catch (...) {
    return 0;
  }
}

unsigned DLL_CALLCONV WriteProc(void* Buffer, unsigned Size, unsigned Count, fi_handle Handle) {
  if (Size == 0) return 0;
  try {
    auto* h = static_cast<TIoHandle*>(Handle);
    const std::int64_t n = h->Stream->Write(Buffer, std::int64_t{Size} * Count);
    return static_cast<unsigned>(n / Size);
  } catch (...) {
    return 0;
  }
}

int DLL_CALLCONV SeekProc(fi_handle Handle, long Offset, int Origin) {
  try {
    auto* h = static_cast<TIoHandle*>(Handle);
    std::int64_t target = Offset;
    if (Origin == SEEK_SET) target += h->Base;
    else if (Origin == SEEK_CUR) target += h->Stream->Position();
    else target += h->Stream->Size();
    if (target < h->Base) return -1;
    h->Stream->SetPosition(target);
    return 0;
  } catch (...) {
    return -1;
  }
}

long DLL_CALLCONV TellProc(fi_handle Handle) {
  try {
    auto* h = static_cast<TIoHandle*>(Handle);
    return static_cast<long>(h->Stream->Position() - h->Base);
  } catch (...) {
    return -1;
  }
}

FreeImageIO StreamIo() { return FreeImageIO{ReadProc, WriteProc, SeekProc, TellProc}; }

// Each named percentage is reported, also when it repeats the previous one.
void Report(TDibGraphic& Graphic, const TQuorrantProgressEvent& OnProgress, int Percent) {
  ReportProgress(&Graphic, Percent, 0, -1, 100, OnProgress);
}

[[noreturn]] void ThrowSaveError(const TDibGraphic& Graphic) {
  throw EQuorrantError(Format("Unable to save with class %s", Graphic.ClassName()));
}

/// Refuses a picture the library would decode beyond the memory limit. Bits per pixel
/// beyond what a DIB holds become 24, which is what the picture is converted to.
void CheckDecodedSize(FIBITMAP* Header) {
  if (Header == nullptr) return;
  const TFreeImageApi& fi = FreeImage();
  const unsigned bpp = fi.FreeImage_GetBPP(Header);
  const bool dibDepth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24;
  CheckPictureLimits(fi.FreeImage_GetWidth(Header), fi.FreeImage_GetHeight(Header),
                     static_cast<int>(dibDepth ? bpp : std::max(bpp, 24u)));
}

std::size_t PixelBytes(FIBITMAP* Bitmap) {
  const TFreeImageApi& fi = FreeImage();
  return std::size_t{fi.FreeImage_GetPitch(Bitmap)} * fi.FreeImage_GetHeight(Bitmap);
}

/// The library bitmap's info header and colour table, as a packed DIB begins. The library
/// keeps its palette in the DIB order (blue, green, red, reserved) that the DIB image
/// takes as it is.
std::vector<std::uint8_t> FreeImageDibHeader(FIBITMAP* Bitmap) {
  const TFreeImageApi& fi = FreeImage();
  const unsigned colors = fi.FreeImage_GetColorsUsed(Bitmap);
  std::vector<std::uint8_t> dib(sizeof(BITMAPINFOHEADER) + 4 * std::size_t{colors});
  BITMAPINFOHEADER header = *fi.FreeImage_GetInfoHeader(Bitmap);
  header.biClrUsed = colors;  // the table holds exactly this many entries
  std::memcpy(dib.data(), &header, sizeof header);
  if (colors > 0) std::memcpy(dib.data() + sizeof header, fi.FreeImage_GetPalette(Bitmap), 4 * std::size_t{colors});
  return dib;
}

/// A new library bitmap of the header's size and depth holding the colour table and rows,
/// or null. For TIFF, a 1-bit picture's two palette entries are exchanged and its pixels
/// inverted (the picture looks the same).
FIBITMAP* MakeFreeImageBitmap(const BITMAPINFOHEADER& Header, const std::uint8_t* Table, std::size_t Colors,
                              std::span<const std::uint8_t> Pixels, bool IsTiff) {
  const TFreeImageApi& fi = FreeImage();
  TFreeImageBitmap bitmap(fi.FreeImage_Allocate(Header.biWidth, Header.biHeight, Header.biBitCount, 0, 0, 0));
  if (!bitmap) return nullptr;
  // The library set up the rest of its header for this size and depth; the resolution is
  // what travels with the picture.
  BITMAPINFOHEADER* target = fi.FreeImage_GetInfoHeader(bitmap.get());
  target->biXPelsPerMeter = Header.biXPelsPerMeter;
  target->biYPelsPerMeter = Header.biYPelsPerMeter;
  const std::size_t pixelBytes = PixelBytes(bitmap.get());
  if (Pixels.size() < pixelBytes || Colors > fi.FreeImage_GetColorsUsed(bitmap.get())) return nullptr;
  bool invert = false;
  if (Colors > 0) {
    RGBQUAD* palette = fi.FreeImage_GetPalette(bitmap.get());
    std::memcpy(palette, Table, 4 * Colors);
    // The TIFF writer stores 1-bit pictures as min-is-white when entry 0 is white; with
    // the entries exchanged and the bits inverted the picture looks the same.
    if (IsTiff && Header.biBitCount == 1 && Colors == 2) {
      std::swap(palette[0], palette[1]);
      invert = true;
    }
  }
  std::uint8_t* bits = fi.FreeImage_GetBits(bitmap.get());
  std::memcpy(bits, Pixels.data(), pixelBytes);
  if (invert)
    for (std::size_t i = 0; i < pixelBytes; ++i) bits[i] = static_cast<std::uint8_t>(~bits[i]);
  return bitmap.release();
}

}  // namespace

FIBITMAP* DibGraphicToFreeImage(const TDibGraphic& Graphic, bool IsTiff) {
  if (Graphic.IsEmpty()) throw EQuorrantError("Graphic is empty");
  BITMAPINFOHEADER header;
  std::memcpy(&header, &Graphic.BitmapInfo().BmpHeader, sizeof header);
  const std::size_t colors = HasPalette(Graphic.ImageFormat()) ? Graphic.Palette().palNumEntries : 0;
  return MakeFreeImageBitmap(header, reinterpret_cast<const std::uint8_t*>(Graphic.BitmapInfo().Palette), colors,
                             std::span(Graphic.Bits(), Graphic.BitmapInfo().BmpHeader.biSizeImage), IsTiff);
}

namespace {

/// A library bitmap that reads the picture's own rows in place (palette and resolution
/// copied), or null. Only for encoders that leave the rows alone: the JPEG writer does.
FIBITMAP* WrapDibGraphicRows(const TDibGraphic& Graphic) {
  if (Graphic.IsEmpty()) throw EQuorrantError("Graphic is empty");
  const TFreeImageApi& fi = FreeImage();
  const TBitmapInfoHeader& h = Graphic.BitmapInfo().BmpHeader;
  FIBITMAP* bitmap = fi.FreeImage_ConvertFromRawBitsEx(FALSE, const_cast<std::uint8_t*>(Graphic.Bits()), FIT_BITMAP,
                                                       h.biWidth, h.biHeight, Graphic.ScanLineSize(), h.biBitCount,
                                                       0, 0, 0, FALSE);
  if (bitmap == nullptr) return nullptr;
  BITMAPINFOHEADER* target = fi.FreeImage_GetInfoHeader(bitmap);
  target->biXPelsPerMeter = h.biXPelsPerMeter;
  target->biYPelsPerMeter = h.biYPelsPerMeter;
  const std::size_t colors = HasPalette(Graphic.ImageFormat()) ? Graphic.Palette().palNumEntries : 0;
  if (colors > 0) std::memcpy(fi.FreeImage_GetPalette(bitmap), Graphic.BitmapInfo().Palette, 4 * colors);
  return bitmap;
}

/// Replaces Bitmap by Converted; a conversion that produced nothing is an error.
void Replace(TFreeImageBitmap& Bitmap, FIBITMAP* Converted) {
  if (Converted == nullptr) throw Exception(kConvertError);
  Bitmap.reset(Converted);
}

/// Brings a decoded bitmap into Graphic as one of the six image formats.
void ConvertIntoGraphic(TFreeImageBitmap Bitmap, FREE_IMAGE_FORMAT Fif, TDibGraphic& Graphic,
                        const TQuorrantProgressEvent& OnProgress, const TFreeImageBitmapEvent& BeforeConvert,
                        const TFreeImageBitmapEvent& AfterConvert) {
  const TFreeImageApi& fi = FreeImage();
  if (BeforeConvert) BeforeConvert(Bitmap.get());

  // Compositing takes 8-bit channels only: 16-bit and floating-point pictures with alpha
  // are brought to 32 bits first.
  const FREE_IMAGE_TYPE inputType = fi.FreeImage_GetImageType(Bitmap.get());
  if (inputType == FIT_RGBA16) Replace(Bitmap, fi.FreeImage_ConvertTo32Bits(Bitmap.get()));
  if (inputType == FIT_RGBAF) Replace(Bitmap, fi.FreeImage_ConvertToType(Bitmap.get(), FIT_BITMAP, TRUE));

  if (Fif != FIF_BMP && fi.FreeImage_IsTransparent(Bitmap.get())) {
    RGBQUAD background{Graphic.BackgroundColor.Blue, Graphic.BackgroundColor.Green, Graphic.BackgroundColor.Red,
                       0};
    if (fi.FreeImage_HasBackgroundColor(Bitmap.get()) && !Graphic.OverwriteFileBackground)
      fi.FreeImage_GetBackgroundColor(Bitmap.get(), &background);
    Replace(Bitmap, fi.FreeImage_Composite(Bitmap.get(), FALSE, &background, nullptr));
  }

  switch (fi.FreeImage_GetImageType(Bitmap.get())) {
    case FIT_UNKNOWN:
    case FIT_COMPLEX:
    case FIT_RGBF:
    case FIT_RGBAF: throw Exception(kConvertError);
    case FIT_BITMAP: break;
    default:
      if (fi.FreeImage_GetImageType(Bitmap.get()) <= FIT_RGBA16)
        Replace(Bitmap, fi.FreeImage_ConvertToType(Bitmap.get(), FIT_BITMAP, TRUE));
      break;
  }

  const unsigned bitCount = fi.FreeImage_GetInfoHeader(Bitmap.get())->biBitCount;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) {
    Replace(Bitmap, fi.FreeImage_ConvertToType(Bitmap.get(), FIT_RGB16, TRUE));
    Replace(Bitmap, fi.FreeImage_ConvertToType(Bitmap.get(), FIT_BITMAP, TRUE));
  }
  Report(Graphic, OnProgress, 80);

  // Header and colour table as a small block; the rows are taken from the library's
  // bitmap as they are, without a packed copy in between.
  const std::vector<std::uint8_t> header = FreeImageDibHeader(Bitmap.get());
  Graphic.AssignFromDIB(header, std::span(fi.FreeImage_GetBits(Bitmap.get()), PixelBytes(Bitmap.get())));
  if (AfterConvert) AfterConvert(Bitmap.get());
}

/// A page of a multi-page bitmap, given back and closed in that order on every path.
class TLockedPage {
 public:
  TLockedPage(FREE_IMAGE_FORMAT Fif, FreeImageIO& Io, TIoHandle& Handle, int Flags, int PageIndex) {
    const TFreeImageApi& fi = FreeImage();
    FMulti = fi.FreeImage_OpenMultiBitmapFromHandle(Fif, &Io, &Handle, Flags);
    if (FMulti != nullptr && PageIndex >= 0 && PageIndex < fi.FreeImage_GetPageCount(FMulti))
      FPage = fi.FreeImage_LockPage(FMulti, PageIndex);
  }
  ~TLockedPage() {
    const TFreeImageApi& fi = FreeImage();
    if (FPage != nullptr) fi.FreeImage_UnlockPage(FMulti, FPage, FALSE);
    if (FMulti != nullptr) fi.FreeImage_CloseMultiBitmap(FMulti, 0);
  }
  TLockedPage(const TLockedPage&) = delete;
  TLockedPage& operator=(const TLockedPage&) = delete;

  FIBITMAP* Page() const { return FPage; }
  FIMULTIBITMAP* Multi() const { return FMulti; }

 private:
  FIMULTIBITMAP* FMulti = nullptr;
  FIBITMAP* FPage = nullptr;
};

bool HasFallback(FREE_IMAGE_FORMAT Fif) {
  return Fif == FIF_BMP || Fif == FIF_JPEG || Fif == FIF_PNG || Fif == FIF_TIFF || Fif == FIF_GIF;
}

}  // namespace

void SetFallbackDecoder(TFallbackDecoder Decoder) { Fallback() = std::move(Decoder); }

// --- loading ----------------------------------------------------------------------------------

namespace {
void LoadWithFreeImageUnguarded(TStream& Stream, FREE_IMAGE_FORMAT Fif, int ImageIndex, int Flags,
                                TDibGraphic& Graphic, const TQuorrantProgressEvent& OnProgress,
                                const TFreeImageBitmapEvent& BeforeConvert, const TFreeImageBitmapEvent& AfterConvert);
}  // namespace

void LoadWithFreeImage(TStream& Stream, FREE_IMAGE_FORMAT Fif, int ImageIndex, int Flags, TDibGraphic& Graphic,
                       const TQuorrantProgressEvent& OnProgress, const TFreeImageBitmapEvent& BeforeConvert,
                       const TFreeImageBitmapEvent& AfterConvert) {
  try {
    LoadWithFreeImageUnguarded(Stream, Fif, ImageIndex, Flags, Graphic, OnProgress, BeforeConvert, AfterConvert);
  } catch (const std::bad_alloc&) {
    // Some files make the library ask for absurd amounts of memory, which its header
    // tells nothing about.
    throw EOutOfResources("Out of resources");
  }
}

namespace {
void LoadWithFreeImageUnguarded(TStream& Stream, FREE_IMAGE_FORMAT Fif, int ImageIndex, int Flags,
                                TDibGraphic& Graphic, const TQuorrantProgressEvent& OnProgress,
                                const TFreeImageBitmapEvent& BeforeConvert, const TFreeImageBitmapEvent& AfterConvert) {
  const TFreeImageApi& fi = FreeImage();
  Report(Graphic, OnProgress, 0);
  if (ImageIndex < 1) throw Exception(kConvertError);
  FreeImageIO io = StreamIo();
  TIoHandle handle{&Stream, Stream.Position()};

  if (ImageIndex == 1) {
    // The header first: a file that claims a gigantic picture is refused before the
    // library allocates it.
    CheckDecodedSize(TFreeImageBitmap(fi.FreeImage_LoadFromHandle(Fif, &io, &handle, Flags | FIF_LOAD_NOPIXELS)).get());
    Stream.SetPosition(handle.Base);
    handle.NoteEarlyEnd = Fif == FIF_JPEG;
    TFreeImageBitmap bitmap(fi.FreeImage_LoadFromHandle(Fif, &io, &handle, Flags));
    handle.NoteEarlyEnd = false;
    if (bitmap) {
      ConvertIntoGraphic(std::move(bitmap), Fif, Graphic, OnProgress, BeforeConvert, AfterConvert);
    } else {
      bool decoded = false;
      if (HasFallback(Fif)) {
        Stream.SetPosition(handle.Base);
        decoded = Fallback() && Fallback()(Stream, Graphic);
        if (!decoded) Graphic.Clear();
      }
      // Every failed load must raise: callers retry under other formats on errors.
      if (!decoded) throw EInvalidGraphic(Format("Unable to load with class %s", Graphic.ClassName()));
    }
  } else {
    {
      TLockedPage probe(Fif, io, handle, Flags | FIF_LOAD_NOPIXELS, ImageIndex - 1);
      CheckDecodedSize(probe.Page());
    }
    Stream.SetPosition(handle.Base);
    TLockedPage page(Fif, io, handle, Flags, ImageIndex - 1);
    if (page.Page() == nullptr) throw Exception(kConvertError);
    // The page stays the multi-page bitmap's: convert a copy of the handle's picture.
    ConvertIntoGraphic(TFreeImageBitmap(fi.FreeImage_ConvertToType(page.Page(), fi.FreeImage_GetImageType(page.Page()), FALSE)),
                       Fif, Graphic, OnProgress, BeforeConvert, AfterConvert);
  }
  // As if the library had read the whole rest of the stream, whichever page it took: a
  // container reading on after an embedded picture finds the same place either way.
  if (handle.Base != 0) Stream.Seek(0, TSeekOrigin::soEnd);
  Report(Graphic, OnProgress, 100);
}
}  // namespace

int GetFreeImagePageCount(TStream& Stream, FREE_IMAGE_FORMAT Fif) {
  const TFreeImageApi& fi = FreeImage();
  FreeImageIO io = StreamIo();
  TIoHandle handle{&Stream, Stream.Position()};
  int count = 0;
  {
    FIMULTIBITMAP* multi = fi.FreeImage_OpenMultiBitmapFromHandle(Fif, &io, &handle, 0);
    if (multi != nullptr) {
      count = fi.FreeImage_GetPageCount(multi);
      fi.FreeImage_CloseMultiBitmap(multi, 0);
    }
  }
  Stream.SetPosition(handle.Base);
  return count;
}

// --- saving -----------------------------------------------------------------------------------

void SaveWithFreeImage(TDibGraphic& Graphic, TStream& Stream, FREE_IMAGE_FORMAT Fif, int Flags,
                       const TQuorrantProgressEvent& OnProgress, TImageFormats AllowedFormats,
                       TImageFormat TargetFormat, const TFreeImageBitmapEvent& BeforeSave) {
  Report(Graphic, OnProgress, 0);
  std::unique_ptr<TDibGraphic> converted;
  if (!AllowedFormats.Contains(Graphic.ImageFormat()))
    converted = ConvertGraphicFormat(Graphic, TargetFormat, DibGraphicClassOf<TDibGraphic>());
  const TDibGraphic& source = converted ? *converted : Graphic;
  Report(Graphic, OnProgress, 5);
  // Photos are saved as JPEG most of the time: that encoder reads the rows where they are.
  // The TIFF codec's 1-bit pictures go over with black and white exchanged.
  TFreeImageBitmap bitmap(Fif == FIF_JPEG && !BeforeSave
                              ? WrapDibGraphicRows(source)
                              : DibGraphicToFreeImage(source, Graphic.ClassName() == "TTiffGraphic"));
  if (!bitmap) ThrowSaveError(Graphic);
  Report(Graphic, OnProgress, 10);
  if (BeforeSave) BeforeSave(bitmap.get());
  SaveBitmapWithFreeImage(bitmap.get(), Stream, Fif, Flags, Graphic);
  Report(Graphic, OnProgress, 100);
}

void SaveBitmapWithFreeImage(FIBITMAP* Bitmap, TStream& Stream, FREE_IMAGE_FORMAT Fif, int Flags,
                             const TDibGraphic& Graphic) {
  if (Bitmap == nullptr) ThrowSaveError(Graphic);
  FreeImageIO io = StreamIo();
  TIoHandle handle{&Stream, Stream.Position()};
  if (!FreeImage().FreeImage_SaveToHandle(Fif, Bitmap, &io, &handle, Flags)) ThrowSaveError(Graphic);
}

void AppendFileWithFreeImage(TDibGraphic& Graphic, const std::string& FileName, FREE_IMAGE_FORMAT Fif, int Flags,
                             const TQuorrantProgressEvent& OnProgress, const TFreeImageBitmapEvent& BeforeSave) {
  const TFreeImageApi& fi = FreeImage();
  Report(Graphic, OnProgress, 0);
  FIMULTIBITMAP* multi = fi.FreeImage_OpenMultiBitmap(Fif, FileName.c_str(), FALSE, FALSE, FALSE, 0);
  if (multi == nullptr) ThrowSaveError(Graphic);
  bool closed = false;
  try {
    TFreeImageBitmap bitmap(DibGraphicToFreeImage(Graphic, false));
    if (!bitmap) ThrowSaveError(Graphic);
    if (BeforeSave) BeforeSave(bitmap.get());
    Report(Graphic, OnProgress, 5);
    fi.FreeImage_AppendPage(multi, bitmap.get());
    Report(Graphic, OnProgress, 100);
    bitmap.reset();
    closed = true;
    // The file is written when the multi-page bitmap closes.
    if (!fi.FreeImage_CloseMultiBitmap(multi, Flags)) ThrowSaveError(Graphic);
  } catch (...) {
    if (!closed) fi.FreeImage_CloseMultiBitmap(multi, Flags);
    throw;
  }
}

void AppendStreamWithFreeImage(TDibGraphic& Graphic, TStream& Stream, FREE_IMAGE_FORMAT Fif, int Flags,
                               const TQuorrantProgressEvent& OnProgress, const TFreeImageBitmapEvent& BeforeSave) {
  Report(Graphic, OnProgress, 0);
  const std::string workFile = CreateTempFile("qr", "tmp");
  struct TRemove {
    const std::string& Name;
    ~TRemove() { std::remove(Name.c_str()); }
  } removeWorkFile{workFile};
  {
    TFileStream work(workFile, TFileMode::fmCreate);
    work.CopyFrom(Stream, 0);
  }
  Report(Graphic, OnProgress, 10);
  AppendFileWithFreeImage(Graphic, workFile, Fif, Flags, OnProgress, BeforeSave);
  Report(Graphic, OnProgress, 90);
  TFileStream work(workFile, TFileMode::fmOpenRead);
  Stream.SetSize(0);
  Stream.SetPosition(0);
  Stream.CopyFrom(work, 0);
  Report(Graphic, OnProgress, 100);
}

// --- packed DIBs --------------------------------------------------------------------------------

std::vector<std::uint8_t> FreeImageToDibHandle(FIBITMAP* Bitmap) {
  std::vector<std::uint8_t> dib = FreeImageDibHeader(Bitmap);
  const std::uint8_t* bits = FreeImage().FreeImage_GetBits(Bitmap);
  dib.insert(dib.end(), bits, bits + PixelBytes(Bitmap));
  return dib;
}

FIBITMAP* DibHandleToFreeImage(const std::vector<std::uint8_t>& Dib, bool IsTiff) {
  if (Dib.size() < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER header;
  std::memcpy(&header, Dib.data(), sizeof header);
  // The palette follows the header only below 16 bits.
  const std::size_t colors = header.biBitCount < 16 ? header.biClrUsed : 0;
  const std::size_t pixelOffset = sizeof header + 4 * colors;
  if (Dib.size() < pixelOffset) return nullptr;
  return MakeFreeImageBitmap(header, Dib.data() + sizeof header, colors, std::span(Dib).subspan(pixelOffset), IsTiff);
}

}  // namespace tav
