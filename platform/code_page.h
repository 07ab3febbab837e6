#pragma once

#include <string>
#include <string_view>

namespace tav {

/// The code page that text in unknown code pages is decoded in (Windows Western).
inline constexpr int kDefaultCodePage = 1252;

/// The iconv name of a Windows code page number ("CP1251", "MACINTOSH", "UTF-8"), or
/// nullptr when this system does not know the code page.
const char* CodePageIconvName(int CodePage);

/// Decodes bytes written in a Windows code page. An unknown code page is taken as 1252.
/// Bytes the code page does not define, and a multi-byte sequence cut off at the end,
/// each become U+FFFD; decoding never fails. A run of double-byte text must be passed
/// whole: a lead byte and its trail byte decode together.
std::u16string DecodeCodePage(std::string_view Bytes, int CodePage);
/// As DecodeCodePage, answering UTF-8.
std::string DecodeCodePageToUtf8(std::string_view Bytes, int CodePage);

/// True when Bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
/// U+10FFFF).
bool IsValidUtf8(std::string_view Bytes);

/// The code page of an RTF/GDI character set number (\fcharset): 0 (ANSI) -> 1252,
/// 2 (symbol) -> 1252 so its bytes stay as they are, 77 -> 10000, 128 -> 932, 129 -> 949,
/// 134 -> 936, 136 -> 950, 161 -> 1253, 162 -> 1254, 163 -> 1258, 177 -> 1255,
/// 178 -> 1256, 186 -> 1257, 204 -> 1251, 222 -> 874, 238 -> 1250, 255 -> 437.
/// Answers 0 for a character set without a known code page.
int CharsetToCodePage(int Charset);

}  // namespace tav
