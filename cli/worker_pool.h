#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/worker_protocol.h"

namespace tav::cli {

/// A worker could not start (a library missing, or it died while starting): the message
/// for standard error and the exit status for the program.
class EWorkerStart : public std::runtime_error {
 public:
  EWorkerStart(const std::string& Message, int ExitStatus)
      : std::runtime_error(Message), FExitStatus(ExitStatus) {}
  int ExitStatus() const { return FExitStatus; }

 private:
  int FExitStatus;
};

/// Runs jobs in worker processes: the program itself started again in its worker mode
/// (cli/worker_process.h), so a decoder that crashes or hangs costs one picture, never the
/// run. The pool hands out one job at a time per worker, ends a worker that takes longer
/// than the timeout, removes the work files of a worker it kills or loses, and starts
/// another in its place. It is driven by one thread and prints nothing: every line is the
/// caller's.
class TWorkerPool {
 public:
  /// Setup is sent to every worker as it starts. TimeoutSeconds: wall-clock time for one
  /// job, 0 for no limit.
  TWorkerPool(TMessage Setup, std::size_t Workers, int TimeoutSeconds);
  /// Ends the workers still running and removes their work files.
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  /// Runs every job (each {kJobMessage, PATH, ...}) and calls OnResult(index, result) as
  /// each ends, in the order they end. A worker that dies with a job or runs out of time
  /// gives a failed result with the line to print. Answers 0 when all jobs ran, or the
  /// signal (SIGINT, SIGTERM) that stopped the run: then no more jobs were handed out,
  /// the workers were ended and their work files removed, and the jobs without a result
  /// wrote nothing. Raises EWorkerStart when a worker cannot start.
  int Run(const std::vector<TMessage>& Jobs,
          const std::function<void(std::size_t, const TJobResult&)>& OnResult);

 private:
  struct TWorker;
  void Start(TWorker& Worker);
  bool Read(TWorker& Worker);
  void Handle(TWorker& Worker, const TMessage& Message);
  void Finish(TWorker& Worker, const TJobResult& Result);
  static TJobResult Lost(const TWorker& Worker, const std::string& Message);
  void Reap(TWorker& Worker, bool Kill);
  void EndAll();

  TMessage FSetup;
  std::size_t FWorkers;
  int FTimeoutSeconds;
  std::vector<std::unique_ptr<TWorker>> FPool;
  std::function<void(std::size_t, const TJobResult&)> FOnResult;
  std::size_t FDone = 0;
};

}  // namespace tav::cli
