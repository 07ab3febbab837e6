#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/worker_process.h"

namespace tav::cli {

/// What a line says of a file that loads under none of the extensions tried.
inline constexpr const char* kUnreadablePicture =
    "not a picture this program can read (tried its own and 13 other extensions)";

/// The commands of tavlume-cli; each answers the process's exit status. Arguments are
/// those after the command's name. Usage errors raise EUsageError.
int RunCaption(const std::vector<std::string>& Args);
int RunInfo(const std::vector<std::string>& Args);
int RunConvert(const std::vector<std::string>& Args);

/// What each command's workers run (cli/worker_process.h); Setup is the message the
/// command starts its workers with.
std::unique_ptr<TJobRunner> MakeCaptionRunner(const TMessage& Setup);
std::unique_ptr<TJobRunner> MakeInfoRunner(const TMessage& Setup);
std::unique_ptr<TJobRunner> MakeConvertRunner(const TMessage& Setup);

}  // namespace tav::cli
