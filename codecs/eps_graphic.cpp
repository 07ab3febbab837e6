#include "codecs/eps_graphic.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codecs/metafile_graphic.h"
#include "freeimage/tiff_graphic.h"
#include "imaging/image_format.h"
#include "platform/byte_order.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace tav {

namespace {

constexpr std::uint32_t kEpsMagic = 0xC6D3D0C5;
constexpr std::int64_t kHeaderSize = 28;
constexpr const char* kNoPreview = "EPS file does not have a preview";

// How much of each end of the PostScript section is searched for the bounding box: the
// comment sits in the header comments or, with "(atend)", in the trailer.
constexpr std::int64_t kCommentWindow = 64 * 1024;
constexpr std::string_view kBoundingBox = "%%BoundingBox:";

struct TSection {
  std::uint32_t Offset = 0;
  std::uint32_t Length = 0;
};

struct TEpsHeader {
  std::uint32_t Magic = 0;
  TSection PostScript;
  TSection Metafile;
  TSection Tiff;
};

struct TSizeHint {
  int Width = 0;
  int Height = 0;
};

TEpsHeader ReadHeader(TStream& Stream) {
  std::array<std::uint8_t, kHeaderSize> bytes{};
  Stream.SetPosition(0);
  Stream.ReadBuffer(bytes.data(), kHeaderSize);
  auto section = [&](int At) { return TSection{Get32(&bytes[At]), Get32(&bytes[At + 4])}; };
  return TEpsHeader{Get32(bytes.data()), section(4), section(12), section(20)};
}

// The section's bytes in a memory stream at position 0. The header's values are checked
// against the stream before anything is allocated, so a lying header costs nothing.
TMemoryStream ReadSection(TStream& Stream, const TSection& Section) {
  // Both values are 32-bit, so their sum cannot overflow in 64 bits.
  if (std::int64_t{Section.Offset} + Section.Length > Stream.Size()) throw EInvalidGraphic(kNoPreview);
  std::vector<std::uint8_t> bytes(Section.Length);
  Stream.SetPosition(Section.Offset);
  if (Stream.Read(bytes.data(), Section.Length) != Section.Length) throw EInvalidGraphic(kNoPreview);
  return TMemoryStream(std::move(bytes));
}

// Up to Count bytes from Offset, as many as the stream holds.
std::string ReadText(TStream& Stream, std::int64_t Offset, std::int64_t Count) {
  std::string text(static_cast<std::size_t>(Count), '\0');
  Stream.SetPosition(Offset);
  text.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(Stream.Read(text.data(), Count), 0, Count)));
  return text;
}

// The value of the first (or last) %%BoundingBox comment of Text, up to its line end.
// Files from DOS tools end lines with CR, CR LF or LF.
std::optional<std::string_view> BoundingBoxValue(std::string_view Text, bool Last) {
  std::optional<std::string_view> found;
  for (std::size_t at = Text.find(kBoundingBox); at != std::string_view::npos;
       at = Text.find(kBoundingBox, at + 1)) {
    if (at > 0 && Text[at - 1] != '\n' && Text[at - 1] != '\r') continue;
    std::string_view value = Text.substr(at + kBoundingBox.size());
    value = value.substr(0, value.find_first_of("\r\n"));
    found = value;
    if (!Last) break;
  }
  return found;
}

// "llx lly urx ury" in whole points; anything else, or a box whose picture would pass
// the shared limit, gives no hint.
TSizeHint ParseBoundingBox(std::string_view Value) {
  std::array<int, 4> corners{};
  const char* p = Value.data();
  const char* const end = Value.data() + Value.size();
  for (int& corner : corners) {
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    const auto [next, error] = std::from_chars(p, end, corner);
    if (error != std::errc{} || (next != end && *next != ' ' && *next != '\t')) return {};
    p = next;
  }
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  if (p != end) return {};
  const std::int64_t width = std::int64_t{corners[2]} - corners[0];
  const std::int64_t height = std::int64_t{corners[3]} - corners[1];
  if (width <= 0 || height <= 0) return {};
  const std::int64_t lineSize = DibScanLineSize(width, 24);
  if (lineSize > kMaxPictureBytes || height > kMaxPictureBytes / lineSize) return {};
  return TSizeHint{static_cast<int>(width), static_cast<int>(height)};
}

// The size of the PostScript's bounding box, for a metafile preview that carries none.
TSizeHint BoundingBoxHint(TStream& Stream, const TSection& PostScript) {
  const std::int64_t size = Stream.Size();
  if (PostScript.Length == 0 || PostScript.Offset >= size) return {};
  const std::int64_t begin = PostScript.Offset;
  const std::int64_t end = std::min(begin + PostScript.Length, size);
  const std::string head = ReadText(Stream, begin, std::min(end - begin, kCommentWindow));
  std::optional<std::string_view> value = BoundingBoxValue(head, false);
  if (!value) return {};
  const std::size_t first = value->find_first_not_of(" \t");
  if (first == std::string_view::npos || !value->substr(first).starts_with("(atend)"))
    return ParseBoundingBox(*value);
  // The real box follows the PostScript; the trailer's comment is the last one.
  const std::int64_t tailBegin = std::max(begin, end - kCommentWindow);
  const std::string tail = ReadText(Stream, tailBegin, end - tailBegin);
  value = BoundingBoxValue(tail, true);
  return value ? ParseBoundingBox(*value) : TSizeHint{};
}

TMetafilePreviewDecoder& MetafilePreviewDecoder() {
  static TMetafilePreviewDecoder decoder = LoadMetafileWithSizeHint;
  return decoder;
}

}  // namespace

TMetafilePreviewDecoder TEPSGraphic::SetMetafilePreviewDecoder(TMetafilePreviewDecoder Decoder) {
  return std::exchange(MetafilePreviewDecoder(), std::move(Decoder));
}

bool TEPSGraphic::CanRead(TStream& Stream) {
  std::array<std::uint8_t, 4> magic{};
  return PeekBuffer(Stream, magic.data(), 4) == 4 && Get32(magic.data()) == kEpsMagic;
}

void TEPSGraphic::SingleLoadFromStream(TStream& Stream, int /*ImageToLoad*/) {
  const TEpsHeader header = ReadHeader(Stream);
  if (header.Magic != kEpsMagic) throw EInvalidGraphic(kNoPreview);

  if (header.Tiff.Length != 0) {
    TMemoryStream preview = ReadSection(Stream, header.Tiff);
    TTiffGraphic tiff;
    tiff.OnReadWriteProgress = OnReadWriteProgress;
    tiff.LoadFromStream(preview);
    Assign(&tiff);
    return;
  }

  // A copy, so a decoder that replaces itself while it runs stays alive.
  const TMetafilePreviewDecoder decoder = MetafilePreviewDecoder();
  if (header.Metafile.Length == 0 || !decoder) throw EInvalidGraphic(kNoPreview);
  TMemoryStream preview = ReadSection(Stream, header.Metafile);
  // A placeable WMF or an EMF states its own size; only a standard WMF, which has none,
  // takes the bounding box's.
  const TSizeHint hint =
      TMetaFileGraphic::CanRead(preview) ? TSizeHint{} : BoundingBoxHint(Stream, header.PostScript);
  TDibGraphic picture;
  picture.OnReadWriteProgress = OnReadWriteProgress;
  decoder(preview, hint.Width, hint.Height, picture);
  // A decoder that yields nothing must not pass for a loaded picture.
  if (picture.IsEmpty()) throw EInvalidGraphic(kNoPreview);
  Assign(&picture);
}

}  // namespace tav
