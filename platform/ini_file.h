#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tav {

/// A settings file of "[Section]" lines and "Key=Value" lines, held in memory and written
/// back as a whole by UpdateFile.
///
/// Reading: the bytes are taken as UTF-8 when they are well-formed UTF-8 (a leading
/// byte-order mark is dropped), otherwise as Windows-1252; lines end at CR LF, LF or a
/// lone CR, so files from Windows read alike. Blanks around section names and keys
/// are ignored; the value is everything after the first "=", as it is. Lines without "=",
/// lines starting with ";" and key lines before the first section are ignored. Sections
/// and keys are matched without regard to ASCII letter case, as hand-edited files expect;
/// the first of repeated keys wins and a repeated section continues the first one.
///
/// Writing: UTF-8 without byte-order mark, LF line ends, sections and keys in the order
/// they were read or added, one blank line between sections, values without quoting.
/// A line break inside a key or value is written as a space, so no value can turn into
/// lines of its own.
class TIniFile {
 public:
  /// Files beyond this size are refused: a settings file never comes near it.
  static constexpr std::int64_t kMaxFileSize = 64 * 1024 * 1024;

  /// An empty file with no name; UpdateFile cannot be used.
  TIniFile() = default;
  /// Reads FileName; a missing file gives an empty object. Raises EFOpenError when the
  /// file exists but cannot be read, and EReadError when it is larger than kMaxFileSize.
  explicit TIniFile(std::string FileName);
  // The lookup tables point into the lists: copies would share them.
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;
  TIniFile(TIniFile&&) = default;
  TIniFile& operator=(TIniFile&&) = default;

  const std::string& FileName() const { return FFileName; }

  /// Replaces the content with the parsed Text (the bytes of a file).
  void SetText(std::string_view Text);
  /// The content as UpdateFile writes it.
  std::string Text() const;
  /// Writes the content to FileName through a work file that replaces the file only when
  /// complete. Raises EFCreateError when the file cannot be written; the old file stays.
  void UpdateFile() const;

  /// Section names in file order.
  std::vector<std::string> ReadSections() const;
  /// Key names of Section in file order; empty when the section is missing.
  std::vector<std::string> ReadSection(std::string_view Section) const;
  bool SectionExists(std::string_view Section) const;
  bool ValueExists(std::string_view Section, std::string_view Key) const;

  std::string ReadString(std::string_view Section, std::string_view Key, std::string_view Default) const;
  /// The value as a 32-bit integer (decimal, or hexadecimal after "$" or "0x"; blanks
  /// around it allowed); Default when missing or not a number.
  std::int32_t ReadInteger(std::string_view Section, std::string_view Key, std::int32_t Default) const;
  /// True for "TRUE", "YES", "Y" or a non-zero integer; false for "FALSE", "NO", "N" or 0
  /// (letter case and surrounding blanks ignored); Default for anything else.
  bool ReadBool(std::string_view Section, std::string_view Key, bool Default) const;

  /// Sets the value; a new key goes at the end of its section, a new section at the end of
  /// the file. An existing key keeps its place and its spelling.
  void WriteString(std::string_view Section, std::string_view Key, std::string_view Value);
  void WriteInteger(std::string_view Section, std::string_view Key, std::int32_t Value);
  /// Writes "TRUE" or "FALSE".
  void WriteBool(std::string_view Section, std::string_view Key, bool Value);

  /// Removes the section with all its keys; nothing when it is missing.
  void EraseSection(std::string_view Section);
  /// Removes one key; nothing when it is missing.
  void DeleteKey(std::string_view Section, std::string_view Key);

 private:
  struct TEntry {
    std::string Key;
    std::string Value;
  };
  struct TSection {
    std::string Name;
    std::list<TEntry> Entries;
    // Upper-cased key -> entry; keeps lookups cheap for long picture lists.
    std::unordered_map<std::string, std::list<TEntry>::iterator> Index;
  };

  const TSection* Find(std::string_view Section) const;
  TSection* Find(std::string_view Section);
  TSection& FindOrAdd(std::string_view Section);
  const TEntry* FindEntry(std::string_view Section, std::string_view Key) const;
  static void Put(TSection& Section, std::string_view Key, std::string_view Value, bool Replace);

  std::string FFileName;
  std::list<TSection> FSections;
  std::unordered_map<std::string, std::list<TSection>::iterator> FIndex;
};

}  // namespace tav
