// Feeds arbitrary bytes to the JPEG header walk that names a file's sample precision.
// Crashes, overreads and hangs are faults; the position must come back where it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "freeimage/jpeg_precision.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // Behind a prefix too, as a JPEG embedded in a larger stream is read.
  std::vector<std::uint8_t> bytes(3, 0);
  bytes.insert(bytes.end(), Data, Data + Size);
  tav::TMemoryStream stream(bytes);
  stream.SetPosition(3);
  const int precision = tav::JpegSamplePrecision(stream);
  if (precision < 0 || precision > 255 || stream.Position() != 3) std::abort();
  return 0;
}
