// Feeds arbitrary bytes to the metadata reader as a source picture, then does what a save
// does with what was read: prepares it for a captioned picture, sets a description and
// writes it into a freshly encoded JPEG, and reads the dates "%taken" uses and the texts
// the metadata placeholders show, maker notes included. Crashes,
// overreads, hangs and huge allocations are faults; refusals are not.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "app/metadata/photo_texts.h"
#include "app/metadata/picture_metadata.h"
#include "caption/caption_text.h"

namespace {

// An 8x8 grey JPEG without metadata, as the encoder writes one.
const std::uint8_t kFreshJpeg[] = {
      0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01,
      0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43,
      0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03, 0x03, 0x03, 0x03, 0x04,
      0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07,
      0x07, 0x06, 0x08, 0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a, 0x0b, 0x0b, 0x0d,
      0x0e, 0x12, 0x10, 0x0d, 0x0e, 0x11, 0x0e, 0x0b, 0x0b, 0x10, 0x16, 0x10,
      0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0c, 0x0f, 0x17, 0x18, 0x16, 0x14,
      0x18, 0x12, 0x14, 0x15, 0x14, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x08,
      0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xff, 0xc4, 0x00, 0x14, 0x00, 0x01,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x03, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00,
      0x27, 0xff, 0xd9
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  tav::TPictureMetadata metadata;
  metadata.LoadFromBytes(Data, Size);
  (void)tav::ParseExifDateTime(metadata.Exif.ValueText("Exif.Photo.DateTimeOriginal"));
  (void)tav::ParseExifDateTime(metadata.Exif.ValueText("Exif.Photo.DateTimeDigitized"));
  (void)tav::CameraText(metadata.Exif);
  (void)tav::LensText(metadata.Exif);
  (void)tav::ExposureText(metadata.Exif);
  (void)tav::GpsText(metadata.Exif);
  // Each entry printed as "%[Key]" would; a few per block keep the run short.
  for (const tav::TMetadataBlock* block : {static_cast<const tav::TMetadataBlock*>(&metadata.Exif),
                                           static_cast<const tav::TMetadataBlock*>(&metadata.Iptc),
                                           static_cast<const tav::TMetadataBlock*>(&metadata.Xmp)}) {
    const auto entries = block->Entries();
    for (std::size_t i = 0; i < entries.size() && i < 64; ++i) (void)tav::PrintedText(metadata, entries[i].first);
  }
  tav::TPictureMetadata copy = metadata;
  copy.PrepareForSavedPicture(8, 24);
  copy.SetDescription("Harbour\n\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
  std::vector<std::uint8_t> jpeg(std::begin(kFreshJpeg), std::end(kFreshJpeg));
  try {
    copy.WriteTo(jpeg);
    metadata.WriteTo(jpeg);
  } catch (const std::exception&) {
    // A block the library cannot write is refused, which is right.
  }
  return 0;
}
