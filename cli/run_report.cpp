#include "cli/run_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/cli_arguments.h"
#include "platform/json_text.h"

namespace tav::cli {

namespace {

// "name":"PATH", or "name_base64":"..." when the path's bytes are not UTF-8 text.
std::string PathMember(const char* Name, const std::string& Path) {
  if (IsUtf8(Path)) return std::string("\"") + Name + "\":" + JsonString(Path);
  return std::string("\"") + Name + "_base64\":\"" + Base64(Path) + "\"";
}

}  // namespace

const char* StatusName(TPictureStatus Status) {
  switch (Status) {
    case TPictureStatus::Captioned: return "captioned";
    case TPictureStatus::Skipped: return "skipped";
    case TPictureStatus::Failed: return "failed";
    case TPictureStatus::DamagedCaptioned: return "damaged-captioned";
  }
  return "failed";
}

std::string ReportLine(const std::string& Source, const std::string& Target, TPictureStatus Status,
                       const std::string& Message, std::int64_t Milliseconds) {
  return "{" + PathMember("source", Source) + "," + PathMember("target", Target) + ",\"status\":\"" +
         StatusName(Status) + "\",\"message\":" + JsonString(Message) +
         ",\"milliseconds\":" + std::to_string(Milliseconds) + "}\n";
}

TRunReport::TRunReport(const std::optional<std::string>& File) {
  if (!File) return;
  FName = *File == "-" ? "on standard output" : *File;
  if (*File == "-") {
    FHandle = STDOUT_FILENO;
    return;
  }
  // O_APPEND: each line lands after the last whole one, even if another process
  // shares the file.
  FHandle = ::open(File->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (FHandle < 0) throw EUsageError("cannot write the report " + FName + ": " + std::strerror(errno));
  FOwnsHandle = true;
}

TRunReport::~TRunReport() {
  if (FOwnsHandle) ::close(FHandle);
}

void TRunReport::Add(const std::string& Source, const std::string& Target, TPictureStatus Status,
                     const std::string& Message, std::int64_t Milliseconds) {
  if (FHandle < 0) return;
  const std::string line = ReportLine(Source, Target, Status, Message, Milliseconds);
  // One write puts the whole line out; only a signal or a pipe can cut it short, and
  // then the rest follows.
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(FHandle, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      const int error = n < 0 ? errno : ENOSPC;
      std::lock_guard lock(FMutex);
      if (FError.empty()) FError = "cannot write the report " + FName + ": " + std::strerror(error);
      return;
    }
  }
}

std::string TRunReport::Error() const {
  std::lock_guard lock(FMutex);
  return FError;
}

}  // namespace tav::cli
