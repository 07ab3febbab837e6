// tavlume-cli: the captioning workflow without a window.
#include <cstdio>
#include <string>
#include <vector>

#include "app/program_version.h"
#include "cli/cli_arguments.h"
#include "cli/commands.h"
#include "cli/error_stream.h"
#include "cli/worker_pool.h"
#include "cli/worker_process.h"

#ifdef TAVLUME_TEST_HOOKS
#include "cli/worker_test_hook.h"
#endif

namespace {

constexpr int kUsageError = 2;

int Usage(const std::string& Message) {
  std::fprintf(tav::cli::ErrorStream(), "tavlume-cli: %s\nTry 'tavlume-cli --help'.\n", Message.c_str());
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  // Worker processes are this same program started with kWorkerArgument first; they skip command
  // parsing and run the worker loop.
  if (argc > 1 && std::string(argv[1]) == tav::cli::kWorkerArgument) {
#ifdef TAVLUME_TEST_HOOKS
    tav::cli::InstallWorkerTestHook();
#endif
    return tav::cli::RunWorker(argc, argv);
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command given");
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(tav::cli::UsageText().c_str(), stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::printf("tavlume-cli %s\n", tav::kProgramVersion);
    return 0;
  }
  const std::string command = args[0];
  // The command name is checked before the rest is parsed, so an unknown command is a usage error
  // with code 2.
  if (command != "caption" && command != "info" && command != "convert") return Usage("unknown command " + command);
  args.erase(args.begin());
  // --help anywhere after the command prints the general usage and wins over every other argument,
  // even ones that would be a usage error.
  for (const std::string& arg : args)
    if (arg == "--help" || arg == "-h") {
      std::fputs(tav::cli::UsageText().c_str(), stdout);
      return 0;
    }

  // The libraries (Qt, fonts, the imaging library) start in the workers only: this
  // process plans the run, hands out the pictures and writes every line.
  tav::cli::SilenceLibraryMessages();
  try {
    if (command == "caption") return tav::cli::RunCaption(args);
    if (command == "info") return tav::cli::RunInfo(args);
    return tav::cli::RunConvert(args);
  } catch (const tav::cli::EUsageError& e) {
    return Usage(e.what());
  } catch (const tav::cli::EWorkerStart& e) {
    std::fprintf(tav::cli::ErrorStream(), "tavlume-cli: %s\n", e.what());
    return e.ExitStatus();
  } catch (const std::exception& e) {
    std::fprintf(tav::cli::ErrorStream(), "tavlume-cli: %s\n", e.what());
    return 1;
  }
}
