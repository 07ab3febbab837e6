#include "app/metadata/description_text.h"

namespace tav {

bool IsPlainAscii(const std::string& Text) {
  for (const char c : Text)
    if (!((c >= 0x20 && c <= 0x7E) || c == '\n' || c == '\r')) return false;
  return true;
}

std::string CutUtf8(const std::string& Text, std::size_t MaxBytes) {
  if (Text.size() <= MaxBytes) return Text;
  std::size_t end = MaxBytes;
  // Back over continuation bytes to the start of the character that does not fit.
  while (end > 0 && (static_cast<unsigned char>(Text[end]) & 0xC0u) == 0x80u) --end;
  return Text.substr(0, end);
}

}  // namespace tav
