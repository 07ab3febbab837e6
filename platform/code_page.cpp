/*
 * Turns bytes in Windows code pages into UTF-16 and UTF-8 through iconv, and checks UTF-8. Code
 * page and charset numbers map to iconv names and code pages through two fixed tables searched in
 * order. DecodeCodePage opens a converter to UTF-16LE and converts in chunks through a scratch
 * buffer. It puts U+FFFD where bytes cannot be converted and flushes the converter's held state at
 * the end. DecodeCodePageToUtf8 rebuilds code points from that UTF-16, joining surrogate pairs,
 * and encodes them.
 */
#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace tav {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

struct TCodePageName {
  int CodePage;
  const char* Name;
};

constexpr TCodePageName kCodePageNames[] = {
    {437, "CP437"},
    {850, "CP850"},
    {874, "CP874"},
    {932, "CP932"},
    {936, "CP936"},
    {949, "CP949"},
    {950, "CP950"},
    {1250, "CP1250"},
    {1251, "CP1251"},
    {1252, "CP1252"},
    {1253, "CP1253"},
    {1254, "CP1254"},
    {1255, "CP1255"},
    {1256, "CP1256"},
    {1257, "CP1257"},
    {1258, "CP1258"},
    {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"},
    {10029, "MAC-CENTRALEUROPE"},
    {20127, "ASCII"},
    {28591, "ISO-8859-1"},
    {65001, "UTF-8"},
};

struct TCharsetCodePage {
  int Charset;
  int CodePage;
};

constexpr TCharsetCodePage kCharsetCodePages[] = {
    {0, 1252},   {2, 1252},   {77, 10000}, {128, 932},  {129, 949},  {134, 936},
    {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
    {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 437},
};

class TIconv {
 public:
  // iconv_open reports failure as (iconv_t)-1, which Valid tests; only an opened handle is closed,
  // and copying is deleted so no handle is closed twice.
  explicit TIconv(const char* From) : FHandle(iconv_open("UTF-16LE", From)) {}
  ~TIconv() {
    if (Valid()) iconv_close(FHandle);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
  iconv_t Handle() const { return FHandle; }

 private:
  iconv_t FHandle;
};

bool IsAscii(std::string_view Bytes) {
  for (unsigned char c : Bytes)
    if (c >= 0x80) return false;
  return true;
}

// Picks 1 to 4 bytes by range; U+05E9 is below 0x800, so it becomes 0xC0|0x17 = 0xD7 and 0x80|0x29
// = 0xA9.
void AppendUtf8(std::string& Out, char32_t c) {
  if (c < 0x80) {
    Out += static_cast<char>(c);
  } else if (c < 0x800) {
    Out += static_cast<char>(0xC0 | (c >> 6));
    Out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    Out += static_cast<char>(0xE0 | (c >> 12));
    Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (c >> 18));
    Out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

const char* CodePageIconvName(int CodePage) {
  for (const TCodePageName& entry : kCodePageNames)
    if (entry.CodePage == CodePage) return entry.Name;
  return nullptr;
}

int CharsetToCodePage(int Charset) {
  for (const TCharsetCodePage& entry : kCharsetCodePages)
    if (entry.Charset == Charset) return entry.CodePage;
  return 0;
}

std::u16string DecodeCodePage(std::string_view Bytes, int CodePage) {
  std::u16string result;
  if (IsAscii(Bytes)) {
    // Every code page we know agrees with ASCII below 0x80; skip iconv for the common case.
    result.assign(Bytes.begin(), Bytes.end());
    return result;
  }
  const char* name = CodePageIconvName(CodePage);
  // An unknown code page falls back to the default's name; if iconv still cannot open it, bytes
  // below 0x80 pass through and every other byte becomes U+FFFD.
  TIconv converter(name ? name : CodePageIconvName(kDefaultCodePage));
  if (!converter.Valid()) {
    for (unsigned char c : Bytes) result += c < 0x80 ? char16_t(c) : kReplacement;
    return result;
  }

  // E2BIG empties this buffer and the loop goes on, so its size only bounds how much each iconv
  // call writes.
  std::vector<char> out(Bytes.size() * 4 + 16);
  char* in = const_cast<char*>(Bytes.data());
  std::size_t inLeft = Bytes.size();
  std::size_t produced = 0;
  // Reads the buffer as little-endian byte pairs, one UTF-16 unit each, then marks it empty for
  // the next chunk.
  auto flushOut = [&] {
    for (std::size_t i = 0; i + 1 < produced; i += 2)
      result += static_cast<char16_t>(static_cast<unsigned char>(out[i]) |
                                      (static_cast<unsigned char>(out[i + 1]) << 8));
    produced = 0;
  };
  while (inLeft > 0) {
    char* outPtr = out.data() + produced;
    std::size_t outLeft = out.size() - produced;
    const std::size_t rc = iconv(converter.Handle(), &in, &inLeft, &outPtr, &outLeft);
    produced = static_cast<std::size_t>(outPtr - out.data());
    // Success ends the loop; errno is saved before flushOut runs, and the output so far is
    // appended before any replacement so the text keeps its order.
    if (rc != static_cast<std::size_t>(-1)) break;
    const int error = errno;
    flushOut();
    if (error == E2BIG) continue;
    // An undefined byte (EILSEQ) becomes one replacement and decoding goes on after it;
    // a sequence cut off at the end (EINVAL) becomes one replacement.
    result += kReplacement;
    if (error != EILSEQ) break;
    // iconv leaves the input pointer on the undefined byte, so it is stepped over here for
    // decoding to resume.
    ++in;
    --inLeft;
  }
  flushOut();
  // Stateful converters (CP1255, CP1258) hold back a base letter awaiting combining marks.
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  // Null input asks iconv to write out any character it still holds, into a fresh buffer.
  iconv(converter.Handle(), nullptr, nullptr, &outPtr, &outLeft);
  produced = static_cast<std::size_t>(outPtr - out.data());
  flushOut();
  return result;
}

std::string DecodeCodePageToUtf8(std::string_view Bytes, int CodePage) {
  const std::u16string wide = DecodeCodePage(Bytes, CodePage);
  std::string result;
  result.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    // A high surrogate followed by a low one joins: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600; a lone surrogate becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(result, c);
  }
  return result;
}

bool IsValidUtf8(std::string_view Bytes) {
  std::size_t i = 0;
  while (i < Bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(Bytes[i]);
    int length;
    char32_t value;
    // Lead bytes 0xC0, 0xC1 and above 0xF4 fail at once, ruling out overlong two-byte forms;
    // overlong longer forms are caught after decoding.
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      value = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the input is invalid.
    if (Bytes.size() - i < static_cast<std::size_t>(length)) return false;
    for (int k = 1; k < length; ++k) {
      const unsigned char t = static_cast<unsigned char>(Bytes[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      value = (value << 6) | (t & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, so it fails as overlong; ED A0 80 decodes to 0xD800, a
    // surrogate, and fails too.
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

}  // namespace tav
