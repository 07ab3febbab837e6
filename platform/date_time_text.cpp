#include "platform/date_time_text.h"

#include <clocale>
#include <langinfo.h>

#include <cstring>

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

}  // namespace tav
