/*
 * Gathers picture names from a file or a folder tree, renames listed files without overwriting,
 * and reads text and caption files. AddPictureFiles builds one TNameFilter and hands it to
 * AddFolder, which recurses depth first over each folder's sorted entries. RenameListedFile makes
 * the new name with a case-insensitive replace and moves the file with RenameNoReplace, which
 * tries renameat2 first and falls back to link plus unlink. ReadTextLines and ReadCaptionFile both
 * load the whole file through ReadWholeFile.
 */
#include "app/picture_files.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QString>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/code_page.h"
#include "platform/paths.h"
#include "platform/stream.h"
#include "view/readable_extensions.h"

namespace tav {

namespace fs = std::filesystem;

namespace {

// Which names a search takes; the readable extensions are gathered once per search.
class TNameFilter {
 public:
  explicit TNameFilter(TPictureSearch Search) {
    if (Search == TPictureSearch::AllPictures) FExtensions = ReadablePictureExtensions();
  }
  // An empty extension list, as for the Jpeg search, takes only names whose extension upper-cases
  // to ".JPG"; otherwise HasExtensionIn decides.
  bool Takes(const std::string& Name) const {
    return FExtensions.empty() ? UpperCase(ExtractFileExt(Name)) == ".JPG" : HasExtensionIn(Name, FExtensions);
  }

 private:
  std::vector<std::string> FExtensions;
};

// Names ordered as a case-insensitive file system lists them.
bool NameLess(const std::string& A, const std::string& B) {
  const std::string a = UpperCase(A), b = UpperCase(B);
  // Names equal apart from case fall back to byte order, so the order stays total: "A.jpg" sorts
  // before "a.jpg".
  return a != b ? a < b : A < B;
}

void AddFolder(const fs::path& Folder, std::vector<std::string>& List, const TNameFilter& Filter) {
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  // An iteration error ends the listing without raising; the entries read so far are still sorted
  // and added.
  for (fs::directory_iterator it(Folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(*it);
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& A, const fs::directory_entry& B) {
    return NameLess(A.path().filename().string(), B.path().filename().string());
  });
  for (const fs::directory_entry& entry : entries) {
    std::error_code statError;
    // A link to a folder fails the second test and goes to the filter like a file name, so it is
    // never searched; the error-code forms keep a failed status check from throwing.
    if (entry.is_directory(statError) && !entry.is_symlink(statError))
      AddFolder(entry.path(), List, Filter);
    else if (Filter.Takes(entry.path().filename().string()))
      List.push_back(entry.path().string());
  }
}

std::string ReadWholeFile(const std::string& FileName) {
  TFileStream file(FileName, TFileMode::fmOpenRead);
  std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
  file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

}  // namespace

void AddPictureFiles(const std::string& Mask, std::vector<std::string>& List, TPictureSearch Search) {
  const TNameFilter filter(Search);
  std::error_code error;
  const fs::path path(Mask);
  const fs::file_status status = fs::symlink_status(path, error);
  // A missing path or a failed status check adds nothing and raises nothing.
  if (error || !fs::exists(status)) return;
  if (fs::is_directory(status)) {
    AddFolder(path, List, filter);
    return;
  }
  // A link to a folder given by name is taken as the folder the user meant.
  if (fs::is_symlink(status) && fs::is_directory(path, error)) {
    AddFolder(path, List, filter);
    return;
  }
  if (filter.Takes(ExtractFileName(Mask))) List.push_back(Mask);
}

bool RenameNoReplace(const std::string& From, const std::string& To) {
  // Success gives true; any error other than EINVAL or ENOSYS, such as an existing To, gives false
  // with nothing changed.
  if (::syscall(SYS_renameat2, AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), 1u /* RENAME_NOREPLACE */) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link fails when To exists, so nothing is lost.
  if (::link(From.c_str(), To.c_str()) != 0) return false;
  // When From cannot be removed, the new link is removed again so the file keeps a single name and
  // the call reports failure.
  if (::unlink(From.c_str()) != 0) {
    ::unlink(To.c_str());
    return false;
  }
  return true;
}

TRenameResult RenameListedFile(const std::string& Path, const std::string& ReplaceThis,
                               const std::string& ReplaceWith) {
  if (ReplaceThis.empty()) return {Path, false};
  const QString name = QString::fromStdString(ExtractFileName(Path));
  const QString renamed =
      QString(name).replace(QString::fromStdString(ReplaceThis), QString::fromStdString(ReplaceWith),
                            Qt::CaseInsensitive);
  const std::string newPath = ExtractFilePath(Path) + renamed.toStdString();
  // No match, or a replacement that leaves the name as it was, touches nothing on disk.
  if (newPath == Path) return {Path, false};
  return {newPath, RenameNoReplace(Path, newPath)};
}

std::vector<std::string> ReadTextLines(const std::string& FileName) {
  const std::string bytes = ReadWholeFile(FileName);
  std::string text = IsValidUtf8(bytes) ? bytes : DecodeCodePageToUtf8(bytes, kDefaultCodePage);
  // The byte-order mark is checked after decoding, so it is dropped only from UTF-8 input.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\r\nb\n" gives "a" and "b": after the last line end start reaches the size and the loop
  // stops, while "\n\n" gives two empty lines.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string ReadCaptionFile(const std::string& FileName) {
  std::string bytes = ReadWholeFile(FileName);
  // The bytes are not converted here; only the mark is removed.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  return bytes;
}

}  // namespace tav
