/*
 * Parses a whole string as one signed 32-bit integer, decimal or hexadecimal, in a single
 * left-to-right scan. TryStrToInt answers nothing on bad input, and StrToInt turns that into an
 * EConvertError.
 */
#include "platform/str_to_int.h"

#include "platform/exceptions.h"
#include "platform/format.h"

namespace tav {

std::optional<std::int32_t> TryStrToInt(const std::string& Text) {
  std::size_t i = 0;
  while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
  bool negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';

  int base = 10;
  if (i < Text.size() && Text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Text that holds only blanks, a sign or a prefix has no digits and is rejected. A lone "0"
  // stays decimal, since the "0x" check needs a character after the zero.
  if (i == Text.size()) return std::nullopt;

  // Decimal allows one more negative value than positive; hexadecimal spans 32 bits.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  std::uint64_t value = 0;
  for (; i < Text.size(); ++i) {
    const char c = Text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // The check runs after every digit, so the value stays below 2^36 and never overflows the
    // 64-bit accumulator. For example, decimal "2147483648" passes only with a minus sign.
    if (value > limit) return std::nullopt;
  }
  // Negation wraps in 32 unsigned bits. For "-2147483648" the value is 0x80000000, and 0 minus
  // that is 0x80000000 again, which reads back as the smallest int32. "$FFFFFFFF" gives -1.
  const auto bits = static_cast<std::uint32_t>(negative ? 0u - static_cast<std::uint32_t>(value)
                                                        : static_cast<std::uint32_t>(value));
  return static_cast<std::int32_t>(bits);
}

std::int32_t StrToInt(const std::string& Text) {
  if (const auto value = TryStrToInt(Text)) return *value;
  throw EConvertError(Format("'%s' is not a valid integer value", Text));
}

}  // namespace tav
