#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/dib_graphic.h"

namespace tav {

/// The compression a TIFF page is saved with.
enum class TTiffCompression : std::uint8_t {
  tcNone,
  tcPackbits,
  tcGroup3_1d,
  tcGroup3_2d,
  tcGroup4,
  tcZLib,
  tcJPEG,
  tcLZW,
  tcNotSupported,
};

/// The name used in messages ("CCITT Group 4"); empty for tcNotSupported.
std::string TiffCompressionName(TTiffCompression Compression);
/// Whether pictures of Format may be saved with Compression.
bool TiffCompressionAllowed(TImageFormat Format, TTiffCompression Compression);

/// The nine text tags the codec reads and writes, in the order of their fields.
enum class TTiffTextTag : std::uint8_t {
  DocumentName,
  ImageDescription,
  Make,
  Model,
  PageName,
  Software,
  DateTime,
  Artist,
  HostComputer,
};
inline constexpr std::size_t kTiffTextTagCount = 9;

/// What the codec takes from one page's directory. A tag that is missing, or stored in
/// a form that cannot be read, is absent; a text value is cut at its first NUL.
struct TTiffPageTags {
  std::optional<std::uint16_t> Compression;
  std::optional<std::uint16_t> Photometric;
  std::optional<std::uint16_t> Orientation;
  std::array<std::optional<std::string>, kTiffTextTagCount> Text;
  std::optional<std::uint16_t> BitsPerSample;    ///< of the first sample
  std::optional<std::uint16_t> SamplesPerPixel;

  std::optional<std::string>& operator[](TTiffTextTag Tag) { return Text[static_cast<std::size_t>(Tag)]; }
  const std::optional<std::string>& operator[](TTiffTextTag Tag) const {
    return Text[static_cast<std::size_t>(Tag)];
  }
  friend bool operator==(const TTiffPageTags&, const TTiffPageTags&) = default;
};

/// Reads the directories of the first MaxPages pages of the classic TIFF (either byte
/// order) that starts at the stream's position, and keeps that position. The walk ends
/// early, without an error, at a directory that lies outside the stream, is cut short
/// or was visited before, and after a bounded amount of reading, so a hostile file
/// neither loops nor makes it allocate much; text values longer than 1 MiB are skipped.
/// Answers no pages for a stream that is not a classic TIFF.
std::vector<TTiffPageTags> ReadTiffPageTags(TStream& Stream, int MaxPages);

/// The orientation still to apply to a page after the library decoded it. The library
/// decodes YCbCr and CIELab pages through libtiff's RGBA reader, which already mirrors
/// them as Orientation asks but cannot swap their sides; other pages come as stored.
/// Answers a value from 1 to 8 (1 for a missing or meaningless tag).
std::uint16_t TiffOrientationToApply(const TTiffPageTags& Page);

/// The DIB image's codec for TIFF files: FreeImage decodes and encodes the pixels; the
/// codec adds the compression choice, the nine text tags, the Orientation tag and
/// multi-page files.
class TTiffGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TTiffGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TTiffGraphic>(); }

  /// "II*\0" or "MM\0*" at the stream's position; the position is kept.
  static bool CanRead(TStream& Stream);
  static std::string PrimaryFileExt() { return "tif"; }

  /// The DIB image's NewImage; then the default compression of the format: tcGroup4 for
  /// black and white, tcPackbits otherwise.
  void NewImage(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* pPalette,
                std::uint16_t InXDotsPerInch, std::uint16_t InYDotsPerInch) override;
  /// The DIB image's Assign; from another TTiffGraphic the compression comes along
  /// unchecked, the text tags do not.
  void Assign(const TPersistent* Source) override;

  using TDibGraphic::GetImageCount;
  int GetImageCount(TStream& Stream) override;
  /// Decodes page ImageToLoad (from 1). Text tags present in the page replace the
  /// fields; the page's Compression tag sets the compression unchecked; the picture is
  /// turned upright by its Orientation tag, keeping that compression.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;
  /// Writes one page with the compression and the text tags; DateTime and Software
  /// default to the current local time and "Quorrant Image Library". Raises
  /// EQuorrantError "Unable to save with class TTiffGraphic" when the library refuses.
  void SaveToStream(TStream& Stream) override;
  /// Appends the picture, in its own format and with the text tags, as a new page of
  /// the TIFF held in the whole stream (or file). The library re-encodes the earlier
  /// pages with this page's compression where they allow it; their text tags and their
  /// orientation are kept.
  void AppendToStream(TStream& Stream) override;
  void AppendToFile(const std::string& FileName) override;
  /// Nothing, not even an empty file, when ImageCount is below 1; otherwise the file is
  /// created with picture 1 and each further picture appended.
  void MultiSaveToFile(const std::string& FileName, int ImageCount,
                       const TGetGraphicMethod& OnGetGraphic) override;

  TTiffCompression Compression() const { return FCompression; }
  /// Raises EQuorrantError "%s compression not supported with %s images" (and keeps the
  /// compression) when the current image format does not allow Value.
  void SetCompression(TTiffCompression Value);

  /// The field of a text tag.
  std::string& TextTag(TTiffTextTag Tag);
  const std::string& TextTag(TTiffTextTag Tag) const;

  /// The text tags as a save writes them: each field cut at its first NUL; an empty
  /// field absent, but DateTime and Software never (they take their defaults).
  TTiffPageTags TagsToWrite() const;

  /// The text tags, 8-bit strings set freely; a new object has them empty.
  std::string DocumentNameTag;
  std::string ImageDescriptionTag;
  std::string ScannerMakeTag;   ///< "Make"
  std::string ScannerModelTag;  ///< "Model"
  std::string PageNameTag;
  std::string SoftwareTag;
  std::string DateTimeTag;
  std::string ArtistTag;
  std::string HostComputerTag;

 private:
  /// Turns the decoded picture upright; the compression and the drawing attributes
  /// stay as they were.
  void ApplyOrientation(std::uint16_t Orientation);
  /// After the library appended a page to Tiff: gives the new page the text tags and
  /// the earlier pages back what the library's rewrite dropped of Earlier.
  void TagAppendedPage(TStream& Tiff, const std::vector<TTiffPageTags>& Earlier) const;

  TTiffCompression FCompression = TTiffCompression::tcNone;
};

}  // namespace tav
