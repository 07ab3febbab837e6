#include "freeimage/tiff_graphic.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_set>

#include "freeimage/freeimage_bridge.h"
#include "imaging/geometric_transforms.h"
#include "platform/format.h"

namespace tav {

namespace {

// --- compressions -------------------------------------------------------------------------

struct TCompressionInfo {
  const char* Name;
  int SaveFlag;
};

// In the order of TTiffCompression.
constexpr TCompressionInfo kCompressions[] = {
    {"None", TIFF_NONE},
    {"Packbits", TIFF_PACKBITS},
    {"CCITT Group 3, 1D", TIFF_CCITTFAX3},
    {"CCITT Group 3, 2D", TIFF_CCITTFAX3},
    {"CCITT Group 4", TIFF_CCITTFAX4},
    {"ZLib", TIFF_DEFLATE},
    {"JPEG", TIFF_JPEG},
    {"LZW", TIFF_LZW},
    {"", TIFF_NONE},
};

const TCompressionInfo& CompressionInfo(TTiffCompression Compression) {
  const auto index = static_cast<std::size_t>(Compression);
  return kCompressions[index < std::size(kCompressions) ? index : std::size(kCompressions) - 1];
}

constexpr unsigned Bit(TTiffCompression Compression) {
  return 1u << static_cast<unsigned>(Compression);
}

/// The library's save flag; the two Group 3 values and tcNotSupported share one.
int SaveFlag(TTiffCompression Compression) {
  return CompressionInfo(Compression).SaveFlag;
}

/// The compression a Compression tag value names; values without a name of their own
/// (Adobe Deflate among them) count as Packbits.
TTiffCompression CompressionFromTag(std::uint32_t TagValue) {
  using enum TTiffCompression;
  switch (TagValue) {
    case 1: return tcNone;
    case 2: return tcGroup3_1d;
    case 3: return tcGroup3_2d;
    case 4: return tcGroup4;
    case 5: return tcLZW;
    case 6:
    case 7: return tcJPEG;
    case 32773: return tcPackbits;
    case 32946: return tcZLib;
    default: return tcPackbits;
  }
}

// --- reading directories ------------------------------------------------------------------

constexpr std::uint16_t kTagBitsPerSample = 258;
constexpr std::uint16_t kTagCompression = 259;
constexpr std::uint16_t kTagPhotometric = 262;
constexpr std::uint16_t kTagOrientation = 274;
constexpr std::uint16_t kTagSamplesPerPixel = 277;

constexpr std::uint16_t kTextTagNumbers[kTiffTextTagCount] = {269, 270, 271, 272, 285, 305, 306, 315, 316};

// The limits that keep a hostile file cheap: pages walked, bytes read in one walk, and
// the length of one text value.
constexpr int kMaxTiffPages = 65536;
constexpr std::uint64_t kReadBudget = std::uint64_t{64} << 20;
constexpr std::uint64_t kMaxTextBytes = std::uint64_t{1} << 20;

constexpr std::uint64_t kEntrySize = 12;

bool IsTiffHeader(const std::uint8_t* Bytes) {
  return std::memcmp(Bytes, "II*\0", 4) == 0 || std::memcmp(Bytes, "MM\0*", 4) == 0;
}

/// Bounded random access to the TIFF that starts at a stream's position; every read
/// is checked against the stream's size and the walk's budget first.
class TTiffBytes {
 public:
  explicit TTiffBytes(TStream& Stream) : FStream(Stream), FBase(Stream.Position()) {
    const std::int64_t size = Stream.Size() - FBase;
    FSize = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  }
  // Restores the position also when a stream error ends the walk.
  ~TTiffBytes() {
    try {
      FStream.SetPosition(FBase);
    } catch (...) {
    }
  }
  TTiffBytes(const TTiffBytes&) = delete;
  TTiffBytes& operator=(const TTiffBytes&) = delete;

  bool Read(std::uint64_t Offset, void* Buffer, std::uint64_t Count) {
    if (Offset > FSize || Count > FSize - Offset || Count > FBudget) return false;
    FBudget -= Count;
    FStream.SetPosition(FBase + static_cast<std::int64_t>(Offset));
    return FStream.Read(Buffer, static_cast<std::int64_t>(Count)) == static_cast<std::int64_t>(Count);
  }

  void SetBigEndian(bool Value) { FBigEndian = Value; }
  std::uint16_t U16(const std::uint8_t* p) const {
    return static_cast<std::uint16_t>(FBigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
  }
  std::uint32_t U32(const std::uint8_t* p) const {
    return FBigEndian
               ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
               : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
                     p[0];
  }

 private:
  TStream& FStream;
  std::int64_t FBase;
  std::uint64_t FSize = 0;
  std::uint64_t FBudget = kReadBudget;
  bool FBigEndian = false;
};

/// One 12-byte directory entry; Offset is where the entry starts in the file.
struct TEntry {
  std::uint16_t Tag;
  std::uint16_t Type;
  std::uint32_t Count;
  std::uint64_t Offset;
};

/// Bytes per value of the types the codec reads (BYTE, ASCII, SHORT, LONG, SBYTE,
/// UNDEFINED); 0 for any other type.
std::uint64_t TypeSize(std::uint16_t Type) {
  switch (Type) {
    case 1:
    case 2:
    case 6:
    case 7: return 1;
    case 3: return 2;
    case 4: return 4;
    default: return 0;
  }
}

/// Where the entry's values start: in the entry itself when they fit into its 4-byte
/// value field, else at the offset that field holds.
std::uint64_t ValueOffset(TTiffBytes& Bytes, const TEntry& Entry, const std::uint8_t* Raw) {
  return TypeSize(Entry.Type) * Entry.Count <= 4 ? Entry.Offset + 8 : Bytes.U32(Raw + 8);
}

/// The first value of a BYTE, SHORT or LONG entry when it fits 16 bits.
std::optional<std::uint16_t> ReadShort(TTiffBytes& Bytes, const TEntry& Entry, const std::uint8_t* Raw) {
  const std::uint64_t size = TypeSize(Entry.Type);
  if (Entry.Count == 0 || size == 0 || Entry.Type == 2 || Entry.Type == 6 || Entry.Type == 7)
    return std::nullopt;
  std::uint8_t value[4];
  if (!Bytes.Read(ValueOffset(Bytes, Entry, Raw), value, size)) return std::nullopt;
  const std::uint32_t v = size == 1 ? value[0] : size == 2 ? Bytes.U16(value) : Bytes.U32(value);
  if (v > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

/// An 8-bit text entry cut at its first NUL.
std::optional<std::string> ReadText(TTiffBytes& Bytes, const TEntry& Entry, const std::uint8_t* Raw) {
  if (Entry.Count == 0 || Entry.Count > kMaxTextBytes || TypeSize(Entry.Type) != 1) return std::nullopt;
  std::string text(Entry.Count, '\0');
  if (!Bytes.Read(ValueOffset(Bytes, Entry, Raw), text.data(), Entry.Count)) return std::nullopt;
  text.resize(std::strlen(text.c_str()));
  return text;
}

/// Reads the directory at Offset into Page; answers the next directory's offset (0 at
/// the end), or nullopt when there is no readable directory at Offset.
std::optional<std::uint32_t> ReadDirectory(TTiffBytes& Bytes, std::uint64_t Offset, TTiffPageTags& Page) {
  std::uint8_t countBytes[2];
  if (!Bytes.Read(Offset, countBytes, 2)) return std::nullopt;
  const std::uint16_t count = Bytes.U16(countBytes);
  // A directory without entries is no page (the decoder rejects it too).
  if (count == 0) return std::nullopt;
  std::vector<std::uint8_t> raw(count * kEntrySize);
  if (!Bytes.Read(Offset + 2, raw.data(), raw.size())) return std::nullopt;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t* e = raw.data() + i * kEntrySize;
    const TEntry entry{Bytes.U16(e), Bytes.U16(e + 2), Bytes.U32(e + 4), Offset + 2 + i * kEntrySize};
    // Of a tag given twice, the first counts.
    auto readShortOnce = [&](std::optional<std::uint16_t>& Field) {
      if (!Field) Field = ReadShort(Bytes, entry, e);
    };
    switch (entry.Tag) {
      case kTagCompression: readShortOnce(Page.Compression); break;
      case kTagPhotometric: readShortOnce(Page.Photometric); break;
      case kTagOrientation: readShortOnce(Page.Orientation); break;
      case kTagBitsPerSample: readShortOnce(Page.BitsPerSample); break;
      case kTagSamplesPerPixel: readShortOnce(Page.SamplesPerPixel); break;
      default:
        for (std::size_t t = 0; t < kTiffTextTagCount; ++t)
          if (entry.Tag == kTextTagNumbers[t] && !Page.Text[t]) Page.Text[t] = ReadText(Bytes, entry, e);
    }
  }
  // A directory whose next offset is cut off still counts; the chain ends there.
  std::uint8_t next[4];
  if (!Bytes.Read(Offset + 2 + raw.size(), next, 4)) return 0;
  return Bytes.U32(next);
}

// --- writing tags with libtiff ------------------------------------------------------------

// libtiff's I/O procedures over a TStream; the TIFF starts at offset 0 of the stream.
// No exception may cross them.
tmsize_t TiffStreamRead(thandle_t Handle, void* Buffer, tmsize_t Size) {
  try {
    return static_cast<tmsize_t>(static_cast<TStream*>(Handle)->Read(Buffer, Size));
  } catch (...) {
    return -1;
  }
}

tmsize_t TiffStreamWrite(thandle_t Handle, void* Buffer, tmsize_t Size) {
  try {
    return static_cast<tmsize_t>(static_cast<TStream*>(Handle)->Write(Buffer, Size));
  } catch (...) {
    return -1;
  }
}

toff_t TiffStreamSeek(thandle_t Handle, toff_t Offset, int Whence) {
  const TSeekOrigin origin = Whence == SEEK_CUR   ? TSeekOrigin::soCurrent
                             : Whence == SEEK_END ? TSeekOrigin::soEnd
                                                  : TSeekOrigin::soBeginning;
  try {
    // Relative seeks come as the two's complement of a negative offset.
    return static_cast<toff_t>(
        static_cast<TStream*>(Handle)->Seek(static_cast<std::int64_t>(Offset), origin));
  } catch (...) {
    return static_cast<toff_t>(-1);
  }
}

toff_t TiffStreamSize(thandle_t Handle) {
  try {
    return static_cast<toff_t>(static_cast<TStream*>(Handle)->Size());
  } catch (...) {
    return 0;
  }
}

int TiffStreamClose(thandle_t) {
  return 0;
}
int TiffStreamMap(thandle_t, void**, toff_t*) {
  return 0;
}
void TiffStreamUnmap(thandle_t, void*, toff_t) {}

struct TTiffCloser {
  void operator()(TIFF* Tiff) const { TIFFClose(Tiff); }
};

/// New tag values for page Page (from 0): each text tag set or, when absent, removed;
/// Orientation set when present. Compression and Photometric are not written.
struct TTagEdit {
  int Page;
  TTiffPageTags Tags;
};

/// Rewrites the directories of the edited pages of the TIFF held in Stream, in place.
/// Answers false when libtiff cannot open the file or write a directory.
bool RewriteTiffTags(TStream& Stream, const std::vector<TTagEdit>& Edits) {
  Stream.SetPosition(0);
  const std::unique_ptr<TIFF, TTiffCloser> tiff(
      TIFFClientOpen("tiff", "r+", &Stream, TiffStreamRead, TiffStreamWrite, TiffStreamSeek, TiffStreamClose,
                     TiffStreamSize, TiffStreamMap, TiffStreamUnmap));
  if (!tiff) return false;
  for (const TTagEdit& edit : Edits) {
    if (!TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(edit.Page))) return false;
    for (std::size_t t = 0; t < kTiffTextTagCount; ++t) {
      const std::optional<std::string>& text = edit.Tags.Text[t];
      if (!text)
        TIFFUnsetField(tiff.get(), kTextTagNumbers[t]);
      else if (!TIFFSetField(tiff.get(), kTextTagNumbers[t], text->c_str()))
        return false;
    }
    if (edit.Tags.Orientation && !TIFFSetField(tiff.get(), TIFFTAG_ORIENTATION, *edit.Tags.Orientation))
      return false;
    if (!TIFFRewriteDirectory(tiff.get())) return false;
  }
  return true;
}

[[noreturn]] void RaiseUnableToSave(const TDibGraphic& Graphic) {
  throw EQuorrantError(Format("Unable to save with class %s", Graphic.ClassName()));
}

std::string CurrentDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
  return text;
}

constexpr std::string TTiffGraphic::*kTextFields[kTiffTextTagCount] = {
    &TTiffGraphic::DocumentNameTag, &TTiffGraphic::ImageDescriptionTag, &TTiffGraphic::ScannerMakeTag,
    &TTiffGraphic::ScannerModelTag, &TTiffGraphic::PageNameTag,         &TTiffGraphic::SoftwareTag,
    &TTiffGraphic::DateTimeTag,     &TTiffGraphic::ArtistTag,           &TTiffGraphic::HostComputerTag,
};

}  // namespace

// --- free functions -------------------------------------------------------------------------

std::string TiffCompressionName(TTiffCompression Compression) {
  return CompressionInfo(Compression).Name;
}

bool TiffCompressionAllowed(TImageFormat Format, TTiffCompression Compression) {
  using enum TTiffCompression;
  constexpr unsigned kPalette = Bit(tcNone) | Bit(tcPackbits) | Bit(tcZLib) | Bit(tcLZW);
  unsigned allowed = 0;
  switch (Format) {
    case TImageFormat::ifBlackWhite:
      allowed = kPalette | Bit(tcGroup3_1d) | Bit(tcGroup3_2d) | Bit(tcGroup4);
      break;
    case TImageFormat::ifGray16:
    case TImageFormat::ifColor16:
    case TImageFormat::ifColor256: allowed = kPalette; break;
    case TImageFormat::ifGray256:
    case TImageFormat::ifTrueColor: allowed = kPalette | Bit(tcJPEG); break;
  }
  return static_cast<unsigned>(Compression) < 32 && (allowed & Bit(Compression)) != 0;
}

std::vector<TTiffPageTags> ReadTiffPageTags(TStream& Stream, int MaxPages) {
  std::vector<TTiffPageTags> pages;
  TTiffBytes bytes(Stream);
  std::uint8_t header[8];
  if (!bytes.Read(0, header, 8) || !IsTiffHeader(header)) return pages;
  bytes.SetBigEndian(header[0] == 'M');
  std::uint32_t offset = bytes.U32(header + 4);
  std::unordered_set<std::uint32_t> visited;
  const int maxPages = std::min(MaxPages, kMaxTiffPages);
  while (offset != 0 && static_cast<int>(pages.size()) < maxPages && visited.insert(offset).second) {
    TTiffPageTags page;
    const std::optional<std::uint32_t> next = ReadDirectory(bytes, offset, page);
    if (!next) break;
    pages.push_back(std::move(page));
    offset = *next;
  }
  return pages;
}

std::uint16_t TiffOrientationToApply(const TTiffPageTags& Page) {
  const std::uint16_t orientation = Page.Orientation.value_or(1);
  if (orientation < 1 || orientation > 8) return 1;
  const bool mirroredByDecoder =
      Page.Photometric == PHOTOMETRIC_YCBCR || Page.Photometric == PHOTOMETRIC_CIELAB;
  if (!mirroredByDecoder) return orientation;
  // libtiff's reader treats 5 to 8 as 1 to 4, so the swap of sides remains: for 5 and
  // 7 a transposition (5 on the mirrored pixels), for 6 and 8 a transversion (7).
  constexpr std::uint16_t kRemaining[9] = {1, 1, 1, 1, 1, 5, 7, 5, 7};
  return kRemaining[orientation];
}

// --- TTiffGraphic ---------------------------------------------------------------------------

bool TTiffGraphic::CanRead(TStream& Stream) {
  std::uint8_t magic[4];
  return PeekBuffer(Stream, magic, 4) == 4 && IsTiffHeader(magic);
}

void TTiffGraphic::NewImage(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* pPalette,
                            std::uint16_t InXDotsPerInch, std::uint16_t InYDotsPerInch) {
  TDibGraphic::NewImage(Width, Height, ImageFormat, pPalette, InXDotsPerInch, InYDotsPerInch);
  SetCompression(ImageFormat == TImageFormat::ifBlackWhite ? TTiffCompression::tcGroup4
                                                           : TTiffCompression::tcPackbits);
}

void TTiffGraphic::Assign(const TPersistent* Source) {
  TDibGraphic::Assign(Source);
  if (const auto* tiff = dynamic_cast<const TTiffGraphic*>(Source)) FCompression = tiff->FCompression;
}

void TTiffGraphic::SetCompression(TTiffCompression Value) {
  if (!TiffCompressionAllowed(ImageFormat(), Value))
    throw EQuorrantError(Format("%s compression not supported with %s images", TiffCompressionName(Value),
                                ImageFormatName(ImageFormat())));
  FCompression = Value;
}

std::string& TTiffGraphic::TextTag(TTiffTextTag Tag) {
  return this->*kTextFields[static_cast<std::size_t>(Tag)];
}

const std::string& TTiffGraphic::TextTag(TTiffTextTag Tag) const {
  return this->*kTextFields[static_cast<std::size_t>(Tag)];
}

int TTiffGraphic::GetImageCount(TStream& Stream) {
  return GetFreeImagePageCount(Stream, FIF_TIFF);
}

void TTiffGraphic::SingleLoadFromStream(TStream& Stream, int ImageToLoad) {
  // The library keeps neither Compression nor Orientation of a TIFF page in its
  // metadata, so the page's own directory is read, before the library moves the stream.
  const std::vector<TTiffPageTags> pages =
      ImageToLoad >= 1 ? ReadTiffPageTags(Stream, ImageToLoad) : std::vector<TTiffPageTags>{};
  const TTiffPageTags page = static_cast<int>(pages.size()) == ImageToLoad ? pages.back() : TTiffPageTags{};
  // The library stops the whole process on an assertion for samples narrower than a byte
  // with more than one sample per pixel; no real picture is stored that way. A missing
  // BitsPerSample means 1, as libtiff reads it.
  if (page.BitsPerSample.value_or(1) < 8 && page.SamplesPerPixel.value_or(1) > 1)
    throw EInvalidGraphic(Format("Unable to load with class %s", ClassName()));
  LoadWithFreeImage(
      Stream, FIF_TIFF, ImageToLoad, 0, *this, OnReadWriteProgress,
      [&](FIBITMAP*) {
        // A tag the page lacks leaves its field as an earlier load set it.
        for (std::size_t t = 0; t < kTiffTextTagCount; ++t)
          if (page.Text[t]) this->*kTextFields[t] = *page.Text[t];
      },
      [&](FIBITMAP*) {
        if (page.Compression) FCompression = CompressionFromTag(*page.Compression);
        ApplyOrientation(TiffOrientationToApply(page));
      });
}

void TTiffGraphic::ApplyOrientation(std::uint16_t Orientation) {
  if (Orientation < 2 || Orientation > 8) return;
  // Each transform makes a new picture, which resets the compression and the drawing
  // attributes; a tag in the file must not change what the caller set.
  const TTiffCompression compression = FCompression;
  const TRgb background = BackgroundColor;
  const bool overwriteBackground = OverwriteFileBackground;
  const TTransparentPixel transparentPixel = TransparentPixel;
  const TRgb transparentColor = TransparentColor;
  tav::ApplyOrientation(*this, Orientation);
  FCompression = compression;
  BackgroundColor = background;
  OverwriteFileBackground = overwriteBackground;
  TransparentPixel = transparentPixel;
  TransparentColor = transparentColor;
}

TTiffPageTags TTiffGraphic::TagsToWrite() const {
  TTiffPageTags tags;
  for (std::size_t t = 0; t < kTiffTextTagCount; ++t) {
    std::string value = (this->*kTextFields[t]).c_str();  // cut at the first NUL
    if (value.empty() && static_cast<TTiffTextTag>(t) == TTiffTextTag::DateTime) value = CurrentDateTime();
    if (value.empty() && static_cast<TTiffTextTag>(t) == TTiffTextTag::Software)
      value = "Quorrant Image Library";
    if (!value.empty()) tags.Text[t] = std::move(value);
  }
  return tags;
}

void TTiffGraphic::SaveToStream(TStream& Stream) {
  // The library writes no text tags into TIFF files: they are added to the encoded
  // file, which reaches the caller's stream only when complete.
  TMemoryStream encoded;
  SaveWithFreeImage(*this, encoded, FIF_TIFF, SaveFlag(FCompression), OnReadWriteProgress,
                    TImageFormats::All(), TImageFormat::ifTrueColor);
  if (!RewriteTiffTags(encoded, {{0, TagsToWrite()}})) RaiseUnableToSave(*this);
  encoded.SaveToStream(Stream);
}

void TTiffGraphic::AppendToFile(const std::string& FileName) {
  std::vector<TTiffPageTags> earlier;
  {
    TFileStream file(FileName, TFileMode::fmOpenRead);
    earlier = ReadTiffPageTags(file, kMaxTiffPages);
  }
  AppendFileWithFreeImage(*this, FileName, FIF_TIFF, SaveFlag(FCompression), OnReadWriteProgress);
  TFileStream file(FileName, TFileMode::fmOpenReadWrite);
  TagAppendedPage(file, earlier);
}

void TTiffGraphic::AppendToStream(TStream& Stream) {
  // The library appends to the TIFF that fills the whole stream.
  Stream.SetPosition(0);
  const std::vector<TTiffPageTags> earlier = ReadTiffPageTags(Stream, kMaxTiffPages);
  AppendStreamWithFreeImage(*this, Stream, FIF_TIFF, SaveFlag(FCompression), OnReadWriteProgress);
  TagAppendedPage(Stream, earlier);
  Stream.Seek(0, TSeekOrigin::soEnd);
}

void TTiffGraphic::TagAppendedPage(TStream& Tiff, const std::vector<TTiffPageTags>& Earlier) const {
  Tiff.SetPosition(0);
  const std::vector<TTiffPageTags> pages = ReadTiffPageTags(Tiff, kMaxTiffPages);
  if (pages.empty()) RaiseUnableToSave(*this);
  // The library appends by decoding every earlier page and encoding it again, which
  // drops their text tags and their orientation; they get back what they had.
  std::vector<TTagEdit> edits;
  for (std::size_t i = 0; i + 1 < pages.size() && i < Earlier.size(); ++i) {
    TTagEdit edit{static_cast<int>(i), {}};
    edit.Tags.Text = Earlier[i].Text;
    // A re-encoded page holds the pixels as the library decoded them, so it needs only
    // what the decoder left undone of its orientation; a page copied as it was still
    // carries its own tag.
    const bool copied =
        pages[i].Orientation == Earlier[i].Orientation && pages[i].Photometric == Earlier[i].Photometric;
    const std::uint16_t orientation = TiffOrientationToApply(Earlier[i]);
    if (!copied && orientation != pages[i].Orientation.value_or(1)) edit.Tags.Orientation = orientation;
    if (edit.Tags.Text != pages[i].Text || edit.Tags.Orientation) edits.push_back(std::move(edit));
  }
  edits.push_back({static_cast<int>(pages.size()) - 1, TagsToWrite()});
  if (!RewriteTiffTags(Tiff, edits)) RaiseUnableToSave(*this);
}

void TTiffGraphic::MultiSaveToFile(const std::string& FileName, int ImageCount,
                                   const TGetGraphicMethod& OnGetGraphic) {
  if (ImageCount < 1) return;
  TDibGraphic::MultiSaveToFile(FileName, ImageCount, OnGetGraphic);
}

}  // namespace tav
