/*
 * Parses settings text into an ordered list of sections, each holding an ordered list of entries,
 * and writes it back out. Two hash maps work as indexes: one for sections, and one inside each
 * section for its keys. Both are keyed by the upper-cased name and point at list elements by
 * iterator. std::list keeps those iterators valid while other elements are added or erased, so
 * every insertion and removal must update the list and its map together. Reading goes through
 * SetText into FindOrAdd and Put, writing goes through WriteString into Put with Replace set, and
 * UpdateFile hands Text() to a TSafeFileWriter.
 */
#include "platform/ini_file.h"

#include "platform/code_page.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/safe_file_writer.h"
#include "platform/str_to_int.h"
#include "platform/stream.h"

namespace tav {
namespace {

// The lookup key for case-insensitive matching; UpperCase changes only ASCII letters, so names
// that differ in non-ASCII letters stay distinct keys.
std::string UpperKey(std::string_view Text) {
  return UpperCase(std::string(Text));
}

// Only spaces and tabs count as blanks, and an all-blank text gives an empty view; for example "
// a b\t" gives "a b".
std::string_view TrimBlanks(std::string_view Text) {
  const auto first = Text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = Text.find_last_not_of(" \t");
  return Text.substr(first, last - first + 1);
}

// Decodes the file's bytes into UTF-8 text: settings files edited on Windows are often
// in the ANSI code page.
std::string DecodeFileText(std::string_view Bytes) {
  // The byte-order mark is dropped before the UTF-8 check, so a file saved with one still passes
  // and the mark never reaches the first section name.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (Bytes.substr(0, kBom.size()) == kBom) Bytes.remove_prefix(kBom.size());
  if (IsValidUtf8(Bytes)) return std::string(Bytes);
  return DecodeCodePageToUtf8(Bytes, kDefaultCodePage);
}

// A line break inside a key or value would start a line of its own in the file.
std::string OneLine(std::string_view Text) {
  std::string result(Text);
  for (char& c : result)
    if (c == '\n' || c == '\r') c = ' ';
  return result;
}

}  // namespace

// A missing file leaves the object empty but keeps the name, so a later UpdateFile creates the
// file.
TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) {
  if (!FileExists(FFileName)) return;
  TFileStream file(FFileName, TFileMode::fmOpenRead);
  const std::int64_t size = file.Size();
  // The size is checked before the buffer is allocated, so an oversized file is refused without
  // reserving its size in memory.
  if (size > kMaxFileSize)
    throw EReadError(Format("File \"%s\" is too large to be a settings file", FFileName));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // Shrinks the buffer to the byte count Read reports, in case it delivers fewer bytes than
  // requested.
  bytes.resize(static_cast<std::size_t>(file.Read(bytes.data(), size)));
  SetText(bytes);
}

void TIniFile::SetText(std::string_view Bytes) {
  FSections.clear();
  FIndex.clear();
  const std::string text = DecodeFileText(Bytes);
  TSection* section = nullptr;
  std::size_t start = 0;
  while (start < text.size()) {
    // CR LF (Windows), LF, and a lone CR (old Macintosh files) all end a line, so no key
    // or value ever holds a CR.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    // The next line starts one past the break, so CR LF yields an empty line between the CR and
    // the LF, which the empty test below skips; "a\r\nb" gives "a", "" and "b".
    start = end + 1;
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    // A section header; a repeated name reaches the existing section through FindOrAdd, so its
    // keys continue that section.
    if (trimmed.front() == '[' && trimmed.back() == ']' && trimmed.size() >= 2) {
      section = &FindOrAdd(TrimBlanks(trimmed.substr(1, trimmed.size() - 2)));
      continue;
    }
    // The key is cut from the untrimmed line and then trimmed, while the value keeps everything
    // after the first "=", blanks included: " k = v " stores key "k" and value " v ".
    const auto equals = line.find('=');
    if (section == nullptr || equals == std::string_view::npos) continue;
    const std::string_view key = TrimBlanks(line.substr(0, equals));
    if (key.empty()) continue;
    // Replace is false so that a repeated key keeps the first value read.
    Put(*section, key, line.substr(equals + 1), /*Replace=*/false);
  }
}

std::string TIniFile::Text() const {
  std::string text;
  for (const TSection& section : FSections) {
    // Puts one blank line before every section but the first.
    if (!text.empty()) text += '\n';
    text += '[' + OneLine(section.Name) + "]\n";
    for (const TEntry& entry : section.Entries)
      text += OneLine(entry.Key) + '=' + OneLine(entry.Value) + '\n';
  }
  return text;
}

void TIniFile::UpdateFile() const {
  // Checked before the text is built, so an unnamed object fails without creating any file.
  if (FFileName.empty()) throw EFCreateError("Cannot create file \"\". No file name");
  const std::string text = Text();
  TSafeFileWriter writer(FFileName);
  writer.Stream().WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  // Without Commit, the writer's destructor removes the work file; if WriteBuffer throws, the
  // existing file is left as it was.
  writer.Commit();
}

const TIniFile::TSection* TIniFile::Find(std::string_view Section) const {
  const auto it = FIndex.find(UpperKey(Section));
  // The index holds list iterators; dereferencing one gives the section itself, valid until that
  // section is erased.
  return it == FIndex.end() ? nullptr : &*it->second;
}

TIniFile::TSection* TIniFile::Find(std::string_view Section) {
  const auto it = FIndex.find(UpperKey(Section));
  return it == FIndex.end() ? nullptr : &*it->second;
}

TIniFile::TSection& TIniFile::FindOrAdd(std::string_view Section) {
  if (TSection* found = Find(Section)) return *found;
  // The section keeps the caller's spelling; only the index key is upper-cased.
  FSections.push_back(TSection{std::string(Section), {}, {}});
  FIndex.emplace(UpperKey(Section), std::prev(FSections.end()));
  return FSections.back();
}

const TIniFile::TEntry* TIniFile::FindEntry(std::string_view Section, std::string_view Key) const {
  const TSection* section = Find(Section);
  if (section == nullptr) return nullptr;
  const auto it = section->Index.find(UpperKey(Key));
  return it == section->Index.end() ? nullptr : &*it->second;
}

// Shared by reading and writing: with Replace false an existing key is left untouched, and with
// Replace true only its value changes, so the key keeps its first spelling and its place.
void TIniFile::Put(TSection& Section, std::string_view Key, std::string_view Value, bool Replace) {
  const std::string upper = UpperKey(Key);
  const auto it = Section.Index.find(upper);
  if (it != Section.Index.end()) {
    if (Replace) it->second->Value = std::string(Value);
    return;
  }
  Section.Entries.push_back(TEntry{std::string(Key), std::string(Value)});
  Section.Index.emplace(upper, std::prev(Section.Entries.end()));
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(FSections.size());
  for (const TSection& section : FSections) names.push_back(section.Name);
  return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view Section) const {
  std::vector<std::string> keys;
  if (const TSection* section = Find(Section)) {
    keys.reserve(section->Entries.size());
    for (const TEntry& entry : section->Entries) keys.push_back(entry.Key);
  }
  return keys;
}

bool TIniFile::SectionExists(std::string_view Section) const {
  return Find(Section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view Section, std::string_view Key) const {
  return FindEntry(Section, Key) != nullptr;
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Key,
                                 std::string_view Default) const {
  const TEntry* entry = FindEntry(Section, Key);
  return std::string(entry ? std::string_view(entry->Value) : Default);
}

std::int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Key,
                                   std::int32_t Default) const {
  const TEntry* entry = FindEntry(Section, Key);
  if (entry == nullptr) return Default;
  // Blanks are trimmed here because stored values keep them; text that does not parse gives
  // Default.
  return TryStrToInt(std::string(TrimBlanks(entry->Value))).value_or(Default);
}

bool TIniFile::ReadBool(std::string_view Section, std::string_view Key, bool Default) const {
  const TEntry* entry = FindEntry(Section, Key);
  if (entry == nullptr) return Default;
  const std::string value = UpperKey(TrimBlanks(entry->Value));
  if (value == "TRUE" || value == "YES" || value == "Y") return true;
  if (value == "FALSE" || value == "NO" || value == "N") return false;
  // Any other text is tried as an integer, so "2" reads as true and "0" as false.
  if (const auto number = TryStrToInt(value)) return *number != 0;
  return Default;
}

void TIniFile::WriteString(std::string_view Section, std::string_view Key, std::string_view Value) {
  Put(FindOrAdd(Section), Key, Value, /*Replace=*/true);
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Key, std::int32_t Value) {
  WriteString(Section, Key, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view Section, std::string_view Key, bool Value) {
  // Written in the spellings that ReadBool's first test accepts, so the value reads back
  // unchanged.
  WriteString(Section, Key, Value ? "TRUE" : "FALSE");
}

void TIniFile::EraseSection(std::string_view Section) {
  const auto it = FIndex.find(UpperKey(Section));
  if (it == FIndex.end()) return;
  // The list element is erased through the map entry's iterator, and only then is the map entry
  // removed; the reverse order would read an iterator from a destroyed entry.
  FSections.erase(it->second);
  FIndex.erase(it);
}

void TIniFile::DeleteKey(std::string_view Section, std::string_view Key) {
  TSection* section = Find(Section);
  if (section == nullptr) return;
  const auto it = section->Index.find(UpperKey(Key));
  if (it == section->Index.end()) return;
  // Same order as EraseSection: first the list entry through the index's iterator, then the index
  // entry, keeping both in step.
  section->Entries.erase(it->second);
  section->Index.erase(it);
}

}  // namespace tav
