/*
 * Returns a copy of a TrueType or OpenType font whose naming table names the family Family. The
 * name table is rebuilt from its records: every family-name record is rewritten in its platform's
 * encoding, or dropped when that encoding cannot hold it, and every other record is copied as it
 * stands. The new table is appended, 4-byte aligned, to the end of the file, and the "name"
 * directory entry is pointed at it with a fresh checksum; the old table's bytes remain in the file
 * but are no longer referenced. Any font whose directory or name table does not fit within its
 * bytes yields an empty vector.
 */
#include "codecs/font_family_name.h"

#include <optional>

namespace tav {

namespace {

// The file starts with a 12-byte offset table, followed by 16-byte directory entries (tag,
// checksum, offset, length); a name record is six 16-bit fields.
constexpr std::size_t kDirectoryStart = 12;
constexpr std::size_t kDirectoryEntry = 16;
constexpr std::size_t kNameRecord = 12;
constexpr std::uint32_t kNameTag = 0x6E616D65;  // "name"

// Font files are big-endian.
std::uint16_t Be16(std::span<const std::uint8_t> Data, std::size_t At) {
  return static_cast<std::uint16_t>(Data[At] << 8 | Data[At + 1]);
}

std::uint32_t Be32(std::span<const std::uint8_t> Data, std::size_t At) {
  return std::uint32_t{Data[At]} << 24 | std::uint32_t{Data[At + 1]} << 16 | std::uint32_t{Data[At + 2]} << 8 |
         Data[At + 3];
}

void PutBe16(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t Value) {
  Out[At] = static_cast<std::uint8_t>(Value >> 8);
  Out[At + 1] = static_cast<std::uint8_t>(Value);
}

void PutBe32(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t Value) {
  PutBe16(Out, At, Value >> 16);
  PutBe16(Out, At + 2, Value & 0xFFFF);
}

void AppendBe16(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
  Out.push_back(static_cast<std::uint8_t>(Value >> 8));
  Out.push_back(static_cast<std::uint8_t>(Value));
}

// OpenType name IDs 1 (family), 16 (typographic family) and 21 (WWS family).
bool IsFamilyName(std::uint16_t NameId) {
  return NameId == 1 || NameId == 16 || NameId == 21;
}

// Family in the encoding of a platform: UTF-16 big-endian for Unicode (0) and Windows (3),
// one byte a character for Mac Roman; nothing for other encodings.
std::optional<std::vector<std::uint8_t>> Encoded(const std::u16string& Family, std::uint16_t Platform,
                                                 std::uint16_t Encoding) {
  std::vector<std::uint8_t> bytes;
  if (Platform == 0 || Platform == 3) {
    for (const char16_t c : Family) AppendBe16(bytes, c);
    return bytes;
  }
  if (Platform == 1 && Encoding == 0) {
    for (const char16_t c : Family) {
      // Mac Roman matches ASCII only below 0x80, so a family with any other character gets no Mac
      // record.
      if (c > 0x7F) return std::nullopt;
      bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
  }
  return std::nullopt;
}

// Adds the table as big-endian 32-bit words, zero-padding the last one and wrapping modulo 2^32; a
// tail of 00 01 02 counts as 0x00010200.
std::uint32_t TableChecksum(std::span<const std::uint8_t> Table) {
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < Table.size(); at += 4) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) word = word << 8 | (at + i < Table.size() ? Table[at + i] : 0);
    sum += word;
  }
  return sum;
}

}  // namespace

std::vector<std::uint8_t> WithFontFamilyName(std::span<const std::uint8_t> Font, const std::u16string& Family) {
  if (Font.size() < kDirectoryStart) return {};
  const std::uint32_t version = Be32(Font, 0);
  if (version != 0x00010000 && version != 0x4F54544F) return {};  // TrueType, "OTTO"
  const std::size_t tables = Be16(Font, 4);
  // Written as a division so it cannot overflow: a 100-byte file has room for at most (100 - 12) /
  // 16 = 5 entries.
  if (tables > (Font.size() - kDirectoryStart) / kDirectoryEntry) return {};

  std::optional<std::size_t> entry;
  for (std::size_t i = 0; i < tables; ++i)
    if (Be32(Font, kDirectoryStart + i * kDirectoryEntry) == kNameTag) entry = kDirectoryStart + i * kDirectoryEntry;
  if (!entry) return {};
  const std::uint32_t offset = Be32(Font, *entry + 8);
  const std::uint32_t length = Be32(Font, *entry + 12);
  // Comparing length with the bytes left after offset avoids computing offset + length; 6 is the
  // table header (format, count, string offset).
  if (offset > Font.size() || length > Font.size() - offset || length < 6) return {};
  const std::span<const std::uint8_t> name = Font.subspan(offset, length);
  const std::size_t count = Be16(name, 2);
  const std::size_t strings = Be16(name, 4);
  // All count records must fit after the 6-byte header, and the string area must start inside the
  // table.
  if (count > (name.size() - 6) / kNameRecord || strings > name.size()) return {};

  // The new table: format 0 (language-tag records are left out with the names that use
  // them), the records in their order, the strings after them.
  std::vector<std::uint8_t> records, storage;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + i * kNameRecord;
    const std::uint16_t platform = Be16(name, at), encoding = Be16(name, at + 2), language = Be16(name, at + 4),
                        nameId = Be16(name, at + 6), size = Be16(name, at + 8), from = Be16(name, at + 10);
    // Language IDs from 0x8000 refer to format 1 language-tag records, which a format 0 table
    // cannot hold.
    if (language >= 0x8000) continue;
    std::vector<std::uint8_t> text;
    if (IsFamilyName(nameId)) {
      std::optional<std::vector<std::uint8_t>> encoded = Encoded(Family, platform, encoding);
      // A family record in an encoding Encoded cannot produce is left out rather than keeping the
      // old name.
      if (!encoded) continue;
      text = std::move(*encoded);
    } else {
      // Checked one step at a time so the sums stay within the table; one record pointing outside
      // it rejects the whole font.
      if (strings + from > name.size() || size > name.size() - strings - from) return {};
      text.assign(name.begin() + static_cast<std::ptrdiff_t>(strings + from),
                  name.begin() + static_cast<std::ptrdiff_t>(strings + from + size));
    }
    // Offsets and lengths are 16-bit.
    if (text.size() > 0xFFFF || storage.size() > 0xFFFF) return {};
    for (const std::uint32_t v : {platform, encoding, language, nameId}) AppendBe16(records, v);
    AppendBe16(records, static_cast<std::uint32_t>(text.size()));
    AppendBe16(records, static_cast<std::uint32_t>(storage.size()));
    storage.insert(storage.end(), text.begin(), text.end());
    ++kept;
  }
  std::vector<std::uint8_t> table;
  AppendBe16(table, 0);
  AppendBe16(table, static_cast<std::uint32_t>(kept));
  // The strings start right after the header and the kept records.
  AppendBe16(table, static_cast<std::uint32_t>(6 + records.size()));
  table.insert(table.end(), records.begin(), records.end());
  table.insert(table.end(), storage.begin(), storage.end());

  std::vector<std::uint8_t> out(Font.begin(), Font.end());
  // Pads the old end so the appended table starts on a 4-byte boundary.
  out.resize((out.size() + 3) / 4 * 4, 0);  // tables start on 4-byte boundaries
  if (out.size() > 0xFFFFFFFF - table.size()) return {};
  PutBe32(out, *entry + 4, TableChecksum(table));
  PutBe32(out, *entry + 8, static_cast<std::uint32_t>(out.size()));
  PutBe32(out, *entry + 12, static_cast<std::uint32_t>(table.size()));
  out.insert(out.end(), table.begin(), table.end());
  // Pads the file's end as well, so its length stays a multiple of 4.
  out.resize((out.size() + 3) / 4 * 4, 0);
  return out;
}

}  // namespace tav
