// Feeds arbitrary bytes to the row decoder that colour JPEGs take instead of the imaging
// library. Crashes, overreads and hangs are faults; a file it leaves to the library must
// find the stream where it was, and a decoded one must be a whole true-colour picture.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "freeimage/jpeg_damage.h"
#include "freeimage/jpeg_row_decoder.h"
#include "platform/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // Behind a prefix too, as a JPEG embedded in a larger stream is read.
  std::vector<std::uint8_t> bytes(3, 0);
  bytes.insert(bytes.end(), Data, Data + Size);
  tav::TMemoryStream stream(bytes);
  stream.SetPosition(3);
  tav::TJpegDamageWatch watch;
  tav::TDibGraphic picture;
  try {
    if (!tav::DecodeJpegRows(stream, picture, {})) {
      if (stream.Position() != 3) std::abort();
      return 0;
    }
  } catch (const tav::EOutOfResources&) {
    return 0;  // a header beyond the picture limit
  }
  if (picture.IsEmpty() || picture.ImageFormat() != tav::TImageFormat::ifTrueColor) std::abort();
  return 0;
}
