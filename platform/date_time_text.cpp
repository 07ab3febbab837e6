#include "platform/date_time_text.h"

#include <clocale>
#include <langinfo.h>

#include <cstring>
#include <optional>

namespace tav {

namespace {

bool IsPlainCLocale() {
  const char* name = std::setlocale(LC_TIME, nullptr);
  return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
         std::strncmp(name, "C.", 2) == 0;
}

std::string FormatTime(const std::string& Pattern, const std::tm& Time) {
  char buffer[256];
  const std::size_t length = std::strftime(buffer, sizeof buffer, Pattern.c_str(), &Time);
  return std::string(buffer, length);
}

// The locale's short date with the two-digit year widened to four digits.
std::string DatePattern() {
  std::string pattern = nl_langinfo(D_FMT);
  for (std::size_t at = 0; (at = pattern.find("%y", at)) != std::string::npos; at += 2) pattern[at + 1] = 'Y';
  return pattern;
}

}  // namespace

std::string DateTimeToText(const std::tm& LocalTime) {
  const bool midnight = LocalTime.tm_hour == 0 && LocalTime.tm_min == 0 && LocalTime.tm_sec == 0;
  if (IsPlainCLocale()) return FormatTime(midnight ? "%Y-%m-%d" : "%Y-%m-%d %H:%M:%S", LocalTime);
  std::string text = FormatTime(DatePattern(), LocalTime);
  if (!midnight) text += " " + FormatTime(nl_langinfo(T_FMT), LocalTime);
  return text;
}

std::string DateTimeToText(std::time_t Time) {
  std::tm local{};
  localtime_r(&Time, &local);
  return DateTimeToText(local);
}

std::optional<std::time_t> LocalDateTimeFromText(std::string_view Text) {
  static constexpr std::string_view kForm = "0000-00-00 00:00:00";
  if (Text.size() != kForm.size()) return std::nullopt;
  for (std::size_t i = 0; i < kForm.size(); ++i)
    if (kForm[i] == '0' ? Text[i] < '0' || Text[i] > '9' : Text[i] != kForm[i]) return std::nullopt;
  const auto number = [&](std::size_t At, std::size_t Digits) {
    int value = 0;
    for (std::size_t i = At; i < At + Digits; ++i) value = value * 10 + (Text[i] - '0');
    return value;
  };
  std::tm wanted{};
  wanted.tm_year = number(0, 4) - 1900;
  wanted.tm_mon = number(5, 2) - 1;
  wanted.tm_mday = number(8, 2);
  wanted.tm_hour = number(11, 2);
  wanted.tm_min = number(14, 2);
  wanted.tm_sec = number(17, 2);
  wanted.tm_isdst = -1;
  std::tm normal = wanted;
  const std::time_t time = std::mktime(&normal);
  // mktime rolls impossible fields over (February 30 becomes March 2, a skipped hour the
  // next one): only a time that reads back unchanged was a real one. Four-digit years
  // cannot overflow a 64-bit time_t, so -1 is a real moment here, not an error.
  if (normal.tm_year != wanted.tm_year || normal.tm_mon != wanted.tm_mon || normal.tm_mday != wanted.tm_mday ||
      normal.tm_hour != wanted.tm_hour || normal.tm_min != wanted.tm_min || normal.tm_sec != wanted.tm_sec)
    return std::nullopt;
  return time;
}

}  // namespace tav
