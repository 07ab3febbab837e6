/*
 * Checks UTF-8 by walking it one sequence at a time, and builds JSON string literals and base64
 * text from bytes. SequenceLength is the shared step: IsUtf8 fails at the first position it
 * rejects, while JsonString replaces each rejected byte and moves on by one.
 */
#include "platform/json_text.h"

#include <cstdint>

namespace tav {

namespace {

// The length of the well-formed UTF-8 sequence at Bytes[At], or 0 when there is none
// (the ranges of the Unicode standard's table 3-7).
std::size_t SequenceLength(std::string_view Bytes, std::size_t At) {
  // Callers reach byte(i) for i of 1 or more only after the length check below, so it never reads
  // past the end of Bytes.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(Bytes[At + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Example: E0 80 80 has second byte 80, below the raised low bound A0, so the sequence is
    // rejected as an overlong form.
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is rejected.
  if (Bytes.size() - At < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

}  // namespace

bool IsUtf8(std::string_view Bytes) {
  for (std::size_t at = 0; at < Bytes.size();) {
    const std::size_t length = SequenceLength(Bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string JsonString(std::string_view Text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string json;
  json.reserve(Text.size() + 2);
  json += '"';
  for (std::size_t at = 0; at < Text.size();) {
    const std::size_t length = SequenceLength(Text, at);
    if (length == 0) {
      json += "\xEF\xBF\xBD";  // U+FFFD
      // Advancing one byte gives each bad byte its own U+FFFD, and the scan picks up again at the
      // very next byte.
      ++at;
      continue;
    }
    if (length > 1) {
      json.append(Text, at, length);
      at += length;
      continue;
    }
    const char c = Text[at++];
    switch (c) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\n': json += "\\n"; break;
      case '\r': json += "\\r"; break;
      case '\t': json += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          json += "\\u00";
          json += kHex[static_cast<unsigned char>(c) >> 4];
          json += kHex[c & 0xF];
        } else {
          json += c;
        }
    }
  }
  json += '"';
  return json;
}

std::string Base64(std::string_view Bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Each group of up to three bytes yields four characters, so n bytes need (n + 2) / 3 * 4; for
  // example, 4 bytes give 8.
  text.reserve((Bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < Bytes.size(); at += 3) {
    const std::size_t left = Bytes.size() - at;
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[at])) << 16;
    if (left > 1) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[at + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(Bytes[at + 2]);
    text += kDigits[group >> 18];
    text += kDigits[(group >> 12) & 0x3F];
    // Missing bytes are padded with "=": the single byte "M" packs to 0x4D0000 and encodes as
    // "TQ==".
    text += left > 1 ? kDigits[(group >> 6) & 0x3F] : '=';
    text += left > 2 ? kDigits[group & 0x3F] : '=';
  }
  return text;
}

}  // namespace tav
