/*
 * Tests the conversion between calendar times and text. Plain locales give ISO-style output, and
 * other locales use their short date. Parsing accepts exactly one form, and parsed times must come
 * back unchanged as text. Two scope guards, one for LC_TIME and one for TZ, set these process-wide
 * values for a test and restore them afterwards, so settings do not leak between tests.
 */
#include "platform/date_time_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tav {
namespace {

// tm counts years from 1900 and months from 0. Every other field stays zero, including tm_isdst.
std::tm MakeTime(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  std::tm time{};
  time.tm_year = Year - 1900;
  time.tm_mon = Month - 1;
  time.tm_mday = Day;
  time.tm_hour = Hour;
  time.tm_min = Minute;
  time.tm_sec = Second;
  return time;
}

// Sets LC_TIME for one test and puts the old one back.
class TimeLocale {
 public:
  // The old name is copied at once, because the pointer that setlocale answers may be overwritten
  // by the next setlocale call.
  explicit TimeLocale(const char* Name) : FOld(std::setlocale(LC_TIME, nullptr)) {
    FSet = std::setlocale(LC_TIME, Name) != nullptr;
  }
  ~TimeLocale() { std::setlocale(LC_TIME, FOld.c_str()); }
  bool Set() const { return FSet; }

 private:
  std::string FOld;
  bool FSet = false;
};

TEST(DateTimeText, PlainLocalesGiveIsoDatesAndMidnightDropsTheTime) {
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    TimeLocale locale(name);
    // Locales not installed on this machine are skipped rather than failed.
    if (!locale.Set()) continue;
    EXPECT_EQ(DateTimeToText(MakeTime(2026, 12, 12, 14, 3, 5)), "2026-12-12 14:03:05") << name;
    EXPECT_EQ(DateTimeToText(MakeTime(2026, 1, 2, 0, 0, 0)), "2026-01-02") << name;
    EXPECT_EQ(DateTimeToText(MakeTime(2026, 1, 2, 0, 0, 1)), "2026-01-02 00:00:01") << name;
  }
}

TEST(DateTimeText, OtherLocalesUseTheirShortDateWithAFourDigitYear) {
  TimeLocale locale("en_US.UTF-8");
  if (!locale.Set()) GTEST_SKIP() << "the en_US.UTF-8 locale is not installed here";
  EXPECT_EQ(DateTimeToText(MakeTime(2026, 12, 12, 14, 3, 5)), "12/12/2026 02:03:05 PM");
  EXPECT_EQ(DateTimeToText(MakeTime(2026, 12, 12, 0, 0, 0)), "12/12/2026");
}

// Sets the time zone (a POSIX rule, so no time-zone database is needed) for one test.
class TimeZone {
 public:
  // The old TZ is kept as an optional, so an unset variable is unset again rather than set to an
  // empty rule. tzset makes the C library read the new rule.
  explicit TimeZone(const char* Rule) {
    if (const char* old = std::getenv("TZ")) FOld = old;
    ::setenv("TZ", Rule, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (FOld)
      ::setenv("TZ", FOld->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> FOld;
};

TEST(DateTimeText, LocalTimesAreReadInTheirOneFormAndReadBackUnchanged) {
  TimeLocale locale("C");
  {
    TimeZone zone("UTC0");
    EXPECT_EQ(LocalDateTimeFromText("1970-01-01 00:00:00"), std::time_t{0});
    EXPECT_EQ(LocalDateTimeFromText("1969-12-31 23:59:59"), std::time_t{-1});  // mktime's error value, yet real
    EXPECT_EQ(LocalDateTimeFromText("2026-12-12 14:03:05"), std::time_t{1797084185});
  }
  // Under a zone with daylight saving time, each accepted text must come back unchanged from
  // DateTimeToText, including the largest four-digit year.
  TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  for (const char* text : {"2026-12-12 14:03:05", "2024-02-29 23:59:59", "2026-10-25 02:30:00", "9999-12-31 23:59:59"}) {
    const std::optional<std::time_t> time = LocalDateTimeFromText(text);
    ASSERT_TRUE(time) << text;
    EXPECT_EQ(DateTimeToText(*time), text);
  }
  // Two hours of wall time within one offset come to 7200 seconds.
  EXPECT_EQ(*LocalDateTimeFromText("2026-07-01 12:00:00") - *LocalDateTimeFromText("2026-07-01 10:00:00"), 7200);
  // Every text here must be rejected: a missing time, wrong separators or field widths, stray
  // blanks, a sign, out-of-range fields and days the month lacks.
  for (const char* text : {"", "2026-12-12", "2026-12-12T14:03:05", " 2026-12-12 14:03:05", "2026-12-12 14:03:05 ",
                           "2026-2-12 14:03:05", "2026-12-12 14:3:05", "2026/12/12 14:03:05", "+026-12-12 14:03:05",
                           "2026-13-01 10:00:00", "2026-00-01 10:00:00", "2026-02-30 10:00:00", "2025-02-29 10:00:00",
                           "2026-12-00 10:00:00", "2026-12-12 24:00:00", "2026-12-12 14:60:00", "2026-12-12 14:03:60",
                           "2026-03-29 02:30:00"})  // the hour the clocks skip
    EXPECT_FALSE(LocalDateTimeFromText(text)) << text;
}

}  // namespace
}  // namespace tav
