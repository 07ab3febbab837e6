// Feeds arbitrary bytes to the EPS preview reader, with a stand-in metafile decoder that
// checks what it is handed. Errors the code raises on purpose are fine; crashes,
// overreads, hangs, huge allocations, a metafile that is not exactly the stated section,
// a size hint out of bounds and a load that does not depend on the stream's start are not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/eps_graphic.h"
#include "freeimage/freeimage_library.h"
#include "imaging/image_format.h"

namespace {

std::uint32_t LittleEndian32(const std::uint8_t* Bytes) {
  return std::uint32_t{Bytes[0]} | std::uint32_t{Bytes[1]} << 8 | std::uint32_t{Bytes[2]} << 16 |
         std::uint32_t{Bytes[3]} << 24;
}

// The metafile section's length the header states, for the decoder to check against.
std::int64_t gStatedMetafileLength = -1;

void DecodeMetafile(tav::TStream& Wmf, int HintWidth, int HintHeight, tav::TDibGraphic& Graphic) {
  if (Wmf.Position() != 0 || Wmf.Size() != gStatedMetafileLength) std::abort();
  if ((HintWidth == 0) != (HintHeight == 0) || HintWidth < 0 || HintHeight < 0) std::abort();
  if (HintWidth > 0 && HintHeight > tav::kMaxPictureBytes / tav::DibScanLineSize(HintWidth, 24)) std::abort();
  std::uint8_t first = 0;
  if (Wmf.Read(&first, 1) != 1) std::abort();
  Graphic.NewImage(1 + first % 4, 1, tav::TImageFormat::ifTrueColor, nullptr, 0, 0);
}

bool Load(const std::vector<std::uint8_t>& Bytes, std::int64_t Position, tav::TEPSGraphic& Eps) {
  tav::TMemoryStream stream(Bytes);
  stream.SetPosition(Position);
  try {
    Eps.SingleLoadFromStream(stream, 1);
  } catch (const tav::Exception&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool bound = [] {
    std::string error;
    if (!tav::BindFreeImage(error)) std::abort();
    tav::TEPSGraphic::SetMetafilePreviewDecoder(DecodeMetafile);
    return true;
  }();
  (void)bound;

  const std::vector<std::uint8_t> bytes(Data, Data + Size);
  gStatedMetafileLength = Size >= 20 ? LittleEndian32(Data + 16) : -1;

  tav::TEPSGraphic eps;
  const bool loaded = Load(bytes, 0, eps);
  if (loaded) {
    tav::TMemoryStream stream(bytes);
    if (eps.IsEmpty() || !tav::TEPSGraphic::CanRead(stream)) std::abort();
  }

  // The header is read from the stream's start wherever the stream stands.
  if (Size > 0) {
    tav::TEPSGraphic again;
    const bool loadedAgain = Load(bytes, static_cast<std::int64_t>(Size / 2), again);
    if (loadedAgain != loaded) std::abort();
    if (loaded && (again.GetWidth() != eps.GetWidth() || again.GetHeight() != eps.GetHeight())) std::abort();
  }
  return 0;
}
