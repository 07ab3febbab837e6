#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tav {

/// A local date and time as the user reads it: the short date of the process's time
/// locale with a four-digit year, then, unless the time is exactly midnight, a space and
/// the locale's time with seconds; no time-zone name. The C and POSIX locales (servers,
/// CI) give ISO 8601: "2026-12-12 14:03:05".
std::string DateTimeToText(const std::tm& LocalTime);

/// The same for a moment in time, converted to the local time zone.
std::string DateTimeToText(std::time_t Time);

/// The moment that "YYYY-MM-DD HH:MM:SS" names in the local time zone; nothing when the
/// text has another form or names no local time (February 30, an hour skipped by a
/// daylight-saving change).
std::optional<std::time_t> LocalDateTimeFromText(std::string_view Text);

}  // namespace tav
