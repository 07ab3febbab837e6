#include "codecs/heif/heif_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tav::heif {

namespace {

constexpr std::array<std::string_view, 10> kHeifBrands = {"heic", "heix", "hevc", "hevx", "heim",
                                                          "heis", "mif1", "msf1", "avif", "avis"};

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool IsHeifBrand(const std::uint8_t* p) {
  const std::string_view brand(reinterpret_cast<const char*>(p), 4);
  return std::find(kHeifBrands.begin(), kHeifBrands.end(), brand) != kHeifBrands.end();
}

}  // namespace

bool HasHeifBrand(const std::uint8_t* Data, std::size_t Size) {
  // size, "ftyp", major brand, minor version, then compatible brands to the box's end.
  constexpr std::size_t kHeader = 16;
  if (Size < kHeader || std::memcmp(Data + 4, "ftyp", 4) != 0) return false;
  const std::uint32_t boxSize = BigEndian32(Data);
  // 0 (to the end of the file) and 1 (a 64-bit size follows) do not occur on a real "ftyp".
  if (boxSize < kHeader || (boxSize - kHeader) % 4 != 0) return false;
  if (IsHeifBrand(Data + 8)) return true;
  const std::size_t end = std::min<std::size_t>(boxSize, Size);
  for (std::size_t at = kHeader; at + 4 <= end; at += 4)
    if (IsHeifBrand(Data + at)) return true;
  return false;
}

heif_error OpenPrimaryImage(const std::uint8_t* Data, std::size_t Size, TPrimaryImage& Out) {
  Out = {};
  TContext context(Heif().heif_context_alloc());
  if (!context) return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"};
  // The context keeps the error's text, so it stays with Out whatever happens.
  Out.Context = std::move(context);
  heif_error error =
      Heif().heif_context_read_from_memory_without_copy(Out.Context.get(), Data, Size, nullptr);
  if (error.code != heif_error_Ok) return error;
  heif_image_handle* handle = nullptr;
  error = Heif().heif_context_get_primary_image_handle(Out.Context.get(), &handle);
  Out.Handle.reset(handle);
  return error;
}

}  // namespace tav::heif
