#pragma once

#include <string>
#include <vector>

namespace tav::cli {

/// What a line says of a file that loads under none of the extensions tried.
inline constexpr const char* kUnreadablePicture =
    "not a picture this program can read (tried its own and 13 other extensions)";

/// The commands of tavlume-cli; each answers the process's exit status. Arguments are
/// those after the command's name. Usage errors raise EUsageError.
int RunCaption(const std::vector<std::string>& Args);
int RunInfo(const std::vector<std::string>& Args);
int RunConvert(const std::vector<std::string>& Args);

}  // namespace tav::cli
