/*
 * Splits RTF bytes into tokens in one forward pass over a string_view, with FPos as the only
 * state. Next handles braces, dropped line ends and runs of plain text, and hands each backslash
 * to ReadEscape. ReadEscape reads hex bytes, control symbols, and control words with their clamped
 * parameter. Every token's views point into the source, and running out of input at any point
 * yields an End token rather than an error.
 */
#include "caption/rtf/rtf_tokenizer.h"

#include <limits>

namespace tav {
namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TRtfToken TRtfTokenizer::Next() {
  while (FPos < FSource.size()) {
    const char c = FSource[FPos];
    if (c == '\r' || c == '\n') {
      ++FPos;  // line ends are layout of the source, not text
      continue;
    }
    TRtfToken token;
    if (c == '{') {
      ++FPos;
      token.Kind = TRtfTokenKind::GroupStart;
      return token;
    }
    if (c == '}') {
      ++FPos;
      token.Kind = TRtfTokenKind::GroupEnd;
      return token;
    }
    if (c == '\\') return ReadEscape();
    // A text run stops at any markup character or line end, so it holds at least one byte and
    // never spans a line break.
    const std::size_t start = FPos;
    while (FPos < FSource.size()) {
      const char t = FSource[FPos];
      if (t == '{' || t == '}' || t == '\\' || t == '\r' || t == '\n') break;
      ++FPos;
    }
    token.Kind = TRtfTokenKind::Text;
    token.Text = FSource.substr(start, FPos - start);
    return token;
  }
  // Reached once FPos is at the end: a default token, whose Kind is End.
  return {};
}

TRtfToken TRtfTokenizer::ReadEscape() {
  TRtfToken token;
  ++FPos;  // the backslash
  if (FPos >= FSource.size()) {
    return token;
  }
  const char c = FSource[FPos];
  // Anything but an ASCII letter after the backslash is a one-character symbol, including bytes of
  // 0x80 and above.
  if (!IsLetter(c)) {
    ++FPos;
    if (c == '\'') {
      // With fewer than two bytes left the input is spent, and the token stays End.
      if (FSource.size() - FPos < 2) {
        FPos = FSource.size();
        return token;
      }
      const int high = HexValue(FSource[FPos]);
      const int low = HexValue(FSource[FPos + 1]);
      if (high < 0 || low < 0) {
        // Not a byte after all: a symbol the reader ignores, and the digits stay text.
        token.Kind = TRtfTokenKind::ControlSymbol;
        token.Symbol = '\'';
        return token;
      }
      FPos += 2;
      token.Kind = TRtfTokenKind::HexByte;
      token.Byte = static_cast<std::uint8_t>(high * 16 + low);
      return token;
    }
    token.Kind = TRtfTokenKind::ControlSymbol;
    token.Symbol = c;
    return token;
  }

  const std::size_t start = FPos;
  while (FPos < FSource.size() && IsLetter(FSource[FPos])) ++FPos;
  token.Kind = TRtfTokenKind::ControlWord;
  token.Name = FSource.substr(start, FPos - start);

  bool negative = false;
  // A minus counts only when a digit follows, so in "\li-" the '-' is left to be read as text.
  if (FPos + 1 < FSource.size() && FSource[FPos] == '-' && IsDigit(FSource[FPos + 1])) {
    negative = true;
    ++FPos;
  }
  if (FPos < FSource.size() && IsDigit(FSource[FPos])) {
    std::int64_t value = 0;
    while (FPos < FSource.size() && IsDigit(FSource[FPos])) {
      // Keep reading the digits (they belong to the word) but stop the value growing.
      if (value <= std::numeric_limits<std::int32_t>::max()) value = value * 10 + (FSource[FPos] - '0');
      ++FPos;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) value = std::numeric_limits<std::int32_t>::min();
    token.HasParameter = true;
    token.Parameter = static_cast<std::int32_t>(value);
  }
  if (FPos < FSource.size() && FSource[FPos] == ' ') ++FPos;  // the delimiter space

  if (token.Name == "bin") {
    // Binary data follows the delimiter; its length is the parameter.
    const std::size_t remaining = FSource.size() - FPos;
    // A negative or missing parameter skips nothing; "\bin5" with three bytes left skips those
    // three.
    const std::size_t count =
        token.Parameter > 0 ? static_cast<std::size_t>(token.Parameter) : std::size_t{0};
    FPos += count < remaining ? count : remaining;
  }
  return token;
}

}  // namespace tav
