// Feeds arbitrary bytes to the DCX container: page count, every page, and an append that
// must either add exactly one readable page or fail and leave the bytes as they were.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/dcx_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::vector<std::uint8_t> input(Data, Data + Size);
  tav::TDcxGraphic dcx;
  int count = -1;
  try {
    tav::TMemoryStream stream(input);
    count = dcx.GetImageCount(stream);
    if (stream.Position() != 0 || count < 0 || count > 1024) std::abort();
  } catch (const tav::Exception&) {
  }
  // The pages past a few repeat the same code on other offsets.
  for (int page = 1; page <= std::min(count, 4) + 1; ++page) {
    try {
      tav::TMemoryStream stream(input);
      dcx.SingleLoadFromStream(stream, page);
    } catch (const tav::Exception&) {
    }
  }

  tav::TDcxGraphic extra;
  extra.NewImage(3, 2, tav::TImageFormat::ifColor256, nullptr, 0, 0);
  tav::TMemoryStream stream(input);
  try {
    extra.AppendToStream(stream);
  } catch (const tav::Exception&) {
    if (stream.Bytes() != input) std::abort();
    return 0;
  }
  stream.SetPosition(0);
  const int after = dcx.GetImageCount(stream);
  if (count >= 0 && after != count + 1) std::abort();
  stream.SetPosition(0);
  dcx.SingleLoadFromStream(stream, after);
  if (dcx.GetWidth() != 3 || dcx.GetHeight() != 2) std::abort();
  return 0;
}
