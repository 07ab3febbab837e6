/*
 * Tests the code-page conversions. A parameterised table checks that bytes in single- and
 * multi-byte code pages decode to the expected UTF-16 characters. Single tests then cover UTF-8
 * output, UTF-8 validation, and the mapping from charset numbers to code pages and iconv names.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

// One table row: the bytes, the code page to read them in, and the characters expected. The bytes
// are a NUL-terminated C string, so they cannot include a zero byte.
struct DecodeCase {
  const char* Bytes;
  int CodePage;
  std::u16string Expected;
};

class CodePageDecode : public testing::TestWithParam<DecodeCase> {};

// Each row of the table below runs as its own test, named after its index.
TEST_P(CodePageDecode, GivesTheCharacters) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(DecodeCodePage(c.Bytes, c.CodePage), c.Expected);
}

// Adjacent string literals split byte escapes from the letters that follow them. Otherwise a hex
// escape would swallow a following hex-digit letter such as b or c.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePageDecode,
    testing::Values(DecodeCase{"plain", 1251, u"plain"}, DecodeCase{"\x80 \xe9", 1252, u"\u20ac \u00e9"},
                    DecodeCase{"\xe0\xe1\xb8", 1251, u"\u0430\u0431\u0451"},
                    DecodeCase{"\xf9\xec\xe5\xed", 1255, u"\u05e9\u05dc\u05d5\u05dd"},
                    DecodeCase{"\x8e\xa5", 10000, u"\u00e9\u2022"}, DecodeCase{"\x82\xa0x", 932, u"\u3042x"},
                    DecodeCase{"\xc4\xe3", 936, u"\u4f60"}, DecodeCase{"\xb0\xa1", 949, u"\uac00"},
                    DecodeCase{"\xa4\xa4", 950, u"\u4e2d"}, DecodeCase{"\xc3\xa9", 65001, u"\u00e9"},
                    // Unknown code pages read as Western.
                    DecodeCase{"\xe9", 12345, u"\u00e9"},
                    // Undefined bytes and a lead byte without its trail are replaced.
                    DecodeCase{"a\x81"
                               "b",
                               1252,
                               u"a\ufffd"
                               "b"},
                    DecodeCase{"a\x82", 932, u"a\ufffd"},
                    DecodeCase{"\xff\xfe"
                               "c",
                               65001,
                               u"\ufffd\ufffd"
                               "c"}));

// The four-byte sequence needs a surrogate pair in UTF-16, so this checks that it comes out whole
// as UTF-8.
TEST(CodePage, Utf8OutputKeepsCharactersBeyondTheBasicPlane) {
  EXPECT_EQ(DecodeCodePageToUtf8("\xe0\xe1", 1251), "\xd0\xb0\xd0\xb1");
  EXPECT_EQ(DecodeCodePageToUtf8("\xf0\x9f\x98\x80", 65001), "\xf0\x9f\x98\x80");
}

TEST(CodePage, ValidUtf8) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("caf\xe9"));           // cp1252 e-acute
  EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));          // overlong '/'
  EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80"));      // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xf4\x90\x80\x80"));  // beyond U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xe2\x82"));          // cut off
}

TEST(CodePage, CharsetsAndNames) {
  EXPECT_EQ(CharsetToCodePage(0), 1252);
  EXPECT_EQ(CharsetToCodePage(2), 1252);
  EXPECT_EQ(CharsetToCodePage(177), 1255);
  EXPECT_EQ(CharsetToCodePage(204), 1251);
  EXPECT_EQ(CharsetToCodePage(128), 932);
  EXPECT_EQ(CharsetToCodePage(77), 10000);
  // A charset with no code page answers 0, and a code page with no iconv name answers null, so
  // callers must check both.
  EXPECT_EQ(CharsetToCodePage(99), 0);
  EXPECT_STREQ(CodePageIconvName(10000), "MACINTOSH");
  EXPECT_STREQ(CodePageIconvName(1258), "CP1258");
  EXPECT_EQ(CodePageIconvName(42), nullptr);
}

}  // namespace
}  // namespace tav
