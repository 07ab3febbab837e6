#include "caption/caption_text.h"

#include <sys/stat.h>

#include <QString>

#include <optional>

#include "caption/rtf/rtf_writer.h"
#include "platform/date_time_text.h"
#include "platform/paths.h"

namespace tav {

namespace {

char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

// Every occurrence of the lower-case Placeholder, ignoring case, replaced by Text; the
// inserted text is not searched again.
std::string ReplaceIgnoringCase(std::string_view Source, std::string_view Placeholder, const std::string& Text) {
  std::string result;
  result.reserve(Source.size());
  std::size_t i = 0;
  while (i < Source.size()) {
    bool match = i + Placeholder.size() <= Source.size();
    for (std::size_t k = 0; match && k < Placeholder.size(); ++k) match = LowerAscii(Source[i + k]) == Placeholder[k];
    if (match) {
      result += Text;
      i += Placeholder.size();
    } else {
      result += Source[i++];
    }
  }
  return result;
}

std::optional<std::time_t> LastWriteTime(const std::string& FileName) {
  struct stat info {};
  if (FileName.empty() || ::lstat(FileName.c_str(), &info) != 0) return std::nullopt;
  return info.st_mtime;
}

// The file-name part without its extension (from its last dot, which may be its first
// character, so ".jpg" gives nothing).
std::string NameWithoutExtension(const std::string& FileName) {
  const std::string name = ExtractFileName(FileName);
  return name.substr(0, name.size() - ExtractFileExt(name).size());
}

}  // namespace

std::string RtfEscapeText(std::string_view Utf8) {
  return EscapeRtfText(QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size())));
}

std::string FillCaptionPlaceholders(std::string_view Rtf, const TCaptionSource& Source, std::time_t Now) {
  // A picture loaded under another extension has no file of its own name: its date and
  // name are the source file's.
  std::optional<std::time_t> written = LastWriteTime(Source.TheFilename);
  std::string nameOf = Source.TheFilename;
  if (!written && !Source.SourceFilename.empty()) {
    written = LastWriteTime(Source.SourceFilename);
    nameOf = Source.SourceFilename;
  }
  const std::string date = written ? DateTimeToText(*written) : std::string();

  std::string text = ReplaceIgnoringCase(Rtf, "%date", RtfEscapeText(date));
  text = ReplaceIgnoringCase(text, "%name", RtfEscapeText(NameWithoutExtension(nameOf)));
  return ReplaceIgnoringCase(text, "%today", RtfEscapeText(DateTimeToText(Now)));
}

}  // namespace tav
