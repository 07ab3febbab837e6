// Reading the metadata boxes and the colour profile of a JPEG XL file without its pixels.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "codecs/jxl/jxl_graphic.h"
#include "codecs/jxl/jxl_library.h"

namespace tav {

namespace {

// An Exif or XMP block beyond this is not metadata but an attack (a small compressed box
// may unpack to any size).
constexpr std::size_t kMaxBoxBytes = std::size_t{64} << 20;
constexpr std::size_t kFirstBoxChunk = std::size_t{64} << 10;

enum class TBoxKind { bkNone, bkExif, bkXmp };

bool IsPlainSrgb(const JxlColorEncoding& Color) {
  const bool srgbSpace = Color.color_space == JXL_COLOR_SPACE_GRAY ||
                         (Color.color_space == JXL_COLOR_SPACE_RGB && Color.primaries == JXL_PRIMARIES_SRGB);
  return srgbSpace && Color.white_point == JXL_WHITE_POINT_D65 &&
         Color.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The file's own ICC profile, or the one libjxl makes for its colour encoding; nothing
// for sRGB (and grey with sRGB's curve), which every reader assumes anyway.
std::vector<std::uint8_t> OriginalProfile(const JxlDecoder* Dec) {
  JxlColorEncoding color;
  if (jxl::Jxl().JxlDecoderGetColorAsEncodedProfile(Dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                                    &color) == JXL_DEC_SUCCESS &&
      (IsPlainSrgb(color) || color.color_space == JXL_COLOR_SPACE_GRAY))
    return {};  // grey pictures load as RGB, which a grey profile cannot describe
  std::size_t size = 0;
  if (jxl::Jxl().JxlDecoderGetICCProfileSize(Dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &size) !=
      JXL_DEC_SUCCESS)
    return {};
  std::vector<std::uint8_t> icc(size);
  if (jxl::Jxl().JxlDecoderGetColorAsICCProfile(Dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, icc.data(),
                                                icc.size()) != JXL_DEC_SUCCESS)
    return {};
  return icc;
}

// Collects the contents of the box being read into a growing buffer.
class TBoxReader {
 public:
  explicit TBoxReader(JxlDecoder* Dec) : FDec(Dec) {}

  bool Start(TBoxKind Kind) {
    FKind = Kind;
    FBytes.resize(kFirstBoxChunk);
    FUsed = 0;
    return jxl::Jxl().JxlDecoderSetBoxBuffer(FDec, FBytes.data(), FBytes.size()) == JXL_DEC_SUCCESS;
  }

  // The buffer is full: give the decoder a bigger one. False past the size limit.
  bool Grow() {
    FUsed = FBytes.size() - jxl::Jxl().JxlDecoderReleaseBoxBuffer(FDec);
    if (FBytes.size() >= kMaxBoxBytes) {
      FKind = TBoxKind::bkNone;
      return false;
    }
    FBytes.resize(FBytes.size() * 2);
    return jxl::Jxl().JxlDecoderSetBoxBuffer(FDec, FBytes.data() + FUsed, FBytes.size() - FUsed) ==
           JXL_DEC_SUCCESS;
  }

  // The box has ended (the decoder moved on): its bytes go into Out.
  void Finish(TEmbeddedMetadata& Out) {
    if (FKind == TBoxKind::bkNone) return;
    const std::size_t end = FBytes.size() - jxl::Jxl().JxlDecoderReleaseBoxBuffer(FDec);
    if (FKind == TBoxKind::bkExif && Out.Exif.empty()) Out.Exif = ExifFromBox(end);
    if (FKind == TBoxKind::bkXmp && Out.Xmp.empty()) Out.Xmp.assign(FBytes.begin(), FBytes.begin() + end);
    FKind = TBoxKind::bkNone;
  }

 private:
  // The box starts with the big-endian offset of the TIFF header after its first four
  // bytes; a box whose offset points past its end carries no Exif.
  std::vector<std::uint8_t> ExifFromBox(std::size_t End) const {
    if (End < 4) return {};
    const std::uint32_t offset = (std::uint32_t{FBytes[0]} << 24) | (std::uint32_t{FBytes[1]} << 16) |
                                 (std::uint32_t{FBytes[2]} << 8) | FBytes[3];
    if (offset > End - 4) return {};
    return {FBytes.begin() + 4 + offset, FBytes.begin() + End};
  }

  JxlDecoder* FDec;
  TBoxKind FKind = TBoxKind::bkNone;
  std::vector<std::uint8_t> FBytes;
  std::size_t FUsed = 0;
};

TBoxKind KindOfBox(JxlDecoder* Dec) {
  JxlBoxType type;
  // The type inside a compressed ("brob") box.
  if (jxl::Jxl().JxlDecoderGetBoxType(Dec, type, JXL_TRUE) != JXL_DEC_SUCCESS) return TBoxKind::bkNone;
  if (std::memcmp(type, "Exif", 4) == 0) return TBoxKind::bkExif;
  if (std::memcmp(type, "xml ", 4) == 0) return TBoxKind::bkXmp;
  return TBoxKind::bkNone;
}

void ReadBoxesAndProfile(const std::uint8_t* Data, std::size_t Size, TEmbeddedMetadata& Out) {
  const jxl::TJxlApi& api = jxl::Jxl();
  const jxl::TDecoder dec(api.JxlDecoderCreate(nullptr));
  // Subscribing to no picture events keeps the decoder from decoding pixels.
  if (!dec ||
      api.JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_COLOR_ENCODING | JXL_DEC_BOX) != JXL_DEC_SUCCESS ||
      api.JxlDecoderSetDecompressBoxes(dec.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
      api.JxlDecoderSetInput(dec.get(), Data, Size) != JXL_DEC_SUCCESS)
    return;
  api.JxlDecoderCloseInput(dec.get());
  TBoxReader box(dec.get());
  for (;;) {
    const JxlDecoderStatus status = api.JxlDecoderProcessInput(dec.get());
    if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
      if (!box.Grow()) return;
      continue;
    }
    // A box is whole only when the decoder moves on to something else; one cut short by
    // the end of a damaged file is dropped.
    if (status != JXL_DEC_COLOR_ENCODING && status != JXL_DEC_BOX && status != JXL_DEC_SUCCESS) return;
    box.Finish(Out);
    if (status == JXL_DEC_SUCCESS) return;
    if (status == JXL_DEC_COLOR_ENCODING) {
      Out.Icc = OriginalProfile(dec.get());
    } else {
      const TBoxKind kind = KindOfBox(dec.get());
      if (kind != TBoxKind::bkNone && !box.Start(kind)) return;
    }
  }
}

}  // namespace

bool TJxlGraphic::ReadEmbeddedMetadata(const std::uint8_t* Data, std::size_t Size, TEmbeddedMetadata& Out) {
  Out = {};
  if (Data == nullptr) return false;
  if (!jxl::HasJxlSignature(Data, Size)) return false;
  // Without libjxl the file is still one, with nothing readable in it.
  if (!jxl::JxlAvailable()) return true;
  try {
    ReadBoxesAndProfile(Data, Size, Out);
  } catch (const std::exception&) {
    // Out of memory on a box: the blocks read so far stand.
  }
  return true;
}

}  // namespace tav
