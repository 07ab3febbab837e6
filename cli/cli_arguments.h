#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tav::cli {

/// A command line the program cannot run: the message for standard error, exit code 2.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Seconds of wall-clock time a worker may spend on one picture unless --timeout says.
inline constexpr int kDefaultTimeout = 120;

/// Shard K of N (1 <= K <= N) of a run split over N machines or processes.
struct TShard {
  std::size_t K = 1;
  std::size_t N = 1;
};

/// `tavlume-cli caption ...` as given. Unset options take the window program's saved
/// values.
struct TCaptionArguments {
  std::optional<std::string> CaptionFile;
  std::optional<std::string> Place;   ///< "OutSide" or "InSide"
  std::optional<std::string> VPlace;  ///< "Bottom" or "Top"
  std::optional<std::string> Height;  ///< decimal, "0" measured
  std::optional<std::string> TargetDirectory;
  std::optional<int> ScaleToWidth;    ///< the design width captions are sized from; 0 off
  /// JPEG targets: "Default", "Same as photo" or "1".."100" (the window's texts)
  std::optional<std::string> JpegQuality;
  /// The output format's extension, lower-case ("webp"): each picture saved as NAME.EXT
  std::optional<std::string> Format;
  /// Folders are searched for every extension pictures are read under, not only *.jpg
  bool AllPictures = false;
  bool InPlace = false;
  int Jobs = 0;  ///< 0: one per processor
  int Timeout = kDefaultTimeout;  ///< seconds one picture may take; 0 no limit
  bool Quiet = false;
  bool Lossless = false;  ///< JPEG photos keep their coefficients; only the band is encoded
  bool DryRun = false;    ///< only print "SOURCE -> TARGET" lines
  bool NoClobber = false; ///< existing targets are skipped (not with --in-place)
  bool Backup = false;    ///< sources kept as NAME.EXT.orig (only with --in-place)
  bool KeepTime = false;  ///< outputs take their sources' modification times
  bool Describe = false;  ///< the caption's text written into the pictures' descriptions
  bool AllowDamaged = false;  ///< damaged JPEGs captioned as decoded (and said so)
  bool IgnoreSettings = false;  ///< the window program's saved options and caption are not read
  std::optional<std::string> FilesFrom;  ///< more paths, one a line; "-" standard input
  bool NullSeparated = false;            ///< --null: the list's paths end with NUL bytes
  TShard Shard;                          ///< only this shard of the whole plan runs
  std::optional<std::time_t> Today;      ///< the moment %today shows; default: the run's start
  std::optional<std::string> Report;     ///< JSON lines, one per picture; "-" standard output
  std::vector<std::string> Paths;
};

struct TConvertArguments {
  std::string Input;
  std::string Output;
  int Page = 1;
  bool AllowDamaged = false;  ///< a damaged JPEG converted as decoded (and said so)
  int Timeout = kDefaultTimeout;
};

struct TInfoArguments {
  std::vector<std::string> Files;
  int Timeout = kDefaultTimeout;
};

/// Raise EUsageError with a message naming what is wrong.
TCaptionArguments ParseCaptionArguments(const std::vector<std::string>& Args);
TConvertArguments ParseConvertArguments(const std::vector<std::string>& Args);
TInfoArguments ParseInfoArguments(const std::vector<std::string>& Args);

/// The text of --help.
std::string UsageText();

}  // namespace tav::cli
