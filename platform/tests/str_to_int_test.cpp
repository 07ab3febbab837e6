/*
 * Checks StrToInt against tables of accepted and refused texts, and checks the exact EConvertError
 * message.
 */
#include "platform/str_to_int.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace tav {
namespace {

TEST(StrToInt, ConvertsWholeNumbersTheWayThePlatformDoes) {
  const struct {
    const char* Text;
    std::int32_t Value;
  } valid[] = {
      {"0", 0},          {"00", 0},        {"+0", 0},         {"-0", 0},     {"40", 40},
      {"  40", 40},      {"\t7", 7},       {"-5", -5},        {"$1F", 31},   {"0x1f", 31},
      {"-$10", -16},     {"0X10", 16},     {"2147483647", 2147483647},     {"-2147483648", INT32_MIN},
      {"$FFFFFFFF", -1}, {"0x80000000", INT32_MIN},
  };
  // Leading whitespace, a sign and a $ or 0x hex prefix are accepted. Hex may spell all 32 bits,
  // so $FFFFFFFF wraps to -1, while decimal 2147483648 is refused.
  for (const auto& c : valid) EXPECT_EQ(StrToInt(c.Text), c.Value) << c.Text;
}

TEST(StrToInt, RefusesAnythingElseWithThePlatformsMessage) {
  // Trailing and embedded blanks, bare signs and prefixes, exponents and full-width digits are
  // refused, as is anything past 32 bits.
  for (const char* text : {"", " ", "abc", "40abc", "40 ", "4 0", "+", "-", "$", "0x", "2147483648",
                           "-2147483649", "$100000000", "1e3", "--1", "0x-1", "４０"}) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("'") + text + "' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace tav
