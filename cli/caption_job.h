#pragma once

#include <ctime>
#include <string>

#include "app/caption_workflow.h"
#include "app/picture_output.h"
#include "cli/worker_process.h"

namespace tav::cli {

/// Everything a worker needs to caption pictures as the run planned it.
struct TCaptionRun {
  std::string Caption;  ///< RTF or plain text
  TCaptionOptions Options;
  TOutputRules Rules;
  bool Lossless = false;
  bool AllowDamaged = false;  ///< damaged JPEGs captioned as decoded
  std::time_t Today = 0;      ///< one "%today" for the whole run
};

/// The setup message that starts caption workers, and back.
TMessage CaptionSetup(const TCaptionRun& Run);
TCaptionRun ParseCaptionSetup(const TMessage& Setup);

/// The job of captioning Source into Target.
TMessage CaptionJob(const std::string& Source, const std::string& Target);

// The worker's side is MakeCaptionRunner (cli/commands.h): it captions one picture as the
// window's batch does. Results: done (with a notice when --lossless took the normal way,
// and the damage when a damaged JPEG was captioned anyway), skipped (--no-clobber found
// the target there) or failed (a damaged JPEG without --allow-damaged: "damaged (REASON):
// not captioned", with its damage).

}  // namespace tav::cli
