#include "caption/caption_text.h"

#include <sys/stat.h>

#include <QString>

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "caption/rtf/rtf_writer.h"
#include "platform/date_time_text.h"
#include "platform/paths.h"

namespace tav {

namespace {

char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

// True when the lower-case Placeholder stands at Source[At], ignoring case.
bool PlaceholderAt(std::string_view Source, std::size_t At, std::string_view Placeholder) {
  if (At + Placeholder.size() > Source.size()) return false;
  for (std::size_t k = 0; k < Placeholder.size(); ++k)
    if (LowerAscii(Source[At + k]) != Placeholder[k]) return false;
  return true;
}

constexpr std::size_t kMaxKeyLength = 256;

struct TKeyAt {
  std::string Key;
  std::size_t End;  // the index past the closing bracket
};

// The "%[Key]" placeholder at Text[At], if one stands there (MetadataKeys says what a key is).
std::optional<TKeyAt> MetadataKeyAt(std::string_view Text, std::size_t At) {
  if (Text.substr(At, 2) != "%[") return std::nullopt;
  std::string key;
  int depth = 1;
  // Bounded, line breaks included, so that a long run after "%[" costs little.
  const std::size_t last = std::min(Text.size(), At + 2 + 2 * kMaxKeyLength);
  for (std::size_t i = At + 2; i < last; ++i) {
    const char c = Text[i];
    if (c == '\r' || c == '\n') continue;
    if (c == ']' && --depth == 0) {
      if (key.empty()) return std::nullopt;
      return TKeyAt{std::move(key), i + 1};
    }
    if (c == '[') ++depth;
    if (c <= ' ' || c > '~' || c == '\\' || c == '{' || c == '}' || key.size() == kMaxKeyLength) return std::nullopt;
    key += c;
  }
  return std::nullopt;
}

struct TReplacement {
  std::string_view Placeholder;  // lower case
  std::string Text;              // RTF-escaped
};

// Every occurrence of each placeholder of Replacements, ignoring case, and, when Values is
// given, every "%[Key]" replaced in one pass; the inserted text is not searched again.
std::string ReplacePlaceholders(std::string_view Source, std::initializer_list<TReplacement> Replacements,
                                const std::map<std::string, std::string>* Values = nullptr) {
  std::string result;
  result.reserve(Source.size());
  std::size_t i = 0;
  while (i < Source.size()) {
    if (Source[i] == '%') {
      if (Values != nullptr) {
        if (std::optional<TKeyAt> key = MetadataKeyAt(Source, i)) {
          if (const auto value = Values->find(key->Key); value != Values->end()) result += RtfEscapeText(value->second);
          i = key->End;
          continue;
        }
      }
      const auto found = std::find_if(Replacements.begin(), Replacements.end(),
                                      [&](const TReplacement& R) { return PlaceholderAt(Source, i, R.Placeholder); });
      if (found != Replacements.end()) {
        result += found->Text;
        i += found->Placeholder.size();
        continue;
      }
    }
    result += Source[i++];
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

// Digits Count characters long at Text[At], as a number.
std::optional<int> DigitsAt(std::string_view Text, std::size_t At, std::size_t Count) {
  if (At + Count > Text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = At; i < At + Count; ++i) {
    if (Text[i] < '0' || Text[i] > '9') return std::nullopt;
    value = value * 10 + (Text[i] - '0');
  }
  return value;
}

int DaysInMonth(int Year, int Month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Month == 2 && leap ? 29 : kDays[Month - 1];
}

// The date the picture was taken, as text; empty when the Exif gives none.
std::string TakenText(const TCaptionSource& Source) {
  for (const std::string* value : {&Source.DateTimeOriginal, &Source.DateTimeDigitized})
    if (const std::optional<std::tm> taken = ParseExifDateTime(*value)) return DateTimeToText(*taken);
  return {};
}

}  // namespace

std::optional<std::tm> ParseExifDateTime(std::string_view Value) {
  // Cameras pad the value with blanks or NULs.
  while (!Value.empty() && (Value.back() == ' ' || Value.back() == '\0')) Value.remove_suffix(1);
  const auto separatorAt = [&Value](std::size_t At, std::string_view Allowed) {
    return At < Value.size() && Allowed.find(Value[At]) != std::string_view::npos;
  };
  const auto year = DigitsAt(Value, 0, 4), month = DigitsAt(Value, 5, 2), day = DigitsAt(Value, 8, 2);
  if (!year || !month || !day || !separatorAt(4, ":-") || Value[7] != Value[4]) return std::nullopt;
  std::optional<int> hour = 0, minute = 0, second = 0;
  if (Value.size() != 10) {
    hour = DigitsAt(Value, 11, 2), minute = DigitsAt(Value, 14, 2), second = DigitsAt(Value, 17, 2);
    if (Value.size() != 19 || !separatorAt(10, " T") || !separatorAt(13, ":") || !separatorAt(16, ":"))
      return std::nullopt;
  }
  if (!hour || !minute || !second || *year < 1 || *month < 1 || *month > 12 || *day < 1 ||
      *day > DaysInMonth(*year, *month) || *hour > 23 || *minute > 59 || *second > 60)
    return std::nullopt;
  std::tm result{};
  result.tm_year = *year - 1900;
  result.tm_mon = *month - 1;
  result.tm_mday = *day;
  result.tm_hour = *hour;
  result.tm_min = *minute;
  result.tm_sec = *second;
  // The camera's local time has no zone: the weekday and day of the year are worked out
  // without one, so no time-zone rule can move the value.
  std::tm dayOnly = result;
  const std::time_t asUtc = timegm(&dayOnly);
  std::tm filled{};
  gmtime_r(&asUtc, &filled);
  result.tm_wday = filled.tm_wday;
  result.tm_yday = filled.tm_yday;
  result.tm_isdst = -1;
  return result;
}

std::vector<std::string> MetadataKeys(std::string_view Text) {
  std::vector<std::string> keys;
  for (std::size_t at = Text.find("%["); at != std::string_view::npos; at = Text.find("%[", at + 1)) {
    std::optional<TKeyAt> key = MetadataKeyAt(Text, at);
    if (key && std::find(keys.begin(), keys.end(), key->Key) == keys.end()) keys.push_back(std::move(key->Key));
  }
  return keys;
}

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

  std::string taken = TakenText(Source);
  if (taken.empty()) taken = date;

  std::string text = ReplacePlaceholders(Rtf, {{"%date", RtfEscapeText(date)}});
  text = ReplacePlaceholders(text, {{"%taken", RtfEscapeText(taken)}});
  text = ReplacePlaceholders(text, {{"%name", RtfEscapeText(NameWithoutExtension(nameOf))}});
  text = ReplacePlaceholders(text, {{"%today", RtfEscapeText(DateTimeToText(Now))}});
  // Last and in one pass: metadata is the photo's text, never a placeholder of ours.
  return ReplacePlaceholders(text,
                             {{"%camera", RtfEscapeText(Source.Camera)},
                              {"%lens", RtfEscapeText(Source.Lens)},
                              {"%exposure", RtfEscapeText(Source.Exposure)},
                              {"%gps", RtfEscapeText(Source.Gps)}},
                             &Source.MetadataValues);
}

}  // namespace tav
