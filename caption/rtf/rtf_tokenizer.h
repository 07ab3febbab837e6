#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tav {

/// What the tokenizer found next in RTF source.
enum class TRtfTokenKind {
  End,            ///< no more input
  GroupStart,     ///< '{'
  GroupEnd,       ///< '}'
  ControlWord,    ///< '\' letters, optional signed number, delimiter
  ControlSymbol,  ///< '\' and one other character; "\'xx" is HexByte instead
  HexByte,        ///< "\'xx": one byte in the current code page
  Text,           ///< bytes that are not markup; line ends are dropped before they get here
};

/// One token. Name and Text point into the source given to the tokenizer.
struct TRtfToken {
  TRtfTokenKind Kind = TRtfTokenKind::End;
  std::string_view Name;  ///< the control word's letters
  bool HasParameter = false;
  std::int32_t Parameter = 0;  ///< clamped to the 32-bit range
  char Symbol = 0;             ///< the control symbol's character
  std::uint8_t Byte = 0;       ///< the HexByte's value
  std::string_view Text;       ///< the Text token's bytes (never empty)
};

/// Splits RTF source into tokens without any allocation. "\binN" data is stepped over
/// (at most to the end of the input) so binary bytes can never be taken for braces.
/// A truncated escape at the end of the input ends the token stream.
class TRtfTokenizer {
 public:
  explicit TRtfTokenizer(std::string_view Source) : FSource(Source) {}

  TRtfToken Next();
  std::size_t Position() const { return FPos; }

 private:
  TRtfToken ReadEscape();

  std::string_view FSource;
  std::size_t FPos = 0;
};

}  // namespace tav
