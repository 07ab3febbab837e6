#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tav {

/// The value text of the first entry of Container (an Exif or IPTC list) with Key.
template <class Container>
std::string FindValueText(const Container& Entries, const std::string& Key) {
  for (const auto& entry : Entries)
    if (entry.key() == Key) return entry.toString();
  return {};
}

/// Every entry of Container as (key, value text).
template <class Container>
std::vector<std::pair<std::string, std::string>> ListEntries(const Container& Entries) {
  std::vector<std::pair<std::string, std::string>> list;
  for (const auto& entry : Entries) list.emplace_back(entry.key(), entry.toString());
  return list;
}

}  // namespace tav
