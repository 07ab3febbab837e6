#include <cstdio>

#include "app/caption_workflow.h"
#include "cli/cli_arguments.h"
#include "cli/commands.h"
#include "cli/error_stream.h"
#include "cli/silent_prompter.h"
#include "platform/exceptions.h"
#include "platform/format.h"

namespace tav::cli {

int RunConvert(const std::vector<std::string>& Args) {
  const TConvertArguments args = ParseConvertArguments(Args);
  try {
    TImageScrollBoxPicture working, pristine;
    TSilentPrompter prompter;
    TCaptionWorkflow workflow(working, pristine, prompter);
    if (!workflow.LoadAnyPic(args.Input, false))
      throw Exception(workflow.UnsupportedReason().empty() ? kUnreadablePicture : workflow.UnsupportedReason());
    const std::string damage = workflow.DamageReason();
    if (!damage.empty() && !args.AllowDamaged) throw Exception(DamagedText(damage) + ": not converted");
    const int frames = working.FrameCount();
    if (args.Page > std::max(frames, 1)) throw Exception(Format("Frame %d does not exist", args.Page));
    if (frames > 1) working.SetCurrentFrame(args.Page);
    workflow.SavePictureTo(args.Output);
    if (!damage.empty())
      std::fprintf(ErrorStream(), "%s: %s: converted anyway\n", args.Input.c_str(), DamagedText(damage).c_str());
  } catch (const std::exception& e) {
    std::fprintf(ErrorStream(), "%s: %s\n", args.Input.c_str(), e.what());
    return 1;
  }
  return 0;
}

}  // namespace tav::cli
