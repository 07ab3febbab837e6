#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "app/caption_workflow.h"
#include "app/form_storage.h"
#include "app/jpeg_quality_choice.h"
#include "app/output_format.h"
#include "app/picture_files.h"
#include "cli/caption_job.h"
#include "cli/cli_arguments.h"
#include "cli/commands.h"
#include "cli/error_stream.h"
#include "cli/run_plan.h"
#include "cli/run_report.h"
#include "cli/worker_pool.h"
#include "codecs/standard_formats.h"
#include "platform/exceptions.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/safe_file_writer.h"

namespace tav::cli {

namespace fs = std::filesystem;

namespace {

struct TEntry {
  std::string Source;
  std::string Target;
  std::string Failure;  ///< set before the run for entries that cannot run
  std::vector<std::string> Notices;  ///< lines that are no failure ("not captioned losslessly: ...")
  std::string Damage;  ///< libjpeg's warning for a damaged JPEG (captioned anyway when Ok)
  bool Done = false;
  bool Ok = false;
  bool Skipped = false;  ///< --no-clobber found the target there
};

// The caption and options: the arguments over the window program's saved settings.
struct TRunSettings {
  std::string Caption;
  TCaptionOptions Options;
};

TRunSettings Settings(const TCaptionArguments& Args) {
  const std::string folder = SettingsFolder();
  TFormProperties saved;
  std::optional<TFormPlacement> placement;
  if (!Args.IgnoreSettings) {
    try {
      const TIniFile ini(SettingsFileName(folder));
      RestoreFormState(ini, saved, placement, TDesktopSize{});
    } catch (const std::exception&) {
      // Unreadable settings leave the window's defaults, as in the window program.
    }
  }
  TRunSettings settings;
  settings.Options.HeightText = Args.Height.value_or(saved.edtHeight_Text);
  settings.Options.Place = Args.Place.value_or(saved.cmbPlace_Text);
  settings.Options.VPlace = Args.VPlace.value_or(saved.cmbVPlace_Text);
  settings.Options.DesignWidth = Args.ScaleToWidth.value_or(DesignWidthOf(saved));
  settings.Options.JpegQualityText = Args.JpegQuality.value_or(saved.cmbJpegQuality_Text);
  if (!ParseJpegQualityChoice(settings.Options.JpegQualityText))
    throw EUsageError("the window program's saved JPEG quality \"" + settings.Options.JpegQualityText +
                      "\" is not Default, Same as photo or 1..100: give --quality");
  settings.Options.TargetDirectoryChecked = false;
  if (Args.CaptionFile) {
    try {
      settings.Caption = ReadCaptionFile(*Args.CaptionFile);
    } catch (const std::exception& e) {
      throw EUsageError("cannot read the caption file: " + std::string(e.what()));
    }
  } else {
    const std::string saved = CaptionFileName(folder);
    if (!FileExists(saved))
      throw EUsageError("no caption: give --caption FILE (the window program has saved none in " + folder + ")");
    settings.Caption = ReadCaptionFile(saved);
  }
  return settings;
}

// The pictures in argument order: folders searched for *.jpg (or every picture), files as given; a
// .tavlume caption without paths takes its list file.
std::vector<std::string> Pictures(const TCaptionArguments& Args) {
  std::vector<std::string> pictures;
  if (Args.Paths.empty() && !Args.FilesFrom) {
    if (!Args.CaptionFile || UpperCase(ExtractFileExt(*Args.CaptionFile)) != ".TAVLUME")
      throw EUsageError("no pictures given");
    const std::string listFile = *Args.CaptionFile + ".FilesList";
    if (!FileExists(listFile)) throw EUsageError("no pictures given and no " + listFile);
    for (std::string& line : ReadTextLines(listFile))
      if (!line.empty()) pictures.push_back(std::move(line));
    return pictures;
  }
  for (const std::string& path : GivenPaths(Args)) {
    std::error_code error;
    if (fs::is_directory(path, error))
      AddPictureFiles(path, pictures, Args.AllPictures ? TPictureSearch::AllPictures : TPictureSearch::Jpeg);
    else
      pictures.push_back(path);  // a missing file fails when it is loaded
  }
  return pictures;
}

std::string Normal(const std::string& Path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(Path, error);
  return (error ? fs::path(Path) : absolute).lexically_normal().string();
}

// Shows "[#####.....] done/total" on a terminal.
class TProgressBar {
 public:
  TProgressBar(bool Enabled, std::size_t Total) : FEnabled(Enabled && ::isatty(::fileno(ErrorStream())) == 1), FTotal(Total) {}
  void Show(std::size_t Done) {
    if (!FEnabled || FTotal == 0) return;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(Done * kWidth / FTotal);
    std::fprintf(ErrorStream(), "\r[%s%s] %zu/%zu", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(), Done, FTotal);
    std::fflush(ErrorStream());
  }
  void Clear() {
    if (FEnabled && FTotal > 0) std::fprintf(ErrorStream(), "\r%s\r", std::string(60, ' ').c_str());
  }

 private:
  bool FEnabled;
  std::size_t FTotal;
};

// Targets are settled before anything runs, so the outcome does not depend on the
// number of workers: a later picture aiming at an earlier one's target fails.
std::vector<TEntry> PlanEntries(const TCaptionArguments& Args, const std::vector<std::string>& Pictures) {
  RegisterStandardGraphicFormats();  // which targets can be written
  std::vector<TEntry> entries;
  for (const std::string& source : Pictures) {
    TEntry entry;
    entry.Source = source;
    entry.Target = Args.InPlace ? source
                                : NameInFormat(IncludeTrailingPathDelimiter(*Args.TargetDirectory) +
                                                   ExtractFileName(source),
                                               Args.Format);
    try {
      // Told before a worker decodes the picture for nothing.
      CheckWritableTarget(entry.Target);
    } catch (const Exception& e) {
      entry.Failure = e.Message();
    }
    const std::string normal = Normal(entry.Target);
    for (const TEntry& earlier : entries)
      if (earlier.Failure.empty() && Normal(earlier.Target) == normal) {
        entry.Failure = "same target as " + earlier.Source;
        break;
      }
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool Exists(const std::string& Path) {
  struct stat info {};
  return ::lstat(Path.c_str(), &info) == 0;
}

std::string SkippedText(const TEntry& Entry) { return "skipped: " + Entry.Target + " exists"; }

// A damaged JPEG that was captioned all the same.
bool CaptionedDamaged(const TEntry& Entry) { return Entry.Ok && !Entry.Skipped && !Entry.Damage.empty(); }
std::string CaptionedAnywayText(const TEntry& Entry) { return DamagedText(Entry.Damage) + ": captioned anyway"; }

// A finished entry as its --report line tells it.
TPictureStatus ReportStatus(const TEntry& Entry) {
  if (!Entry.Ok) return TPictureStatus::Failed;
  if (Entry.Skipped) return TPictureStatus::Skipped;
  return CaptionedDamaged(Entry) ? TPictureStatus::DamagedCaptioned : TPictureStatus::Captioned;
}
// The failure or skip; for a captioned picture the lines said of it, joined.
std::string ReportMessage(const TEntry& Entry) {
  if (!Entry.Ok) return Entry.Failure;
  if (Entry.Skipped) return SkippedText(Entry);
  std::vector<std::string> lines = Entry.Notices;
  if (CaptionedDamaged(Entry)) lines.push_back(CaptionedAnywayText(Entry));
  std::string message;
  for (const std::string& line : lines) message += (message.empty() ? "" : "; ") + line;
  return message;
}

// --dry-run: what a run would write, and nothing written.
int PrintPlan(const TCaptionArguments& Args, const std::vector<TEntry>& Entries) {
  std::size_t planned = 0, skipped = 0, failing = 0;
  for (const TEntry& entry : Entries) {
    if (!entry.Failure.empty()) {
      ++failing;
      std::fprintf(ErrorStream(), "%s: %s\n", entry.Source.c_str(), entry.Failure.c_str());
    } else if (Args.NoClobber && Exists(entry.Target)) {
      ++skipped;
      std::fprintf(ErrorStream(), "%s: %s\n", entry.Source.c_str(), SkippedText(entry).c_str());
    } else {
      ++planned;
      std::fprintf(stdout, "%s -> %s\n", entry.Source.c_str(), entry.Target.c_str());
    }
  }
  std::fflush(stdout);
  std::fprintf(ErrorStream(), "dry run: %zu to caption, %zu skipped, %zu would fail\n", planned, skipped, failing);
  return 0;
}

}  // namespace

int RunCaption(const std::vector<std::string>& ArgList) {
  const TCaptionArguments args = ParseCaptionArguments(ArgList);
  const TRunSettings settings = Settings(args);
  const std::vector<std::string> pictures = Pictures(args);
  // Targets are checked over the whole plan, so every shard finds the same clashes.
  std::vector<TEntry> entries = TakeShard(PlanEntries(args, pictures), args.Shard);
  if (args.DryRun) return PrintPlan(args, entries);
  TRunReport runReport(args.Report);  // before the target folder: a bad report path writes nothing
  if (args.TargetDirectory) {
    std::error_code error;
    fs::create_directories(*args.TargetDirectory, error);
    if (!fs::is_directory(*args.TargetDirectory))
      throw EUsageError("cannot create the target folder " + *args.TargetDirectory +
                        (error ? ": " + error.message() : std::string()));
  }
  TCaptionRun run;
  run.Caption = settings.Caption;
  run.Options = settings.Options;
  run.Rules.NoClobber = args.NoClobber;
  run.Rules.Backup = args.Backup;
  run.Rules.KeepTime = args.KeepTime;
  run.Rules.Describe = args.Describe;
  run.Lossless = args.Lossless;
  run.AllowDamaged = args.AllowDamaged;
  run.Today = args.Today.value_or(std::time(nullptr));  // one "%today" for the whole run
  // Each picture's report line goes out as it ends, whatever the order of the lines.
  auto ended = [&](const TEntry& Entry, std::int64_t Milliseconds) {
    runReport.Add(Entry.Source, Entry.Target, ReportStatus(Entry), ReportMessage(Entry), Milliseconds);
  };

  // Entries settled here (planned failures, --no-clobber's existing targets) cost no worker.
  std::vector<TMessage> jobs;
  std::vector<std::size_t> jobEntry;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    TEntry& entry = entries[i];
    if (!entry.Failure.empty()) {
      entry.Done = true;
      ended(entry, 0);
    } else if (args.NoClobber && Exists(entry.Target)) {
      entry.Done = entry.Ok = entry.Skipped = true;
      ended(entry, 0);
    } else {
      jobs.push_back(CaptionJob(entry.Source, entry.Target));
      jobEntry.push_back(i);
    }
  }

  // Lines are written in the order of the pictures, as they become known.
  TProgressBar progress(!args.Quiet, entries.size());
  std::size_t reported = 0, failed = 0, skipped = 0;
  auto report = [&](const TEntry& Entry) {
    for (const std::string& notice : Entry.Notices) {
      progress.Clear();
      std::fprintf(ErrorStream(), "%s: %s\n", Entry.Source.c_str(), notice.c_str());
    }
    if (CaptionedDamaged(Entry)) {
      progress.Clear();
      std::fprintf(ErrorStream(), "%s: %s\n", Entry.Source.c_str(), CaptionedAnywayText(Entry).c_str());
    }
    if (!Entry.Ok) {
      ++failed;
      progress.Clear();
      std::fprintf(ErrorStream(), "%s: %s\n", Entry.Source.c_str(), Entry.Failure.c_str());
    } else if (Entry.Skipped) {
      ++skipped;
      progress.Clear();
      std::fprintf(ErrorStream(), "%s: %s\n", Entry.Source.c_str(), SkippedText(Entry).c_str());
    }
  };
  auto reportDone = [&] {
    while (reported < entries.size() && entries[reported].Done) {
      report(entries[reported++]);
      progress.Show(reported);
    }
  };
  reportDone();

  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  TWorkerPool pool(CaptionSetup(run), args.Jobs > 0 ? args.Jobs : processors, args.Timeout);
  const int stoppedBy = pool.Run(jobs, [&](std::size_t Job, const TJobResult& Result) {
    TEntry& entry = entries[jobEntry[Job]];
    entry.Done = true;
    entry.Ok = Result.Status != kFailed;
    entry.Skipped = Result.Status == kSkipped;
    entry.Failure = entry.Ok ? std::string() : Result.Message;
    entry.Notices = Result.Notices;
    entry.Damage = Result.Damage;
    ended(entry, Result.Milliseconds);
    reportDone();
  });
  // Stopped: what ended after a picture that never did is still said, in order.
  std::size_t notStarted = 0;
  for (; reported < entries.size(); ++reported) {
    if (entries[reported].Done)
      report(entries[reported]);
    else
      ++notStarted;
  }
  progress.Clear();
  const std::size_t captioned = entries.size() - failed - skipped - notStarted;
  std::string summary = std::to_string(captioned) + " captioned, ";
  if (args.NoClobber) summary += std::to_string(skipped) + " skipped, ";
  summary += std::to_string(failed) + " failed";
  if (stoppedBy != 0) summary += ", " + std::to_string(notStarted) + " not started";
  std::fprintf(ErrorStream(), "%s\n", summary.c_str());
  const std::string reportError = runReport.Error();
  if (!reportError.empty()) std::fprintf(ErrorStream(), "%s\n", reportError.c_str());
  if (stoppedBy != 0) return 128 + stoppedBy;
  return failed == 0 && reportError.empty() ? 0 : 1;
}

}  // namespace tav::cli
