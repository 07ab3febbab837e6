/*
 * Checks the JSON text helpers against tables of inputs and expected outputs. It covers UTF-8
 * validation, quoting with escapes and replacement of bad bytes, and Base64; a mismatch prints the
 * input that caused it.
 */
#include "platform/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tav {
namespace {

using namespace std::string_view_literals;

TEST(JsonText, Utf8IsWellFormedOnlyInItsShortestFormsWithinUnicode) {
  // The accepted texts include multi-byte sequences of two to four bytes and an embedded NUL,
  // which the sv literal keeps because it carries its length.
  for (const std::string_view text : {""sv, "abc"sv, "\xC3\xA9"sv, "\xE2\x82\xAC"sv, "\xF0\x9F\x98\x80"sv,
                                      "\xF4\x8F\xBF\xBF"sv, "\xED\x9F\xBF"sv, "a\0b"sv})
    EXPECT_TRUE(IsUtf8(text)) << testing::PrintToString(std::string(text));
  // Each rejected text has at least one byte that breaks the rules, whether alone, at the start,
  // or after valid characters.
  for (const std::string_view text : {"\x80"sv, "\xC0\xAF"sv, "\xC1\xBF"sv, "\xE0\x80\xAF"sv, "\xED\xA0\x80"sv,
                                      "\xF0\x80\x80\xAF"sv, "\xF4\x90\x80\x80"sv, "\xF5\x80\x80\x80"sv, "\xE2\x82"sv,
                                      "a\xC3"sv, "\xC3\xA9\xFF"sv, "\xE2\x28\xA1"sv, "Caf\xE9.jpg"sv})
    EXPECT_FALSE(IsUtf8(text)) << testing::PrintToString(std::string(text));
}

TEST(JsonText, StringsAreEscapedAndBrokenBytesReplaced) {
  const struct {
    std::string_view Text, Json;
  } cases[] = {
      {"", "\"\""},
      {"in/a.jpg", "\"in/a.jpg\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"\n\t\r\x01\x1f\x7f", "\"\\n\\t\\r\\u0001\\u001f\x7f\""},
      {"a\0b"sv, "\"a\\u0000b\""},
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x98\x80", "\"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x98\x80\""},
      {"Caf\xE9 \xE2\x82", "\"Caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.Text), c.Json) << testing::PrintToString(std::string(c.Text));
    EXPECT_TRUE(IsUtf8(JsonString(c.Text)));
  }
}

TEST(JsonText, Base64FollowsTheStandardsVectors) {
  const struct {
    std::string_view Bytes, Text;
  } cases[] = {{"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\0"sv, "//4A"},
               {"Caf\xE9.jpg", "Q2Fm6S5qcGc="}};
  // The input length modulo 3 sets the padding: one byte left over gives two '=', two bytes give
  // one, as "f" gives "Zg==" and "fo" gives "Zm8=".
  for (const auto& c : cases) EXPECT_EQ(Base64(c.Bytes), c.Text) << testing::PrintToString(std::string(c.Bytes));
}

}  // namespace
}  // namespace tav
