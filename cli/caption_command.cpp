#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/caption_workflow.h"
#include "app/form_storage.h"
#include "app/jpeg_quality_choice.h"
#include "app/picture_files.h"
#include "cli/cli_arguments.h"
#include "cli/commands.h"
#include "cli/error_stream.h"
#include "cli/run_plan.h"
#include "cli/run_report.h"
#include "app/lossless/lossless_caption.h"
#include "cli/silent_prompter.h"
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
  std::string Notice;   ///< why --lossless took the normal path (not a failure)
  std::string Damage;   ///< libjpeg's warning for a damaged JPEG captioned anyway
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

// The pictures in argument order: folders searched for *.jpg, files as given; a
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
      AddPictureFiles(path, pictures);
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
  std::vector<TEntry> entries;
  for (const std::string& source : Pictures) {
    TEntry entry;
    entry.Source = source;
    entry.Target = Args.InPlace ? source : IncludeTrailingPathDelimiter(*Args.TargetDirectory) +
                                               ExtractFileName(source);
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

// A finished entry as its --report line tells it.
TPictureStatus ReportStatus(const TEntry& Entry) {
  return !Entry.Ok ? TPictureStatus::Failed : Entry.Skipped ? TPictureStatus::Skipped : TPictureStatus::Captioned;
}
std::string ReportMessage(const TEntry& Entry) {
  if (!Entry.Ok) return Entry.Failure;
  if (Entry.Skipped) return SkippedText(Entry);
  return Entry.Notice.empty() ? std::string() : "not captioned losslessly: " + Entry.Notice;
}
std::int64_t MillisecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start).count();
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
  TRunReport report(args.Report);  // before the target folder: a bad report path writes nothing
  if (args.TargetDirectory) {
    std::error_code error;
    fs::create_directories(*args.TargetDirectory, error);
    if (!fs::is_directory(*args.TargetDirectory))
      throw EUsageError("cannot create the target folder " + *args.TargetDirectory +
                        (error ? ": " + error.message() : std::string()));
  }
  TOutputRules rules;
  rules.NoClobber = args.NoClobber;
  rules.Backup = args.Backup;
  rules.KeepTime = args.KeepTime;
  rules.Describe = args.Describe;

  const std::time_t now = args.Today.value_or(std::time(nullptr));  // one "%today" for the whole run
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  auto work = [&] {
    TImageScrollBoxPicture working, pristine;
    TSilentPrompter prompter;
    TCaptionWorkflow workflow(working, pristine, prompter);
    workflow.Options = settings.Options;
    workflow.Output = rules;
    workflow.KeepPristineCopy = false;  // each picture is captioned once
    workflow.CaptionRtf = [&] { return settings.Caption; };
    workflow.Clock = [now] { return now; };
    std::optional<TLosslessCaptioner> lossless;
    if (args.Lossless) lossless.emplace();
    for (std::size_t i; (i = next.fetch_add(1)) < entries.size();) {
      TEntry& entry = entries[i];
      const auto started = std::chrono::steady_clock::now();
      std::string failure = entry.Failure;
      std::string notice;
      std::string damage;  // libjpeg's warning for a damaged JPEG
      // Checked first so a skipped picture costs nothing; the save checks again, race-free.
      bool skipped = failure.empty() && rules.NoClobber && Exists(entry.Target);
      if (failure.empty() && !skipped) {
        try {
          bool written = false;
          if (lossless) {
            try {
              const std::optional<std::string> refusal =
                  lossless->Caption(entry.Source, entry.Target, settings.Options, settings.Caption, now, rules);
              written = !refusal;
              if (refusal) notice = *refusal;
            } catch (const ELosslessDamage& e) {
              damage = e.Reason;
            }
          }
          const auto refused = [&] { return !damage.empty() && !args.AllowDamaged; };
          if (!written && !refused()) {
            if (!workflow.LoadAnyPic(entry.Source, false)) {
              failure = !FileExists(entry.Source)                 ? "no such file"
                        : !workflow.UnsupportedReason().empty() ? workflow.UnsupportedReason()
                                                                : kUnreadablePicture;
            } else {
              if (damage.empty()) damage = workflow.DamageReason();
              if (!refused()) {
                workflow.PictureDrawExecute();
                workflow.SavePictureTo(entry.Target);
              }
            }
          }
          if (refused()) failure = DamagedText(damage) + ": not captioned";
        } catch (const EFileExists& e) {
          if (rules.NoClobber)
            skipped = true;
          else
            failure = e.what();
        } catch (const std::exception& e) {
          failure = e.what();
        }
      }
      std::lock_guard lock(mutex);
      entry.Failure = failure;
      entry.Notice = notice;
      entry.Damage = damage;
      entry.Skipped = skipped;
      entry.Ok = failure.empty();
      entry.Done = true;
      report.Add(entry.Source, entry.Target, ReportStatus(entry), ReportMessage(entry), MillisecondsSince(started));
      finished.notify_all();
    }
  };

  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t jobs = std::min<std::size_t>(args.Jobs > 0 ? args.Jobs : processors, std::max<std::size_t>(entries.size(), 1));
  std::vector<std::jthread> workers;
  for (std::size_t j = 0; j < jobs; ++j) workers.emplace_back(work);

  // Failures are reported in the order of the pictures, as they become known.
  TProgressBar progress(!args.Quiet, entries.size());
  std::size_t reported = 0, failed = 0, skipped = 0;
  {
    std::unique_lock lock(mutex);
    while (reported < entries.size()) {
      finished.wait(lock, [&] { return entries[reported].Done; });
      while (reported < entries.size() && entries[reported].Done) {
        const TEntry& entry = entries[reported++];
        if (!entry.Notice.empty()) {
          progress.Clear();
          std::fprintf(ErrorStream(), "%s: not captioned losslessly: %s\n", entry.Source.c_str(), entry.Notice.c_str());
        }
        if (entry.Ok && !entry.Damage.empty()) {
          progress.Clear();
          std::fprintf(ErrorStream(), "%s: %s: captioned anyway\n", entry.Source.c_str(),
                       DamagedText(entry.Damage).c_str());
        }
        if (!entry.Ok) {
          ++failed;
          progress.Clear();
          std::fprintf(ErrorStream(), "%s: %s\n", entry.Source.c_str(), entry.Failure.c_str());
        } else if (entry.Skipped) {
          ++skipped;
          progress.Clear();
          std::fprintf(ErrorStream(), "%s: %s\n", entry.Source.c_str(), SkippedText(entry).c_str());
        }
        progress.Show(reported);
      }
    }
  }
  workers.clear();
  progress.Clear();
  if (args.NoClobber)
    std::fprintf(ErrorStream(), "%zu captioned, %zu skipped, %zu failed\n", entries.size() - failed - skipped, skipped,
                 failed);
  else
    std::fprintf(ErrorStream(), "%zu captioned, %zu failed\n", entries.size() - failed, failed);
  const std::string reportError = report.Error();
  if (!reportError.empty()) std::fprintf(ErrorStream(), "%s\n", reportError.c_str());
  return failed == 0 && reportError.empty() ? 0 : 1;
}

}  // namespace tav::cli
