#include "cli/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "cli/worker_process.h"

extern char** environ;

namespace tav::cli {

namespace {

using TClock = std::chrono::steady_clock;

// Descriptors of the program's own that a worker's 3 and 4 are copied from: above every
// descriptor the child's copying writes, so no copy overwrites another's source.
constexpr int kLowestPipeFd = 10;

int gSignalPipe[2] = {-1, -1};

void NoteSignal(int Signal) {
  const int saved = errno;
  const char byte = static_cast<char>(Signal);
  [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

// SIGINT and SIGTERM go to the self-pipe while a run lasts; SIGPIPE is ignored, so a
// worker that died shows as a failed write.
class TSignalCatcher {
 public:
  TSignalCatcher() {
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error(std::strerror(errno));
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &FOldInt);
    ::sigaction(SIGTERM, &action, &FOldTerm);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &FOldPipe);
  }
  ~TSignalCatcher() {
    ::sigaction(SIGINT, &FOldInt, nullptr);
    ::sigaction(SIGTERM, &FOldTerm, nullptr);
    ::sigaction(SIGPIPE, &FOldPipe, nullptr);
    ::close(gSignalPipe[0]);
    ::close(gSignalPipe[1]);
    gSignalPipe[0] = gSignalPipe[1] = -1;
  }
  TSignalCatcher(const TSignalCatcher&) = delete;
  TSignalCatcher& operator=(const TSignalCatcher&) = delete;
  int Fd() const { return gSignalPipe[0]; }

 private:
  struct sigaction FOldInt {
  }, FOldTerm{}, FOldPipe{};
};

std::string HowItEnded(int Status) {
  if (WIFSIGNALED(Status)) return "by signal " + std::to_string(WTERMSIG(Status));
  return "with exit status " + std::to_string(WIFEXITED(Status) ? WEXITSTATUS(Status) : Status);
}

int HighFd(int Fd) {
  const int high = ::fcntl(Fd, F_DUPFD_CLOEXEC, kLowestPipeFd);
  ::close(Fd);
  if (high < 0) throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(errno));
  return high;
}

}  // namespace

struct TWorkerPool::TWorker {
  pid_t Pid = -1;
  int ToWorker = -1;
  int FromWorker = -1;
  TFrameReader Reader;
  bool Ready = false;
  bool Ended = false;  ///< its output reached end of file, or it sent nonsense
  std::optional<std::size_t> Job;
  TClock::time_point Started;  ///< when Job was handed out
  TClock::time_point Deadline;
  std::set<std::string> WorkFiles;
};

TWorkerPool::TWorkerPool(TMessage Setup, std::size_t Workers, int TimeoutSeconds)
    : FSetup(std::move(Setup)),
      FWorkers(std::max<std::size_t>(Workers, 1)),
      FTimeoutSeconds(TimeoutSeconds) {}

TWorkerPool::~TWorkerPool() {
  EndAll();
}

void TWorkerPool::Start(TWorker& Worker) {
  int toWorker[2], fromWorker[2];
  if (::pipe2(toWorker, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(errno));
  if (::pipe2(fromWorker, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(toWorker[0]);
    ::close(toWorker[1]);
    throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(err));
  }
  const int childIn = HighFd(toWorker[0]);
  const int childOut = HighFd(fromWorker[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The program writes every line of standard error; a worker's libraries say nothing.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, childIn, kWorkerInputFd);
  posix_spawn_file_actions_adddup2(&actions, childOut, kWorkerOutputFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own: Ctrl+C reaches the program only, which ends the workers itself.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  const std::string parent = std::to_string(::getpid());
  char name[] = "tavlume-cli";
  std::string workerArgument = kWorkerArgument;
  char* argv[] = {name, workerArgument.data(), const_cast<char*>(parent.c_str()), nullptr};
  // The program's own file, whatever name or folder it was started by.
  const int err = ::posix_spawn(&Worker.Pid, "/proc/self/exe", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(childIn);
  ::close(childOut);
  if (err != 0) {
    ::close(toWorker[1]);
    ::close(fromWorker[0]);
    Worker.Pid = -1;
    throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(err));
  }
  Worker.ToWorker = toWorker[1];
  Worker.FromWorker = fromWorker[0];
  ::fcntl(Worker.FromWorker, F_SETFL, O_NONBLOCK);
  // A worker that died at once shows as end of file on its output.
  WriteMessage(Worker.ToWorker, FSetup);
}

// Reads what the worker has sent and acts on it. Answers false at end of file.
bool TWorkerPool::Read(TWorker& Worker) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(Worker.FromWorker, buffer, sizeof buffer);
    if (n > 0) {
      Worker.Reader.Append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const bool atEnd = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    try {
      while (std::optional<TMessage> message = Worker.Reader.Next()) Handle(Worker, *message);
    } catch (const EBadFrame&) {
      return false;  // out of step: ended like a worker that died
    }
    return !atEnd;
  }
}

void TWorkerPool::Handle(TWorker& Worker, const TMessage& Message) {
  if (Message.empty()) throw EBadFrame("empty message");
  const std::string& kind = Message[0];
  if (kind == kReadyMessage) {
    Worker.Ready = true;
  } else if (kind == kFatalMessage && Message.size() == 3) {
    throw EWorkerStart(Message[1], std::atoi(Message[2].c_str()));
  } else if (kind == kWorkFileMessage && Message.size() == 2) {
    Worker.WorkFiles.insert(Message[1]);
  } else if (kind == kWorkFileGoneMessage && Message.size() == 2) {
    Worker.WorkFiles.erase(Message[1]);
  } else if (kind == kResultMessage && Worker.Job) {
    Finish(Worker, ParseResult(Message));
  } else {
    throw EBadFrame("unexpected message " + kind);
  }
}

void TWorkerPool::Finish(TWorker& Worker, const TJobResult& Result) {
  const std::size_t job = *Worker.Job;
  Worker.Job.reset();
  ++FDone;
  if (FOnResult) FOnResult(job, Result);
}

// The failed result of a job its worker never answered, timed from when it was handed out.
TJobResult TWorkerPool::Lost(const TWorker& Worker, const std::string& Message) {
  TJobResult result{kFailed, Message, {}, {}};
  result.Milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Worker.Started).count();
  return result;
}

// Waits for the worker's end (killing it first when asked), takes what it still sent and
// removes the work files it left.
void TWorkerPool::Reap(TWorker& Worker, bool Kill) {
  if (Worker.Pid > 0) {
    if (Kill) ::kill(Worker.Pid, SIGKILL);
    if (Worker.ToWorker >= 0) ::close(Worker.ToWorker);
    Worker.ToWorker = -1;
    int status = 0;
    while (::waitpid(Worker.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    Worker.Pid = -1;
    // Dead now: every byte it wrote is in the pipe, up to end of file.
    if (Worker.FromWorker >= 0 && !Worker.Ended) {
      try {
        Read(Worker);
      } catch (const EWorkerStart&) {
      }
    }
    if (Worker.Job && !Kill)
      Finish(Worker, Lost(Worker, "the worker ended " + HowItEnded(status) +
                                      " while reading this picture; nothing was written"));
    else if (!Worker.Ready && !Kill && !Worker.Job)
      throw EWorkerStart("a worker ended " + HowItEnded(status) + " while starting", 1);
  }
  if (Worker.FromWorker >= 0) ::close(Worker.FromWorker);
  Worker.FromWorker = -1;
  for (const std::string& file : Worker.WorkFiles) ::unlink(file.c_str());
  Worker.WorkFiles.clear();
}

void TWorkerPool::EndAll() {
  for (auto& worker : FPool) {
    // Idle workers end by themselves when their input closes; busy ones are stopped.
    try {
      Reap(*worker, worker->Job.has_value() || !worker->Ready);
    } catch (const std::exception&) {
    }
  }
  FPool.clear();
}

int TWorkerPool::Run(const std::vector<TMessage>& Jobs,
                     const std::function<void(std::size_t, const TJobResult&)>& OnResult) {
  // Results that come in while the pool is taken down after a failure go nowhere.
  struct TForget {
    TWorkerPool& Pool;
    ~TForget() { Pool.FOnResult = nullptr; }
  } forget{*this};
  FOnResult = OnResult;
  FDone = 0;
  TSignalCatcher signals;
  std::deque<std::size_t> pending;
  for (std::size_t i = 0; i < Jobs.size(); ++i) pending.push_back(i);

  const std::size_t workers = std::min(FWorkers, Jobs.size());
  for (std::size_t i = 0; i < workers; ++i) {
    FPool.push_back(std::make_unique<TWorker>());
    Start(*FPool.back());
  }

  int stoppedBy = 0;
  std::vector<pollfd> polls;
  while (FDone < Jobs.size() && stoppedBy == 0) {
    for (auto& worker : FPool) {
      if (!worker->Ready || worker->Job || worker->Ended || pending.empty()) continue;
      const std::size_t job = pending.front();
      pending.pop_front();
      worker->Job = job;
      worker->Started = TClock::now();
      worker->Deadline = worker->Started + std::chrono::seconds(FTimeoutSeconds);
      // A failed write means the worker died idle: the job goes back, and end of file follows.
      if (!WriteMessage(worker->ToWorker, Jobs[job])) {
        worker->Job.reset();
        pending.push_front(job);
      }
    }

    int wait = -1;
    const TClock::time_point now = TClock::now();
    if (FTimeoutSeconds > 0)
      for (auto& worker : FPool)
        if (worker->Job) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(worker->Deadline - now).count();
          const int ms = static_cast<int>(std::max<long long>(left, 0));
          wait = wait < 0 ? ms : std::min(wait, ms);
        }
    polls.clear();
    polls.push_back({signals.Fd(), POLLIN, 0});
    for (auto& worker : FPool) polls.push_back({worker->FromWorker, POLLIN, 0});
    if (::poll(polls.data(), polls.size(), wait) < 0 && errno != EINTR)
      throw std::runtime_error(std::string("cannot wait for the workers: ") + std::strerror(errno));

    if (polls[0].revents & POLLIN) {
      char signal = 0;
      if (::read(signals.Fd(), &signal, 1) == 1) stoppedBy = signal;
    }
    for (std::size_t i = 0; i < FPool.size(); ++i) {
      TWorker& worker = *FPool[i];
      if (polls[i + 1].revents == 0) continue;
      if (!Read(worker)) worker.Ended = true;
    }
    // Out of time: its answer may still have come in just now; else the job fails.
    if (FTimeoutSeconds > 0)
      for (auto& worker : FPool)
        if (worker->Job && !worker->Ended && TClock::now() >= worker->Deadline) {
          const std::size_t job = *worker->Job;
          Reap(*worker, true);
          if (worker->Job && *worker->Job == job)
            Finish(*worker, Lost(*worker, "gave up after " + std::to_string(FTimeoutSeconds) +
                                              " s; nothing was written"));
          worker->Ended = true;
          worker->Job.reset();
        }
    for (auto& worker : FPool) {
      if (!worker->Ended) continue;
      Reap(*worker, false);
      *worker = TWorker{};
      if (!pending.empty() && stoppedBy == 0) Start(*worker);
    }
    std::erase_if(FPool, [](const std::unique_ptr<TWorker>& Worker) { return Worker->Pid < 0; });
  }
  EndAll();
  return stoppedBy;
}

}  // namespace tav::cli
