#pragma once

#include <cstdio>

namespace tav::cli {

/// Where the program's own messages go: the standard error it was started with. Libraries
/// (the PNG decoder behind the imaging library, Qt) print notices of their own to file
/// descriptor 2, which would mix with progress and failure lines, so after start-up that
/// descriptor points to /dev/null and this stream keeps the original.
FILE* ErrorStream();

/// Moves the program's messages to a copy of standard error and silences descriptor 2.
void SilenceLibraryMessages();

}  // namespace tav::cli
