#include "codecs/dcx_graphic.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tav {

namespace {

constexpr std::uint32_t kMagic = 987654321;
constexpr int kTableEntries = 1024;
constexpr std::int64_t kTableStart = 4;
constexpr std::int64_t kFirstPage = kTableStart + kTableEntries * 4;  // 4100
const char* const kNotValid = "The DCX file header is not valid";

std::uint32_t GetLong(const std::uint8_t* P) {
  return static_cast<std::uint32_t>(P[0]) | (static_cast<std::uint32_t>(P[1]) << 8) |
         (static_cast<std::uint32_t>(P[2]) << 16) | (static_cast<std::uint32_t>(P[3]) << 24);
}

std::array<std::uint8_t, 4> LongBytes(std::uint32_t Value) {
  return {static_cast<std::uint8_t>(Value), static_cast<std::uint8_t>(Value >> 8),
          static_cast<std::uint8_t>(Value >> 16), static_cast<std::uint8_t>(Value >> 24)};
}

// A stream shorter than the magic number is a plain read error.
void CheckMagic(TStream& Stream) {
  std::array<std::uint8_t, 4> magic;
  Stream.ReadBuffer(magic.data(), 4);
  if (GetLong(magic.data()) != kMagic) throw EDcxError(kNotValid);
}

// Reads the page table from the stream's position (just after the magic number) up to
// its terminating 0, the table's end or MaxPages entries, whichever comes first. An entry
// that cannot be read, or points into the table, back before the page before it or past
// the end of the stream, makes the header invalid: pages built on such offsets would
// overlap or hold nothing.
std::vector<std::int64_t> ReadPageTable(TStream& Stream, int MaxPages) {
  const std::int64_t size = Stream.Size();
  std::vector<std::int64_t> pages;
  for (int i = 0; i < kTableEntries && static_cast<int>(pages.size()) < MaxPages; ++i) {
    std::array<std::uint8_t, 4> entry;
    if (Stream.Read(entry.data(), 4) != 4) throw EDcxError(kNotValid);
    const std::int64_t offset = GetLong(entry.data());
    if (offset == 0) break;
    if (offset < kFirstPage || offset >= size || (!pages.empty() && offset <= pages.back()))
      throw EDcxError(kNotValid);
    pages.push_back(offset);
  }
  return pages;
}

}  // namespace

bool TDcxGraphic::CanRead(TStream& Stream) {
  std::array<std::uint8_t, 4> magic;
  return PeekBuffer(Stream, magic.data(), 4) == 4 && GetLong(magic.data()) == kMagic;
}

int TDcxGraphic::GetImageCount(TStream& Stream) {
  const std::int64_t position = Stream.Position();
  try {
    CheckMagic(Stream);
    const int count = static_cast<int>(ReadPageTable(Stream, kTableEntries).size());
    Stream.SetPosition(position);
    return count;
  } catch (...) {
    Stream.SetPosition(position);
    throw;
  }
}

void TDcxGraphic::SingleLoadFromStream(TStream& Stream, int ImageToLoad) {
  CheckMagic(Stream);
  if (ImageToLoad < 1 || ImageToLoad > kTableEntries) throw EDcxError(kNotValid);
  // The entry after the page tells where the page ends.
  const std::vector<std::int64_t> pages = ReadPageTable(Stream, ImageToLoad + 1);
  if (static_cast<int>(pages.size()) < ImageToLoad) throw EDcxError(kNotValid);
  const std::int64_t begin = pages[ImageToLoad - 1];
  const std::int64_t end = static_cast<int>(pages.size()) > ImageToLoad ? pages[ImageToLoad] : Stream.Size();

  // The page on its own, so the PCX reader finds the page's palette at its end. The
  // table check bounds its size by the stream's.
  TMemoryStream page;
  page.SetSize(end - begin);
  Stream.SetPosition(begin);
  if (Stream.Read(page.Memory(), end - begin) != end - begin) throw EDcxError(kNotValid);
  page.SetPosition(0);
  TPcxGraphic::SingleLoadFromStream(page, 1);
}

void TDcxGraphic::SaveToStream(TStream& Stream) {
  // The page first: a picture that cannot be written leaves no header behind.
  TMemoryStream page;
  TPcxGraphic::SaveToStream(page);
  std::vector<std::uint8_t> header(static_cast<std::size_t>(kFirstPage), 0);
  const auto magic = LongBytes(kMagic);
  const auto first = LongBytes(static_cast<std::uint32_t>(kFirstPage));
  std::copy(magic.begin(), magic.end(), header.begin());
  std::copy(first.begin(), first.end(), header.begin() + kTableStart);
  Stream.WriteBuffer(header.data(), kFirstPage);
  Stream.WriteBuffer(page.Memory(), page.Size());
}

void TDcxGraphic::AppendToStream(TStream& Stream) {
  if (Stream.Size() == 0) {
    SaveToStream(Stream);
    return;
  }
  const std::int64_t pageStart = Stream.Size();
  Stream.SetPosition(0);
  CheckMagic(Stream);
  const std::vector<std::int64_t> pages = ReadPageTable(Stream, kTableEntries);
  if (pages.empty()) throw EDcxError(kNotValid);
  // The new entry and the 0 after it must both lie in the table, before the first page.
  const std::int64_t freeEntry = kTableStart + static_cast<std::int64_t>(pages.size()) * 4;
  // Offsets are 32-bit: a page past 4 GiB cannot be entered either.
  if (freeEntry + 8 > pages.front() || pageStart > UINT32_MAX) throw EDcxError("The DCX file header is full");

  // Encoded before anything is written, so a failing picture leaves the stream as it was.
  TMemoryStream page;
  TPcxGraphic::SaveToStream(page);
  std::array<std::uint8_t, 8> entries{};
  const auto offset = LongBytes(static_cast<std::uint32_t>(pageStart));
  std::copy(offset.begin(), offset.end(), entries.begin());
  Stream.SetPosition(freeEntry);
  Stream.WriteBuffer(entries.data(), 8);
  Stream.SetPosition(pageStart);
  Stream.WriteBuffer(page.Memory(), page.Size());
}

}  // namespace tav
