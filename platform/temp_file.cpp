#include "platform/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/exceptions.h"
#include "platform/paths.h"

namespace tav {

namespace {
// Enough for any sane use; a folder where nothing can be created must not loop forever.
constexpr int kMaxTempCandidates = 10000;
}  // namespace

std::string TempDirectory() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = (env != nullptr && *env != '\0') ? env : "/tmp";
  return IncludeTrailingPathDelimiter(dir);
}

std::string CreateTempFile(const std::string& Prefix, const std::string& Extension) {
  const std::string failure = "QrMisc.CreateTempFile.GetTempPath failed";
  const std::string dir = TempDirectory();
  if (!DirectoryExists(dir)) throw Exception(failure);

  std::string ext = Extension;
  if (!ext.empty() && ext.front() != '.') ext.insert(ext.begin(), '.');

  for (int i = 0; i < kMaxTempCandidates; ++i) {
    const std::string candidate = dir + Prefix + std::to_string(i) + ext;
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Only "already taken" is worth another number; anything else fails for all of them.
    if (errno != EEXIST) break;
  }
  throw Exception(failure);
}

}  // namespace tav
