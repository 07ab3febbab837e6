/*
 * Splits file names at the last "/" and at the last dot of the last component, changes letter case
 * for ASCII only, and queries the file system through stat and readlink. NameStart and ExtStart
 * are the two cut points that the Extract and Change functions share.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/exceptions.h"
#include "platform/format.h"

namespace tav {

namespace {

std::size_t NameStart(const std::string& FileName) {
  const std::size_t slash = FileName.rfind(kPathDelim);
  return slash == std::string::npos ? 0 : slash + 1;
}

std::size_t ExtStart(const std::string& FileName) {
  const std::size_t dot = FileName.rfind('.');
  // A dot before the name part belongs to a folder: in "/a.b/c" the dot is at 2, before NameStart
  // 5, so the name has no extension.
  if (dot == std::string::npos || dot < NameStart(FileName)) return std::string::npos;
  return dot;
}

// Only ASCII letters change; every byte of a multi-byte UTF-8 sequence is 0x80 or above and passes
// through unchanged.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ExtractFileName(const std::string& FileName) { return FileName.substr(NameStart(FileName)); }

std::string ExtractFilePath(const std::string& FileName) { return FileName.substr(0, NameStart(FileName)); }

std::string ExtractFileDir(const std::string& FileName) {
  std::string dir = ExtractFilePath(FileName);
  // The size test keeps the root folder: "/photo.jpg" gives "/" rather than an empty string.
  if (dir.size() > 1 && dir.back() == kPathDelim) dir.pop_back();
  return dir;
}

std::string ExtractFileExt(const std::string& FileName) {
  const std::size_t dot = ExtStart(FileName);
  return dot == std::string::npos ? std::string() : FileName.substr(dot);
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Extension) {
  const std::size_t dot = ExtStart(FileName);
  return (dot == std::string::npos ? FileName : FileName.substr(0, dot)) + Extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& Path) {
  if (Path.empty() || Path.back() == kPathDelim) return Path;
  return Path + kPathDelim;
}

std::string UpperCase(const std::string& Text) {
  std::string result = Text;
  std::transform(result.begin(), result.end(), result.begin(), AsciiUpper);
  return result;
}

std::string LowerCase(const std::string& Text) {
  std::string result = Text;
  std::transform(result.begin(), result.end(), result.begin(), AsciiLower);
  return result;
}

bool SameText(const std::string& A, const std::string& B) { return UpperCase(A) == UpperCase(B); }

std::string ProgramFolder() {
  char buffer[4096];
  // readlink does not end the text with a zero byte, so the returned count n gives the length; a
  // failure falls back to the current folder ".".
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  return ExtractFileDir(std::string(buffer, static_cast<std::size_t>(n)));
}

bool FileExists(const std::string& FileName) {
  struct stat st {};
  // A directory does not count as a file here, even when its name looks like a file name.
  return ::stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t FileSizeOf(const std::string& FileName) {
  struct stat st {};
  if (::stat(FileName.c_str(), &st) != 0)
    throw EFOpenError(Format("Cannot open file \"%s\". %s", FileName, SysErrorMessage(errno)));
  return st.st_size;
}

}  // namespace tav
