/*
 * Runs convert through one worker process. The parent sends a single job holding the input,
 * output, page and damage flag. The worker's runner loads the picture with a prompter that asks
 * nothing, refuses a damaged JPEG unless allowed, selects the page and saves. The parent prints
 * failures and converted-anyway notices to ErrorStream and derives the exit status.
 */
#include <cstdio>

#include "app/caption_workflow.h"
#include "cli/cli_arguments.h"
#include "cli/commands.h"
#include "cli/error_stream.h"
#include "cli/silent_prompter.h"
#include "cli/worker_pool.h"
#include "cli/worker_process.h"
#include "platform/exceptions.h"
#include "platform/format.h"

namespace tav::cli {

namespace {

// The worker's side: loads, takes the page and saves; a damaged JPEG only when allowed.
class TConvertRunner : public TJobRunner {
 public:
  TJobResult Run(const TMessage& Job) override {
    // RunConvert builds exactly five fields; any other count is refused before a field is indexed.
    if (Job.size() != 5) throw EBadFrame("a convert job is malformed");
    const std::string& input = Job[1];
    const std::string& output = Job[2];
    const int page = std::stoi(Job[3]);
    const bool allowDamaged = Job[4] == "1";
    TImageScrollBoxPicture working, pristine;
    TSilentPrompter prompter;
    TCaptionWorkflow workflow(working, pristine, prompter);
    if (!workflow.LoadAnyPic(input, false))
      throw Exception(workflow.UnsupportedReason().empty() ? kUnreadablePicture : workflow.UnsupportedReason());
    TJobResult result{kDone, {}, {}, {}};
    result.Damage = workflow.DamageReason();
    if (!result.Damage.empty() && !allowDamaged) {
      result.Status = kFailed;
      result.Message = DamagedText(result.Damage) + ": not converted";
      return result;
    }
    const int frames = working.FrameCount();
    // A picture reporting no frames counts as one, so page 1 passes this check; page 3 of a
    // two-frame picture raises.
    if (page > std::max(frames, 1)) throw Exception(Format("Frame %d does not exist", page));
    if (frames > 1) working.SetCurrentFrame(page);
    workflow.SavePictureTo(output);
    return result;
  }
};

}  // namespace

std::unique_ptr<TJobRunner> MakeConvertRunner(const TMessage&) { return std::make_unique<TConvertRunner>(); }

int RunConvert(const std::vector<std::string>& Args) {
  const TConvertArguments args = ParseConvertArguments(Args);
  int status = 0;
  TWorkerPool pool({kSetupMessage, "convert"}, 1, args.Timeout);
  const TMessage job{kJobMessage, args.Input, args.Output, std::to_string(args.Page), args.AllowDamaged ? "1" : "0"};
  const int stoppedBy = pool.Run({job}, [&](std::size_t, const TJobResult& Result) {
    if (Result.Status == kDone) {
      if (!Result.Damage.empty())
        std::fprintf(ErrorStream(), "%s: %s: converted anyway\n", args.Input.c_str(),
                     DamagedText(Result.Damage).c_str());
      return;
    }
    std::fprintf(ErrorStream(), "%s: %s\n", args.Input.c_str(), Result.Message.c_str());
    status = 1;
  });
  // A nonzero stop value v gives 128 + v, e.g. 9 gives 137; otherwise the status is 1 when the job
  // failed, else 0.
  return stoppedBy != 0 ? 128 + stoppedBy : status;
}

}  // namespace tav::cli
