#pragma once

#include <fmt/printf.h>

#include <string>
#include <utility>

namespace tav {

/// printf-style formatting of message texts ("Frame %d does not exist").
template <typename... Args>
std::string Format(const std::string& Pattern, Args&&... args) {
  return fmt::sprintf(Pattern, std::forward<Args>(args)...);
}

}  // namespace tav
