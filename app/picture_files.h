#pragma once

#include <string>
#include <vector>

namespace tav {

/// Which names a picture search adds.
enum class TPictureSearch {
  Jpeg,         ///< names whose extension is ".jpg" in any letter case
  AllPictures,  ///< names with any extension pictures are read under
};

/// Adds the picture files Mask names to List: Mask is a file, a folder (searched with its
/// whole tree, depth first) or a name that matches nothing (nothing added). Only names
/// Search takes are added. Each folder's entries go in name order, ignoring case;
/// symbolically linked folders are not followed (they could loop); hidden entries and
/// names without a dot are looked at like any other.
void AddPictureFiles(const std::string& Mask, std::vector<std::string>& List,
                     TPictureSearch Search = TPictureSearch::Jpeg);

/// The outcome of renaming one listed file.
struct TRenameResult {
  std::string NewName;  ///< what the entry shows afterwards
  bool Renamed = false;
};

/// Renames the file Path by replacing every ReplaceThis in its file-name part, ignoring
/// letter case, by ReplaceWith; the folder part never changes. An existing file of the
/// new name is never replaced. An empty ReplaceThis changes nothing. Failures are not
/// raised: Renamed tells.
TRenameResult RenameListedFile(const std::string& Path, const std::string& ReplaceThis, const std::string& ReplaceWith);

/// Moves From to To unless To exists (then false, nothing changed): the kernel's
/// no-replace rename, or a hard link and unlink where the file system refuses it.
bool RenameNoReplace(const std::string& From, const std::string& To);

/// The lines of a text file (UTF-8, else Windows-1252), CR stripped; empty lines kept,
/// a final line end does not add an empty line. Raises EFOpenError when it cannot be read.
std::vector<std::string> ReadTextLines(const std::string& FileName);

/// A caption file's bytes, a UTF-8 byte-order mark dropped: RTF, or plain text that the
/// RTF reader takes as UTF-8, else Windows-1252. Raises EFOpenError when it cannot be read.
std::string ReadCaptionFile(const std::string& FileName);

}  // namespace tav
