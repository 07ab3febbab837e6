#include "cli/worker_test_hook.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/worker_process.h"

namespace tav::cli {

namespace {

std::string BaseName(const std::string& Path) {
  const std::size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// A sanitizer's handler would turn SIGSEGV into a report and an abort: the tests want the
// plain signal, raised here or sent from outside while the worker hangs.
void DefaultSegv() { ::signal(SIGSEGV, SIG_DFL); }

void Hang() {
  DefaultSegv();
  if (const char* mark = std::getenv("TAVLUME_TEST_MARK")) ::close(::open(mark, O_WRONLY | O_CREAT, 0644));
  for (;;) ::pause();
}

void TestHook(TWorkerHookPoint Point, const std::string& Path) {
  const char* setting = std::getenv("TAVLUME_TEST_WORKER");
  if (!setting) return;
  const std::string text = setting;
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return;
  const std::string what = text.substr(0, colon);
  const std::string name = text.substr(colon + 1);
  if (Point == TWorkerHookPoint::JobStarts && BaseName(Path) == name) {
    if (what == "crash") {
      DefaultSegv();
      ::raise(SIGSEGV);
    }
    if (what == "hang") Hang();
  }
  // A work file is named ".TARGET.RANDOM.tmp".
  if (Point == TWorkerHookPoint::WorkFileCreated && what == "hang-writing" &&
      BaseName(Path).rfind("." + name + ".", 0) == 0)
    Hang();
}

}  // namespace

void InstallWorkerTestHook() {
  SetWorkerTestHook(TestHook);
}

}  // namespace tav::cli
