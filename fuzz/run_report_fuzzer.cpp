// Feeds arbitrary bytes to the path-list reader of caption --files-from and puts every path
// it yields into a report line. Each line must be one line of valid UTF-8 JSON that keeps
// the path: as text when it is UTF-8, else in base64 that decodes to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/run_plan.h"
#include "cli/run_report.h"
#include "platform/json_text.h"

namespace {

std::string FromBase64(std::string_view Text) {
  const std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (Text.size() % 4 != 0) std::abort();
  std::string bytes;
  for (std::size_t at = 0; at < Text.size(); at += 4) {
    std::uint32_t group = 0;
    int padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t digit = Text[at + i] == '=' ? (++padding, 0) : digits.find(Text[at + i]);
      if (digit == std::string_view::npos) std::abort();
      group = group << 6 | static_cast<std::uint32_t>(digit);
    }
    bytes += static_cast<char>(group >> 16);
    if (padding < 2) bytes += static_cast<char>(group >> 8);
    if (padding < 1) bytes += static_cast<char>(group);
  }
  return bytes;
}

void Check(const std::string& Path) {
  const std::string line =
      tav::cli::ReportLine(Path, Path, tav::cli::TPictureStatus::Failed, "same target as " + Path, 0);
  if (line.find('\n') != line.size() - 1 || !tav::IsUtf8(line)) std::abort();
  for (char c : line)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n') std::abort();
  if (tav::IsUtf8(Path)) {
    if (line.rfind("{\"source\":" + tav::JsonString(Path) + ",", 0) != 0) std::abort();
  } else {
    const std::string_view prefix = "{\"source_base64\":\"";
    if (line.rfind(prefix, 0) != 0) std::abort();
    const std::size_t end = line.find('"', prefix.size());
    if (FromBase64(std::string_view(line).substr(prefix.size(), end - prefix.size())) != Path) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  for (const char separator : {'\n', '\0'}) {
    std::size_t total = 0;
    for (const std::string& path : tav::cli::SplitFileList(bytes, separator)) {
      if (path.empty() || path.find(separator) != std::string::npos) std::abort();
      total += path.size() + 1;
      Check(path);
    }
    if (total > Size + 1) std::abort();
  }
  return 0;
}
