#pragma once

#include <memory>
#include <string>

#include "cli/worker_protocol.h"

namespace tav::cli {

/// The hidden first argument that starts the program as a worker:
/// `tavlume-cli --worker PARENT_PID`. Users never type it.
inline constexpr const char* kWorkerArgument = "--worker";
/// A worker reads the program's messages from this descriptor and answers on the next.
inline constexpr int kWorkerInputFd = 3;
inline constexpr int kWorkerOutputFd = 4;

/// Does one kind of job inside a worker. A job message is {kJobMessage, PATH, ...}: PATH
/// is the picture it reads.
class TJobRunner {
 public:
  virtual ~TJobRunner() = default;
  /// Exceptions that escape become a failed result with their message.
  virtual TJobResult Run(const TMessage& Job) = 0;
};

/// The worker's main: reads the setup, starts the libraries, answers ready (or fatal with
/// the message and the program's exit status for it), then runs jobs until the program
/// closes the pipe. Answers the process's exit status.
int RunWorker(int& Argc, char** Argv);

/// Where a test build of the program may stop a worker.
enum class TWorkerHookPoint {
  JobStarts,        ///< a job was received; the path is its picture
  WorkFileCreated,  ///< a work file now exists; the path is the file
};
using TWorkerTestHook = void (*)(TWorkerHookPoint Point, const std::string& Path);
/// Only the tests' copy of the program sets one (see cli/worker_test_hook.cpp).
void SetWorkerTestHook(TWorkerTestHook Hook);

}  // namespace tav::cli
