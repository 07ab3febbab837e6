// Feeds arbitrary bytes to the WebP reader and to the reader of a WebP file's blocks.
// Errors the code raises on purpose are fine; crashes, overreads, hangs and a small
// picture that does not survive being saved and loaded back (same size) are not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/webp/webp_graphic.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  tav::TEmbeddedMetadata metadata;
  tav::TWebpGraphic::ReadEmbeddedMetadata(Data, Size, metadata);

  tav::TWebpGraphic webp;
  try {
    tav::TMemoryStream stream(std::vector<std::uint8_t>(Data, Data + Size));
    webp.LoadFromStream(stream);
  } catch (const tav::Exception&) {
    return 0;
  }
  // Success must leave a picture; only an empty stream gives none.
  if (webp.IsEmpty()) {
    if (Size > 0) std::abort();
    return 0;
  }
  // Encoding is slow: only small pictures go round, with the blocks the file had.
  if (std::int64_t{webp.GetWidth()} * webp.GetHeight() > 256 * 256) return 0;
  webp.SaveMetadata = metadata;
  tav::TMemoryStream written;
  webp.SaveToStream(written);
  written.SetPosition(0);
  tav::TWebpGraphic copy;
  copy.LoadFromStream(written);
  if (copy.GetWidth() != webp.GetWidth() || copy.GetHeight() != webp.GetHeight()) std::abort();
  tav::TEmbeddedMetadata reread;
  if (!tav::TWebpGraphic::ReadEmbeddedMetadata(written.Memory(), static_cast<std::size_t>(written.Size()),
                                               reread) ||
      !(reread == metadata))
    std::abort();
  return 0;
}
