// Feeds arbitrary bytes to the HEIF reader (libheif underneath) and to its metadata
// reader. Errors the code raises on purpose are fine; crashes, overreads, hangs and a
// load that succeeds without a true-colour picture are not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/heif/heif_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  tav::TEmbeddedMetadata metadata;
  const bool isHeif = tav::THeifGraphic::ReadEmbeddedMetadata(Data, Size, metadata);
  if (!isHeif && !metadata.IsEmpty()) std::abort();
  // An Exif block starts with its TIFF header, however the item's offset field lies.
  if (!metadata.Exif.empty() && metadata.Exif.size() < 8) std::abort();

  tav::THeifGraphic heif;
  try {
    tav::TMemoryStream stream(std::vector<std::uint8_t>(Data, Data + Size));
    if (tav::THeifGraphic::CanRead(stream) && stream.Position() != 0) std::abort();
    heif.SingleLoadFromStream(stream, 1);
  } catch (const tav::Exception&) {
    return 0;
  }
  if (heif.IsEmpty() || heif.ImageFormat() != tav::TImageFormat::ifTrueColor) std::abort();
  return 0;
}
