#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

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
};

/// The moment an Exif date-and-time value names ("YYYY:MM:DD HH:MM:SS", also with "-" in
/// the date or a "T" before the time, the time optional), as local time: nothing when it
/// is blank, all zeros or not a valid date and time.
std::optional<std::tm> ParseExifDateTime(std::string_view Value);

/// UTF-8 text escaped for the caption RTF, so that it stands for itself there.
std::string RtfEscapeText(std::string_view Utf8);

/// The caption RTF with its placeholders replaced, in this order, each everywhere and
/// ignoring case: "%date" by the last-write time of the file (without following a link),
/// "%taken" by the Exif DateTimeOriginal, else DateTimeDigitized, else the same as
/// "%date", "%name" by the file's name without extension, "%today" by Now; all as local
/// date-and-time text, RTF-escaped. Text a replacement inserts is searched by the later ones. A
/// placeholder split by formatting codes stays as it is.
std::string FillCaptionPlaceholders(std::string_view Rtf, const TCaptionSource& Source, std::time_t Now);

}  // namespace tav
