#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace tav::cli {

/// How one picture of a run ended.
enum class TPictureStatus { Captioned, Skipped, Failed, DamagedCaptioned };

/// "captioned", "skipped", "failed" or "damaged-captioned".
const char* StatusName(TPictureStatus Status);

/// One picture's line of a report, ended by '\n': a JSON object with "source", "target",
/// "status", "message" and "milliseconds". A path that is not well-formed UTF-8 is given
/// as "source_base64" or "target_base64" instead, so any path survives.
std::string ReportLine(const std::string& Source, const std::string& Target, TPictureStatus Status,
                       const std::string& Message, std::int64_t Milliseconds);

/// The --report file of a run. Each line goes out with one write as its picture ends, so
/// a run that is killed leaves whole lines only. Add may be called from any thread.
class TRunReport {
 public:
  /// No File: nothing is reported. "-": standard output. Otherwise File is created or
  /// emptied; raises EUsageError when it cannot be.
  explicit TRunReport(const std::optional<std::string>& File);
  ~TRunReport();
  TRunReport(const TRunReport&) = delete;
  TRunReport& operator=(const TRunReport&) = delete;

  void Add(const std::string& Source, const std::string& Target, TPictureStatus Status, const std::string& Message,
           std::int64_t Milliseconds);

  /// Why a line could not be written ("cannot write the report FILE: REASON"); empty
  /// while every line was.
  std::string Error() const;

 private:
  std::string FName;
  int FHandle = -1;
  bool FOwnsHandle = false;
  mutable std::mutex FMutex;
  std::string FError;
};

}  // namespace tav::cli
