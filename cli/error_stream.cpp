/*
 * Moves the program's messages to a close-on-exec copy of descriptor 2 and sends descriptor 2 to
 * /dev/null; ErrorStream returns stderr until that succeeds.
 */
#include "cli/error_stream.h"

#include <fcntl.h>
#include <unistd.h>

namespace tav::cli {

namespace {
FILE* gStream = nullptr;
}  // namespace

FILE* ErrorStream() { return gStream ? gStream : stderr; }

void SilenceLibraryMessages() {
  if (gStream) return;
  // Flushed first so nothing already buffered is lost to /dev/null.
  std::fflush(stderr);
  const int copy = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return;
  FILE* stream = ::fdopen(copy, "w");
  if (!stream) {
    ::close(copy);
    return;
  }
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) {
    std::fclose(stream);
    return;
  }
  ::dup2(null, 2);
  ::close(null);
  std::setvbuf(stream, nullptr, _IOLBF, 0);
  gStream = stream;
}

}  // namespace tav::cli
