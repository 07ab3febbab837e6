#include "app/metadata/png_color_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/exceptions.h"

namespace tav {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kSignatureSize = sizeof kSignature;
// Length, type and CRC around a chunk's data.
constexpr std::size_t kChunkOverhead = 12;
// The format's limit for a chunk length.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
// The name the profile goes under; any 1 to 79 Latin-1 characters would do.
constexpr std::string_view kProfileName = "ICC profile";

std::uint32_t GetBigEndian(const std::uint8_t* Bytes) {
  return std::uint32_t{Bytes[0]} << 24 | std::uint32_t{Bytes[1]} << 16 | std::uint32_t{Bytes[2]} << 8 | Bytes[3];
}

void PutBigEndian(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
  Out.insert(Out.end(), {static_cast<std::uint8_t>(Value >> 24), static_cast<std::uint8_t>(Value >> 16),
                         static_cast<std::uint8_t>(Value >> 8), static_cast<std::uint8_t>(Value)});
}

bool IsPng(const std::uint8_t* Data, std::size_t Size) {
  return Data != nullptr && Size >= kSignatureSize && std::memcmp(Data, kSignature, kSignatureSize) == 0;
}

/// One chunk inside a PNG in memory; Whole covers length, type, data and CRC.
struct TChunk {
  std::string_view Type;
  const std::uint8_t* Data = nullptr;
  std::uint32_t Length = 0;
  std::size_t Offset = 0;  // of the length field, from the file's start
  std::size_t WholeSize() const { return Length + kChunkOverhead; }
};

/// Calls Visit(chunk) for every whole chunk from the signature on, until Visit answers
/// false, IEND is passed or the bytes end; a length past the end stops the walk.
template <class TVisit>
void WalkChunks(const std::uint8_t* Data, std::size_t Size, TVisit&& Visit) {
  std::size_t offset = kSignatureSize;
  while (Size - offset >= kChunkOverhead) {
    TChunk chunk;
    chunk.Length = GetBigEndian(Data + offset);
    if (chunk.Length > kMaxChunkLength || chunk.Length > Size - offset - kChunkOverhead) return;
    chunk.Type = std::string_view(reinterpret_cast<const char*>(Data + offset + 4), 4);
    chunk.Data = Data + offset + 8;
    chunk.Offset = offset;
    if (!Visit(chunk) || chunk.Type == "IEND") return;
    offset += chunk.WholeSize();
  }
}

bool IsColorChunk(std::string_view Type) {
  return Type == "gAMA" || Type == "cHRM" || Type == "sRGB" || Type == "iCCP";
}

bool HasRightCrc(const TChunk& Chunk) {
  const uLong crc = ::crc32(::crc32(0L, nullptr, 0), Chunk.Data - 4, Chunk.Length + 4);
  return crc == GetBigEndian(Chunk.Data + Chunk.Length);
}

// Sizes the format gives these chunks; a damaged one would make the saved file
// unreadable to strict decoders.
bool HasPlausibleLength(const TChunk& Chunk) {
  if (Chunk.Type == "gAMA") return Chunk.Length == 4;
  if (Chunk.Type == "cHRM") return Chunk.Length == 32;
  if (Chunk.Type == "sRGB") return Chunk.Length == 1;
  // iCCP: a name of 1 to 79 bytes, its terminator, the compression method, then data.
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(Chunk.Data, 0, std::min<std::uint32_t>(Chunk.Length, 80)));
  return end != nullptr && end != Chunk.Data && static_cast<std::size_t>(end - Chunk.Data) + 2 < Chunk.Length;
}

void AppendChunk(std::vector<std::uint8_t>& Out, std::string_view Type, const std::vector<std::uint8_t>& Data) {
  if (Data.size() > kMaxChunkLength) throw Exception("The colour profile is too large for a PNG file");
  PutBigEndian(Out, static_cast<std::uint32_t>(Data.size()));
  const std::size_t typeAt = Out.size();
  Out.insert(Out.end(), Type.begin(), Type.end());
  Out.insert(Out.end(), Data.begin(), Data.end());
  const uLong crc = ::crc32(::crc32(0L, nullptr, 0), Out.data() + typeAt, static_cast<uInt>(Out.size() - typeAt));
  PutBigEndian(Out, static_cast<std::uint32_t>(crc));
}

/// An iCCP chunk holding the profile, deflated as the format requires.
std::vector<std::uint8_t> IccChunk(const std::vector<std::uint8_t>& Profile) {
  if (Profile.size() > std::numeric_limits<uLong>::max() / 2)
    throw Exception("The colour profile is too large for a PNG file");
  std::vector<std::uint8_t> data(kProfileName.begin(), kProfileName.end());
  data.push_back(0);  // end of the name
  data.push_back(0);  // compression method: deflate
  uLongf packedSize = ::compressBound(static_cast<uLong>(Profile.size()));
  const std::size_t header = data.size();
  data.resize(header + packedSize);
  if (::compress2(data.data() + header, &packedSize, Profile.data(), static_cast<uLong>(Profile.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
    throw Exception("The colour profile could not be compressed");
  data.resize(header + packedSize);
  std::vector<std::uint8_t> chunk;
  AppendChunk(chunk, "iCCP", data);
  return chunk;
}

}  // namespace

void TPngColorChunks::LoadFromBytes(const std::uint8_t* Data, std::size_t Size) {
  FChunks.clear();
  if (!IsPng(Data, Size)) return;
  WalkChunks(Data, Size, [&](const TChunk& Chunk) {
    // After the first IDAT these chunks would be out of place; a decoder ignores them.
    if (Chunk.Type == "IDAT" || Chunk.Type == "PLTE") return false;
    if (IsColorChunk(Chunk.Type) && HasPlausibleLength(Chunk) && HasRightCrc(Chunk))
      FChunks.insert(FChunks.end(), Data + Chunk.Offset, Data + Chunk.Offset + Chunk.WholeSize());
    return true;
  });
}

bool TPngColorChunks::WritesInto(const std::uint8_t* Data, std::size_t Size,
                                 const std::vector<std::uint8_t>& IccProfile) const {
  return IsPng(Data, Size) && !(FChunks.empty() && IccProfile.empty());
}

void TPngColorChunks::WriteTo(std::vector<std::uint8_t>& Encoded, const std::vector<std::uint8_t>& IccProfile) const {
  if (!WritesInto(Encoded.data(), Encoded.size(), IccProfile)) return;
  const std::vector<std::uint8_t> profileChunk = FChunks.empty() ? IccChunk(IccProfile) : std::vector<std::uint8_t>{};
  const std::vector<std::uint8_t>& insert = FChunks.empty() ? profileChunk : FChunks;

  std::vector<std::uint8_t> result;
  result.reserve(Encoded.size() + insert.size());
  result.insert(result.end(), Encoded.begin(), Encoded.begin() + kSignatureSize);
  bool inserted = false;
  std::size_t end = kSignatureSize;
  WalkChunks(Encoded.data(), Encoded.size(), [&](const TChunk& Chunk) {
    end = Chunk.Offset + Chunk.WholeSize();
    // One of each is allowed: the source's take the place of the encoder's.
    if (IsColorChunk(Chunk.Type)) return true;
    const auto first = Encoded.begin() + static_cast<std::ptrdiff_t>(Chunk.Offset);
    result.insert(result.end(), first, first + static_cast<std::ptrdiff_t>(Chunk.WholeSize()));
    if (Chunk.Type == "IHDR" && !inserted) {
      result.insert(result.end(), insert.begin(), insert.end());
      inserted = true;
    }
    return true;
  });
  // Our own encoder's output; a file it did not end properly is left alone.
  if (!inserted || end != Encoded.size()) return;
  Encoded.swap(result);
}

}  // namespace tav
