#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/exceptions.h"

namespace Exiv2 {
class Image;
}

namespace tav {

/// An error of the metadata reader or writer; the message is the user's text.
class EMetadataError : public Exception {
 public:
  using Exception::Exception;
};

/// Raised when metadata is to be written into a file that cannot hold it ("Unsupported
/// graphic format"); the file is then left as it was.
class EUnsupportedGraphicFormat : public EMetadataError {
 public:
  EUnsupportedGraphicFormat() : EMetadataError("Unsupported graphic format") {}
};

/// Prepares the metadata library for use from several threads. Call it once from main()
/// before any worker starts; the objects below also call it, so tests need not.
void InitializeMetadataLibrary();
/// The metadata library's version as it reports it ("0.27.6").
std::string MetadataLibraryVersion();

/// True when Data holds a file format that takes Exif and IPTC blocks here: JPEG, PSD or
/// TIFF, recognised by content, not by name.
bool CanHoldMetadata(const std::uint8_t* Data, std::size_t Size);

/// One metadata block (Exif, IPTC, XMP, colour profile or JPEG comment) taken from a
/// picture file and written into another.
/// Every load replaces the content or empties it, so nothing of one file can reach the
/// output of another. Objects are independent: different threads may use different
/// objects at the same time.
class TMetadataBlock {
 public:
  virtual ~TMetadataBlock() = default;

  /// Reads the block of a JPEG, PSD or TIFF file, replacing the content; a file without
  /// such a block, of another format, or whose metadata cannot be parsed empties the
  /// object. Raises EFOpenError when the file cannot be opened.
  void LoadFromGraphic(const std::string& FileName);
  /// As LoadFromGraphic for a file's bytes already in memory (read once when a picture is
  /// loaded). The bytes are not kept.
  void LoadFromBytes(const std::uint8_t* Data, std::size_t Size);

  /// Writes the block into a JPEG, PSD or TIFF file in place of the file's own, keeping
  /// the rest of the file; an empty object removes the file's block. The file is replaced
  /// only when the new content is complete. Raises EUnsupportedGraphicFormat for any other
  /// format and EMetadataError when the block cannot be written, both without changing
  /// the file; EFOpenError when it cannot be read, EFCreateError when it cannot be written.
  void SaveToGraphic(const std::string& FileName) const;
  /// As SaveToGraphic for an encoded file in memory, so that the output file is written
  /// once. Encoded is left as it was when this raises.
  void SaveToMemory(std::vector<std::uint8_t>& Encoded) const;

  /// Empties the object.
  virtual void Clear() = 0;
  virtual bool IsEmpty() const = 0;
  /// The number of entries (tags or data sets).
  virtual std::size_t Count() const = 0;
  /// The value of the first entry with the library's key ("Exif.Image.Orientation",
  /// "Iptc.Application2.Caption", "Xmp.dc.description") as text; empty when there is none.
  virtual std::string ValueText(const std::string& Key) const = 0;
  /// Every entry as (key, value text), in the block's order.
  virtual std::vector<std::pair<std::string, std::string>> Entries() const = 0;

 protected:
  TMetadataBlock() = default;
  TMetadataBlock(const TMetadataBlock&) = default;
  TMetadataBlock& operator=(const TMetadataBlock&) = default;

 private:
  friend class TMetadataFile;

  /// Takes the block of an image whose metadata was read.
  virtual void TakeFrom(Exiv2::Image& Image) = 0;
  /// Puts the block into an image before its metadata is written.
  virtual void PutInto(Exiv2::Image& Image) const = 0;
};

/// Writes several blocks (Exif, IPTC, ...) into an encoded file in one pass: what
/// SaveToMemory of each does, with one parse and one copy of the file. Raises as
/// SaveToMemory; Encoded is left as it was when this raises.
void WriteMetadataToMemory(std::vector<std::uint8_t>& Encoded,
                           std::initializer_list<const TMetadataBlock*> Blocks);

}  // namespace tav
