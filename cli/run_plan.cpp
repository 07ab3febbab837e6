/*
 * Turns a --files-from list into paths. ReadFileList reads the whole file or standard input,
 * SplitFileList cuts it at the separator, and GivenPaths puts those paths after the PATH
 * arguments.
 */
#include "cli/run_plan.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tav::cli {

std::vector<std::string> SplitFileList(std::string_view Bytes, char Separator) {
  std::vector<std::string> paths;
  for (std::size_t start = 0; start < Bytes.size();) {
    std::size_t end = Bytes.find(Separator, start);
    if (end == std::string_view::npos) end = Bytes.size();
    // Empty pieces from doubled or trailing separators are skipped; e.g. "a\n\nb\n" gives a and b.
    if (end > start) paths.emplace_back(Bytes.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

std::vector<std::string> ReadFileList(const std::string& File, bool NullSeparated) {
  const bool standardInput = File == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(File.c_str(), O_RDONLY | O_CLOEXEC);
  const auto failure = [&](int Error) {
    return EUsageError("cannot read the list " + (standardInput ? std::string("on standard input") : File) + ": " +
                       std::strerror(Error));
  };
  if (fd < 0) throw failure(errno);
  std::string bytes;
  std::array<char, 65536> buffer;
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      bytes.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  // Standard input is left open; only a descriptor this function opened is closed.
  if (!standardInput) ::close(fd);
  if (error != 0) throw failure(error);
  return SplitFileList(bytes, NullSeparated ? '\0' : '\n');
}

std::vector<std::string> GivenPaths(const TCaptionArguments& Args) {
  std::vector<std::string> paths = Args.Paths;
  if (Args.FilesFrom)
    for (std::string& path : ReadFileList(*Args.FilesFrom, Args.NullSeparated)) paths.push_back(std::move(path));
  return paths;
}

}  // namespace tav::cli
