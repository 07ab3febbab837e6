#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

/// The names a caption's placeholders are filled from.
struct TCaptionSource {
  /// The name under which the picture was loaded; when the picture came in under another
  /// extension, the source name with that extension added, a file that no longer exists.
  std::string TheFilename;
  /// The file the picture was read from; "%date" and "%name" use it when TheFilename
  /// names no file. May be empty.
  std::string SourceFilename;
  /// The source's Exif DateTimeOriginal and DateTimeDigitized values as stored
  /// ("YYYY:MM:DD HH:MM:SS", the camera's local time); empty when absent.
  std::string DateTimeOriginal{};
  std::string DateTimeDigitized{};
  /// What "%camera", "%lens", "%exposure" and "%gps" show, as UTF-8 text made from the
  /// photo's metadata; empty when the photo does not say.
  std::string Camera{};
  std::string Lens{};
  std::string Exposure{};
  std::string Gps{};
  /// The text "%[Key]" shows for each key the caption names (MetadataKeys), as UTF-8; a
  /// key without an entry shows nothing.
  std::map<std::string, std::string> MetadataValues{};
};

/// The keys of the "%[Key]" placeholders in Text, each once, in the order they first
/// appear: what a TCaptionSource's MetadataValues needs. A key is printable ASCII without
/// blanks, backslashes or braces, at most 256 characters; square brackets inside it must
/// pair ("%[Xmp.iptcExt.LocationShown[1]/Iptc4xmpExt:City]"). Line breaks inside it are
/// ignored, as RTF ignores them.
std::vector<std::string> MetadataKeys(std::string_view Text);

/// The moment an Exif date-and-time value names ("YYYY:MM:DD HH:MM:SS", also with "-" in
/// the date or a "T" before the time, the time optional), as local time: nothing when it
/// is blank, all zeros or not a valid date and time.
std::optional<std::tm> ParseExifDateTime(std::string_view Value);

/// UTF-8 text escaped for the caption RTF, so that it stands for itself there.
std::string RtfEscapeText(std::string_view Utf8);

/// The caption RTF with its placeholders replaced, in this order, each everywhere and
/// ignoring case: "%date" by the last-write time of the file (without following a link),
/// "%taken" by the Exif DateTimeOriginal, else DateTimeDigitized, else the same as
/// "%date", "%name" by the file's name without extension, "%today" by Now, all as local
/// date-and-time text; then, together in one pass, "%camera", "%lens", "%exposure",
/// "%gps" and "%[Key]" by the source's metadata texts. Inserted text is RTF-escaped.
/// Text a replacement inserts is searched by the later ones; the metadata texts come last,
/// so what a photo's metadata says is never taken for a placeholder. A placeholder split
/// by formatting codes stays as it is.
std::string FillCaptionPlaceholders(std::string_view Rtf, const TCaptionSource& Source, std::time_t Now);

}  // namespace tav
