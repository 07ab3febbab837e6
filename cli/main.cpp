// tavlume-cli: the captioning workflow without a window.
#include <QGuiApplication>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/metadata/metadata_block.h"
#include "app/program_version.h"
#include "caption/caption_fonts.h"
#include "caption/synthetic_bold.h"
#include "cli/cli_arguments.h"
#include "cli/commands.h"
#include "cli/error_stream.h"
#include "codecs/standard_formats.h"
#include "freeimage/freeimage_library.h"
#include "view/platform_picture_loader.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kLibraryMissing = 3;

// Qt's own notices (a missing runtime folder, plugin remarks) are not the user's business
// here: standard error carries progress, failures and the summary only.
void QuietQtMessages(QtMsgType Type, const QMessageLogContext&, const QString& Message) {
  if (Type == QtCriticalMsg || Type == QtFatalMsg) std::fprintf(tav::cli::ErrorStream(), "tavlume-cli: %s\n", qPrintable(Message));
}

int Usage(const std::string& Message) {
  std::fprintf(tav::cli::ErrorStream(), "tavlume-cli: %s\nTry 'tavlume-cli --help'.\n", Message.c_str());
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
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
  if (command != "caption" && command != "info" && command != "convert") return Usage("unknown command " + command);
  args.erase(args.begin());
  for (const std::string& arg : args)
    if (arg == "--help" || arg == "-h") {
      std::fputs(tav::cli::UsageText().c_str(), stdout);
      return 0;
    }

  tav::cli::SilenceLibraryMessages();
  // Text layout without a display, as the window program lays it out.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietQtMessages);
  tav::AllowSyntheticBoldAtEverySize();
  QGuiApplication app(argc, argv);
  if (const std::string problem = tav::RegisterCaptionFonts(); !problem.empty() && command == "caption") {
    std::fprintf(tav::cli::ErrorStream(), "tavlume-cli: %s\n", problem.c_str());
    return kLibraryMissing;
  }
  tav::BindFreeImageOrExit([](const std::string& Message) { std::fprintf(tav::cli::ErrorStream(), "tavlume-cli: %s\n", Message.c_str()); },
                           kLibraryMissing);
  tav::RegisterStandardGraphicFormats();
  tav::InstallPlatformPictureLoader();
  tav::InitializeMetadataLibrary();

  try {
    if (command == "caption") return tav::cli::RunCaption(args);
    if (command == "info") return tav::cli::RunInfo(args);
    return tav::cli::RunConvert(args);
  } catch (const tav::cli::EUsageError& e) {
    return Usage(e.what());
  } catch (const std::exception& e) {
    std::fprintf(tav::cli::ErrorStream(), "tavlume-cli: %s\n", e.what());
    return 1;
  }
}
