#include "platform/date_time_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace tav {
namespace {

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

}  // namespace
}  // namespace tav
