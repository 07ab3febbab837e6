#include "app/metadata/metadata_block.h"

#include "app/metadata/metadata_file.h"

#include "app/metadata/icc_profile.h"

#include <exiv2/exiv2.hpp>
#include <limits>
#include <mutex>

#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/safe_file_writer.h"
#include "platform/stream.h"

namespace tav {
namespace {

std::mutex gXmpMutex;

// The XMP toolkit inside the library keeps global state; every parse takes this lock.
void LockXmp(void* Data, bool Lock) {
  auto* mutex = static_cast<std::mutex*>(Data);
  if (Lock) {
    mutex->lock();
  } else {
    mutex->unlock();
  }
}

bool IsMetadataType(int Type) {
  return Type == Exiv2::ImageType::jpeg || Type == Exiv2::ImageType::tiff || Type == Exiv2::ImageType::psd;
}

// Files whose metadata is read but never written here: camera raw (most raw formats are
// TIFF underneath; these are the library's own types; CR3 is ISO base media).
bool IsReadOnlyMetadataType(int Type) {
  switch (Type) {
    case Exiv2::ImageType::cr2:
    case Exiv2::ImageType::crw:
    case Exiv2::ImageType::mrw:
    case Exiv2::ImageType::orf:
    case Exiv2::ImageType::raf:
    case Exiv2::ImageType::rw2:
    case Exiv2::ImageType::bmff:
      return true;
    default:
      return false;
  }
}

// A picture file in memory made by the library, only to hand blocks over.
std::unique_ptr<Exiv2::Image> CarrierImage() {
  InitializeMetadataLibrary();
  return Exiv2::ImageFactory::create(Exiv2::ImageType::jpeg);
}

long CheckedLength(std::size_t Size) {
  if (Size > static_cast<std::size_t>(std::numeric_limits<long>::max()))
    throw EMetadataError("The picture is too large for its metadata to be read");
  return static_cast<long>(Size);
}

// The library's type of a file in memory; none when it does not know the bytes.
int ProbeType(const std::uint8_t* Data, std::size_t Size) {
  InitializeMetadataLibrary();
  if (Data == nullptr || Size == 0) return Exiv2::ImageType::none;
  try {
    return Exiv2::ImageFactory::getType(Data, CheckedLength(Size));
  } catch (const Exiv2::AnyError&) {
    // Some of the library's format probes raise on bytes they half recognise.
    return Exiv2::ImageType::none;
  }
}

}  // namespace

std::string MetadataLibraryVersion() { return Exiv2::versionString(); }

void InitializeMetadataLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::XmpParser::initialize(LockXmp, &gXmpMutex);
    // Its warnings about odd tags would end up on the command line's standard error.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // Canon's CR3 raw files; HEIF files never reach the library (their blocks are read
    // through the HEIF decoder).
    Exiv2::enableBMFF(true);
  });
}

bool CanHoldMetadata(const std::uint8_t* Data, std::size_t Size) {
  return IsMetadataType(ProbeType(Data, Size));
}

void TMetadataFile::LoadFromGraphic(const std::string& FileName, std::span<TMetadataBlock* const> Blocks) {
  InitializeMetadataLibrary();
  // Opening it ourselves raises the platform's error for a missing or unreadable file;
  // the library would only answer an unknown type.
  { TFileStream check(FileName, TFileMode::fmOpenRead); }
  try {
    if (IsMetadataType(Exiv2::ImageFactory::getType(FileName))) {
      const auto image = Exiv2::ImageFactory::open(FileName);
      image->readMetadata();
      for (TMetadataBlock* block : Blocks) block->TakeFrom(*image);
      return;
    }
  } catch (const std::exception&) {
    // Damaged metadata is as good as none: the picture itself may still be captioned.
  }
  for (TMetadataBlock* block : Blocks) block->Clear();
}

void TMetadataFile::LoadFromBytes(const std::uint8_t* Data, std::size_t Size,
                                  std::span<TMetadataBlock* const> Blocks) {
  try {
    const int type = ProbeType(Data, Size);
    if (IsMetadataType(type) || IsReadOnlyMetadataType(type)) {
      const auto image = Exiv2::ImageFactory::open(Data, CheckedLength(Size));
      image->readMetadata();
      for (TMetadataBlock* block : Blocks) block->TakeFrom(*image);
      return;
    }
  } catch (const std::exception&) {
    // As for a file: damaged metadata is none.
  }
  for (TMetadataBlock* block : Blocks) block->Clear();
}

void TMetadataFile::LoadFromEmbedded(const TEmbeddedMetadata& Embedded, std::span<TMetadataBlock* const> Blocks) {
  const auto carrier = CarrierImage();
  // Each block on its own: a damaged Exif block must not cost the profile.
  try {
    if (!Embedded.Exif.empty())
      carrier->setByteOrder(Exiv2::ExifParser::decode(carrier->exifData(), Embedded.Exif.data(),
                                                      static_cast<std::uint32_t>(Embedded.Exif.size())));
  } catch (const std::exception&) {
    carrier->exifData().clear();
  }
  try {
    if (!Embedded.Xmp.empty() && Exiv2::XmpParser::decode(carrier->xmpData(), Embedded.Xmp) == 0)
      carrier->setXmpPacket(Embedded.Xmp);
    else
      carrier->xmpData().clear();
  } catch (const std::exception&) {
    carrier->clearXmpPacket();
    carrier->xmpData().clear();
  }
  if (!Embedded.Icc.empty()) {
    Exiv2::DataBuf profile(Embedded.Icc.data(), CheckedLength(Embedded.Icc.size()));
    carrier->setIccProfile(profile, false);
  }
  for (TMetadataBlock* block : Blocks) block->TakeFrom(*carrier);
}

TEmbeddedMetadata TMetadataFile::Embed(std::span<const TMetadataBlock* const> Blocks) {
  const auto carrier = CarrierImage();
  TEmbeddedMetadata embedded;
  try {
    for (const TMetadataBlock* block : Blocks)
      if (block != nullptr) block->PutInto(*carrier);
    if (!carrier->exifData().empty()) {
      Exiv2::Blob blob;
      const Exiv2::ByteOrder order =
          carrier->byteOrder() == Exiv2::invalidByteOrder ? Exiv2::littleEndian : carrier->byteOrder();
      // As into a JPEG: the raw data's own structures (strips, sub-images) stay behind.
      Exiv2::ExifParser::encode(blob, order, carrier->exifData());
      embedded.Exif.assign(blob.begin(), blob.end());
    }
    const Exiv2::Image& image = *carrier;
    if (carrier->writeXmpFromPacket()) {
      embedded.Xmp = image.xmpPacket();
    } else if (!image.xmpData().empty() &&
               Exiv2::XmpParser::encode(embedded.Xmp, image.xmpData(),
                                        Exiv2::XmpParser::useCompactFormat | Exiv2::XmpParser::omitAllFormatting) != 0) {
      throw EMetadataError("Cannot write metadata: the XMP block cannot be encoded");
    }
  } catch (const Exiv2::AnyError& e) {
    throw EMetadataError(Format("Cannot write metadata: %s", e.what()));
  }
  for (const TMetadataBlock* block : Blocks)
    if (const auto* icc = dynamic_cast<const TIccProfile*>(block)) embedded.Icc = icc->Bytes();
  return embedded;
}

void TMetadataBlock::LoadFromGraphic(const std::string& FileName) {
  TMetadataBlock* const self = this;
  TMetadataFile::LoadFromGraphic(FileName, {&self, 1});
}

void TMetadataBlock::LoadFromBytes(const std::uint8_t* Data, std::size_t Size) {
  TMetadataBlock* const self = this;
  TMetadataFile::LoadFromBytes(Data, Size, {&self, 1});
}

void TMetadataBlock::SaveToGraphic(const std::string& FileName) const {
  std::vector<std::uint8_t> bytes;
  {
    TFileStream file(FileName, TFileMode::fmOpenRead);
    bytes.resize(static_cast<std::size_t>(file.Size()));
    file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  SaveToMemory(bytes);
  // The library would truncate the file and write it anew; a failure half-way would lose
  // the picture, so the new content replaces the file in one rename.
  TSafeFileWriter writer(FileName);
  writer.Stream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  writer.Commit();
}

void TMetadataBlock::SaveToMemory(std::vector<std::uint8_t>& Encoded) const {
  WriteMetadataToMemory(Encoded, {this});
}

void WriteMetadataToMemory(std::vector<std::uint8_t>& Encoded,
                           std::initializer_list<const TMetadataBlock*> Blocks) {
  TMetadataFile::Write(Encoded, {Blocks.begin(), Blocks.size()}, TMetadataFile::TOtherFormat::Refuse);
}

namespace {

// Where a JPEG's markers end before its first scan: past the SOS segment, from which on
// the library copies the file unread. Zero unless the markers are plain segments one
// after another, so that anything unusual is left to the library's own walk.
std::size_t JpegHeadEnd(std::span<const std::uint8_t> File) {
  if (File.size() < 4 || File[0] != 0xFF || File[1] != 0xD8) return 0;
  for (std::size_t at = 2; at + 4 <= File.size();) {
    const int code = File[at + 1];
    if (File[at] != 0xFF || code == 0xFF || code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD9))
      return 0;
    const std::size_t length = static_cast<std::size_t>(File[at + 2] << 8 | File[at + 3]);
    if (length < 2 || at + 2 + length > File.size()) return 0;
    at += 2 + length;
    if (code == 0xDA) return at;
  }
  return 0;
}

}  // namespace

void TMetadataFile::Write(std::vector<std::uint8_t>& Encoded, std::span<const TMetadataBlock* const> Blocks,
                          TOtherFormat Other) {
  Rewrite(Encoded, Blocks, Other).ApplyTo(Encoded);
}

TRewrittenStart TMetadataFile::Rewrite(std::span<const std::uint8_t> Encoded,
                                       std::span<const TMetadataBlock* const> Blocks, TOtherFormat Other) {
  const int type = ProbeType(Encoded.data(), Encoded.size());
  if (!IsMetadataType(type)) {
    if (Other == TOtherFormat::LeaveAlone) return {};
    throw EUnsupportedGraphicFormat();
  }
  const std::size_t headEnd = type == Exiv2::ImageType::jpeg ? JpegHeadEnd(Encoded) : 0;
  TRewrittenStart start;
  start.Replaced = headEnd != 0 ? headEnd : Encoded.size();
  // The library reads the bytes where they are and writes JPEG and PSD files into memory
  // of its own, but may rewrite a TIFF's tags inside the buffer: that works on a copy.
  std::vector<std::uint8_t> tiffCopy;
  if (type == Exiv2::ImageType::tiff) tiffCopy.assign(Encoded.begin(), Encoded.end());
  const std::uint8_t* input = type == Exiv2::ImageType::tiff ? tiffCopy.data() : Encoded.data();
  try {
    const auto image = Exiv2::ImageFactory::open(input, CheckedLength(start.Replaced));
    image->readMetadata();
    // Keep the file's own XMP packet byte for byte instead of a re-serialised one.
    image->writeXmpFromPacket(true);
    for (const TMetadataBlock* block : Blocks)
      if (block != nullptr) block->PutInto(*image);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    const long size = static_cast<long>(io.size());
    start.Bytes.resize(static_cast<std::size_t>(size));
    if (io.open() != 0 || io.read(start.Bytes.data(), size) != size)
      throw EMetadataError("Cannot read the written metadata");
    io.close();
  } catch (const Exiv2::AnyError& e) {
    throw EMetadataError(Format("Cannot write metadata: %s", e.what()));
  }
  return start;
}

}  // namespace tav
