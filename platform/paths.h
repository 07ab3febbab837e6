#pragma once

#include <cstdint>
#include <string>

namespace tav {

/// The folder delimiter of file names.
inline constexpr char kPathDelim = '/';

/// The part after the last "/" ("photo.jpg" of "/a/b/photo.jpg").
std::string ExtractFileName(const std::string& FileName);
/// The folder part with its trailing "/" ("/a/b/" of "/a/b/photo.jpg"); empty without one.
std::string ExtractFilePath(const std::string& FileName);
/// The folder part without its trailing "/" (except for the root "/").
std::string ExtractFileDir(const std::string& FileName);
/// The extension from the last "." of the last component, dot included; empty when
/// the last component has no dot (a dot in a folder name does not count).
std::string ExtractFileExt(const std::string& FileName);
/// FileName with its extension replaced by Extension (which carries its own dot).
std::string ChangeFileExt(const std::string& FileName, const std::string& Extension);
/// Path with exactly one trailing "/" (an empty path stays empty).
std::string IncludeTrailingPathDelimiter(const std::string& Path);

/// ASCII upper-casing; extensions and registry keys are compared this way.
std::string UpperCase(const std::string& Text);
/// ASCII lower-casing, for extensions as the programs print and store them.
std::string LowerCase(const std::string& Text);
bool SameText(const std::string& A, const std::string& B);

/// The folder of the running program, without a trailing "/".
std::string ProgramFolder();

bool FileExists(const std::string& FileName);
bool DirectoryExists(const std::string& Path);
/// The file's size from the file system; raises EFOpenError when it cannot be asked.
std::int64_t FileSizeOf(const std::string& FileName);

}  // namespace tav
