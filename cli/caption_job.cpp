/*
 * Turns a caption run into a flat setup message of fifteen strings and back, and each picture into
 * a three-string job message of kind, source and target. A worker rebuilds the run with
 * ParseCaptionSetup, so the field order in CaptionSetup and the indexes in ParseCaptionSetup must
 * stay in step. TCaptionRunner then handles each job: it tries the lossless way first when asked,
 * falls back to the normal load, draw and save, and turns damage, refusals and exceptions into a
 * done, skipped or failed result with its message.
 */
#include "cli/caption_job.h"

#include "app/lossless/lossless_caption.h"
#include "cli/commands.h"
#include "cli/silent_prompter.h"
#include "platform/paths.h"
#include "platform/safe_file_writer.h"

namespace tav::cli {

namespace {

// Booleans travel as "1" or "0"; ParseCaptionSetup reads only "1" as true, so any other text is
// false.
std::string Flag(bool Value) {
  return Value ? "1" : "0";
}

class TCaptionRunner : public TJobRunner {
 public:
  // FWorkflow is handed FWorking, FPristine and FPrompter, so those members must be declared
  // before it, as they are, to be constructed before the workflow uses them.
  explicit TCaptionRunner(TCaptionRun Run) : FRun(std::move(Run)), FWorkflow(FWorking, FPristine, FPrompter) {
    FWorkflow.Options = FRun.Options;
    FWorkflow.Output = FRun.Rules;
    FWorkflow.KeepPristineCopy = false;  // each picture is captioned once
    // The lambdas capture this and read FRun, so the workflow gets the same caption and "%today"
    // time for every picture this runner handles.
    FWorkflow.CaptionRtf = [this] { return FRun.Caption; };
    FWorkflow.Clock = [this] { return FRun.Today; };
    if (FRun.Lossless) FLossless.emplace();
  }

  // A job is exactly {kJobMessage, source, target}, as CaptionJob builds it; any other size throws
  // EBadFrame instead of being run.
  TJobResult Run(const TMessage& Job) override {
    if (Job.size() != 3) throw EBadFrame("a caption job is malformed");
    const std::string& source = Job[1];
    const std::string& target = Job[2];
    TJobResult result{kDone, {}, {}, {}};
    try {
      bool written = false;
      // A refusal sets no damage, so it falls through to the normal way below with a notice. A
      // damaged JPEG also falls through, but only when AllowDamaged is set.
      if (FLossless) {
        try {
          const std::optional<std::string> refusal =
              FLossless->Caption(source, target, FRun.Options, FRun.Caption, FRun.Today, FRun.Rules);
          written = !refusal;
          if (refusal) result.Notices.push_back("not captioned losslessly: " + *refusal);
        } catch (const ELosslessDamage& e) {
          result.Damage = e.Reason;
        }
      }
      // This is a lambda rather than a value because Damage can still be filled in by the normal
      // load, and the check must see that later value.
      const auto refused = [&] { return !result.Damage.empty() && !FRun.AllowDamaged; };
      if (!written && !refused()) {
        if (!FWorkflow.LoadAnyPic(source, false)) {
          result.Status = kFailed;
          // The first test that matches wins. A missing file says so, then the workflow's
          // unsupported reason, and only then the generic unreadable text.
          result.Message = !FileExists(source)                      ? "no such file"
                           : !FWorkflow.UnsupportedReason().empty() ? FWorkflow.UnsupportedReason()
                                                                    : kUnreadablePicture;
        } else {
          // A damage reason already given by the lossless attempt is kept; only a picture without
          // one takes the workflow's reason.
          if (result.Damage.empty()) result.Damage = FWorkflow.DamageReason();
          if (!refused()) {
            FWorkflow.PictureDrawExecute();
            FWorkflow.SavePictureTo(target);
          }
        }
      }
      // This covers both ways in: damage found by the lossless attempt, which skips loading, and
      // damage found by the normal load, which skips drawing and saving. Either way nothing is
      // written.
      if (refused()) {
        result.Status = kFailed;
        result.Message = DamagedText(result.Damage) + ": not captioned";
      }
    } catch (const EFileExists& e) {
      result.Status = FRun.Rules.NoClobber ? kSkipped : kFailed;
      result.Message = FRun.Rules.NoClobber ? "skipped: " + target + " exists" : std::string(e.what());
    } catch (const std::exception& e) {
      result.Status = kFailed;
      result.Message = e.what();
    }
    return result;
  }

 private:
  TCaptionRun FRun;
  TImageScrollBoxPicture FWorking, FPristine;
  TSilentPrompter FPrompter;
  TCaptionWorkflow FWorkflow;
  std::optional<TLosslessCaptioner> FLossless;
};

}  // namespace

// The fifteen fields, in order: kind, "caption", the caption, six options and rules, the lossless
// and damage flags, and Today as a decimal count.
TMessage CaptionSetup(const TCaptionRun& Run) {
  const TCaptionOptions& o = Run.Options;
  const TOutputRules& r = Run.Rules;
  return {kSetupMessage,
          "caption",
          Run.Caption,
          o.HeightText,
          o.Place,
          o.VPlace,
          std::to_string(o.DesignWidth),
          o.JpegQualityText,
          Flag(r.NoClobber),
          Flag(r.Backup),
          Flag(r.KeepTime),
          Flag(r.Describe),
          Flag(Run.Lossless),
          Flag(Run.AllowDamaged),
          std::to_string(static_cast<long long>(Run.Today))};
}

TCaptionRun ParseCaptionSetup(const TMessage& Setup) {
  // The size and the "caption" tag are checked first. A width or time that is not a number throws
  // from std::stoi or std::stoll rather than as EBadFrame.
  if (Setup.size() != 15 || Setup[1] != "caption") throw EBadFrame("a caption setup is malformed");
  TCaptionRun run;
  run.Caption = Setup[2];
  run.Options.HeightText = Setup[3];
  run.Options.Place = Setup[4];
  run.Options.VPlace = Setup[5];
  run.Options.DesignWidth = std::stoi(Setup[6]);
  run.Options.JpegQualityText = Setup[7];
  run.Options.TargetDirectoryChecked = false;
  run.Rules.NoClobber = Setup[8] == "1";
  run.Rules.Backup = Setup[9] == "1";
  run.Rules.KeepTime = Setup[10] == "1";
  run.Rules.Describe = Setup[11] == "1";
  run.Lossless = Setup[12] == "1";
  run.AllowDamaged = Setup[13] == "1";
  run.Today = static_cast<std::time_t>(std::stoll(Setup[14]));
  return run;
}

TMessage CaptionJob(const std::string& Source, const std::string& Target) {
  return {kJobMessage, Source, Target};
}

std::unique_ptr<TJobRunner> MakeCaptionRunner(const TMessage& Setup) {
  return std::make_unique<TCaptionRunner>(ParseCaptionSetup(Setup));
}

}  // namespace tav::cli
