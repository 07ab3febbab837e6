// Feeds arbitrary bytes to the settings-file reader. What it reads must write out as text
// that reads back to the same text; crashes, overreads, hangs and huge allocations are faults.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  tav::TIniFile ini;
  ini.SetText(std::string_view(reinterpret_cast<const char*>(Data), Size));
  for (const std::string& section : ini.ReadSections())
    for (const std::string& key : ini.ReadSection(section)) {
      ini.ReadInteger(section, key, 0);
      ini.ReadBool(section, key, false);
      if (!ini.ValueExists(section, key)) std::abort();
    }

  const std::string written = ini.Text();
  tav::TIniFile again;
  again.SetText(written);
  if (again.Text() != written) std::abort();

  // Removing what was read leaves nothing behind.
  for (const std::string& section : again.ReadSections()) {
    for (const std::string& key : again.ReadSection(section)) again.DeleteKey(section, key);
    if (!again.ReadSection(section).empty()) std::abort();
    again.EraseSection(section);
  }
  if (!again.Text().empty()) std::abort();
  return 0;
}
