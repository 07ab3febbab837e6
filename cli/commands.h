#pragma once

#include <string>
#include <vector>

namespace tav::cli {

/// The commands of tavlume-cli; each answers the process's exit status. Arguments are
/// those after the command's name. Usage errors raise EUsageError.
int RunCaption(const std::vector<std::string>& Args);
int RunInfo(const std::vector<std::string>& Args);
int RunConvert(const std::vector<std::string>& Args);

}  // namespace tav::cli
