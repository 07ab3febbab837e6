#include "cli/worker_process.h"

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/metadata/metadata_block.h"
#include "caption/caption_fonts.h"
#include "caption/synthetic_bold.h"
#include "cli/commands.h"
#include "codecs/standard_formats.h"
#include "freeimage/freeimage_library.h"
#include "platform/work_file_watch.h"
#include "view/platform_picture_loader.h"

namespace tav::cli {

namespace {

constexpr int kLibraryMissing = 3;

TWorkerTestHook gTestHook = nullptr;

void Answer(const TMessage& Message) {
  // The program has gone: nothing is left to do for it.
  if (!WriteMessage(kWorkerOutputFd, Message)) std::_Exit(1);
}

int Fatal(const std::string& Message, int Status) {
  Answer({kFatalMessage, Message, std::to_string(Status)});
  return Status;
}

// Passes the names of work files to the program, which removes them if this worker is
// killed or dies while writing.
class TWorkFileReporter : public TWorkFileWatch {
 public:
  void Created(const std::string& FileName) override {
    Answer({kWorkFileMessage, FileName});
    if (gTestHook) gTestHook(TWorkerHookPoint::WorkFileCreated, FileName);
  }
  void Gone(const std::string& FileName) override { Answer({kWorkFileGoneMessage, FileName}); }
};

void QuietQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

std::unique_ptr<TJobRunner> MakeRunner(const TMessage& Setup) {
  const std::string& command = Setup.size() > 1 ? Setup[1] : std::string();
  if (command == "caption") return MakeCaptionRunner(Setup);
  if (command == "info") return MakeInfoRunner(Setup);
  if (command == "convert") return MakeConvertRunner(Setup);
  return nullptr;
}

}  // namespace

void SetWorkerTestHook(TWorkerTestHook Hook) {
  gTestHook = Hook;
}

int RunWorker(int& Argc, char** Argv) {
  // Ends with the program even when the program is killed outright.
  const pid_t parent = Argc > 2 ? static_cast<pid_t>(std::atol(Argv[2])) : 0;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (parent <= 0 || ::getppid() != parent) return 1;
  ::signal(SIGPIPE, SIG_IGN);
  // A worker reads, encodes and writes photo-sized buffers picture after picture. From
  // the heap, and kept there, they are the same memory each time; as fresh mappings each
  // cost a page fault and the kernel's zeroing per page, for every picture.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's upper limit on 64-bit systems
  ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // Pictures themselves are larger than the heap takes; their memory is kept likewise.
  KeepPixelMemoryForReuse();

  std::optional<TMessage> setup;
  try {
    setup = ReadMessage(kWorkerInputFd);
  } catch (const EBadFrame&) {
  }
  if (!setup || setup->empty() || (*setup)[0] != kSetupMessage) return 1;
  const bool captions = setup->size() > 1 && (*setup)[1] == "caption";

  // The libraries start here, in a process of their own, never in the program that
  // hands out the pictures.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietQtMessages);
  AllowSyntheticBoldAtEverySize();
  QGuiApplication app(Argc, Argv);
  if (const std::string problem = RegisterCaptionFonts(); !problem.empty() && captions)
    return Fatal(problem, kLibraryMissing);
  if (std::string error; !BindFreeImage(error)) return Fatal(error, kLibraryMissing);
  RegisterStandardGraphicFormats();
  InstallPlatformPictureLoader();
  InitializeMetadataLibrary();

  std::unique_ptr<TJobRunner> runner;
  try {
    runner = MakeRunner(*setup);
  } catch (const std::exception& e) {
    return Fatal(e.what(), 1);
  }
  if (!runner) return Fatal("unknown worker setup", 1);
  TWorkFileReporter reporter;
  SetWorkFileWatch(&reporter);
  Answer({kReadyMessage});

  for (;;) {
    std::optional<TMessage> job;
    try {
      job = ReadMessage(kWorkerInputFd);
    } catch (const EBadFrame&) {
      return 1;
    }
    if (!job) return 0;
    if (job->size() < 2 || (*job)[0] != kJobMessage) return 1;
    if (gTestHook) gTestHook(TWorkerHookPoint::JobStarts, (*job)[1]);
    const auto started = std::chrono::steady_clock::now();
    TJobResult result;
    try {
      result = runner->Run(*job);
    } catch (const std::exception& e) {
      result = TJobResult{kFailed, e.what(), {}, {}};
    }
    result.Milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    Answer(ResultMessage(result));
  }
}

}  // namespace tav::cli
