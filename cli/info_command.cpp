/*
 * Runs the info command through one worker that reads the given files as one job each. For each
 * file it builds a tab-separated line of path, codec, frame count, width, height, colour format
 * and horizontal and vertical dots per inch. A TIFF compression field and a damaged marker are
 * added where they apply. The parent writes finished lines to standard output and failures to
 * ErrorStream, and returns status 1 if any file failed.
 */
#include <cstdio>

#include "cli/cli_arguments.h"
#include "cli/commands.h"
#include "cli/error_stream.h"
#include "cli/worker_pool.h"
#include "cli/worker_process.h"
#include "freeimage/jpeg_damage.h"
#include "freeimage/tiff_graphic.h"
#include "platform/paths.h"
#include "view/image_scroll_box_picture.h"
#include "view/platform_picture_loader.h"

namespace tav::cli {

namespace {

// Pictures loaded by the platform fallback are named by their extension, dot removed and
// lower-cased, e.g. ".PNG" gives "fallback:png"; other graphics give their class name.
std::string CodecName(const TDibGraphic& Graphic) {
  if (const auto* platform = dynamic_cast<const TPlatformPictureGraphic*>(&Graphic)) {
    std::string extension = platform->Extension();
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "fallback:" + extension;
  }
  return Graphic.ClassName();
}

// The names the code gives them, for scripts that read the output.
const char* FormatCodeName(TImageFormat Format) {
  switch (Format) {
    case TImageFormat::ifBlackWhite: return "ifBlackWhite";
    case TImageFormat::ifGray16: return "ifGray16";
    case TImageFormat::ifGray256: return "ifGray256";
    case TImageFormat::ifColor16: return "ifColor16";
    case TImageFormat::ifColor256: return "ifColor256";
    case TImageFormat::ifTrueColor: return "ifTrueColor";
  }
  // Reached only for a value outside the listed enumerators; the field is then empty.
  return "";
}

const char* CompressionCodeName(TTiffCompression Compression) {
  switch (Compression) {
    case TTiffCompression::tcNone: return "tcNone";
    case TTiffCompression::tcPackbits: return "tcPackbits";
    case TTiffCompression::tcGroup3_1d: return "tcGroup3_1d";
    case TTiffCompression::tcGroup3_2d: return "tcGroup3_2d";
    case TTiffCompression::tcGroup4: return "tcGroup4";
    case TTiffCompression::tcZLib: return "tcZLib";
    case TTiffCompression::tcJPEG: return "tcJPEG";
    case TTiffCompression::tcLZW: return "tcLZW";
    case TTiffCompression::tcNotSupported: return "tcNotSupported";
  }
  return "";
}

// The worker's side: one line per file.
class TInfoRunner : public TJobRunner {
 public:
  TJobResult Run(const TMessage& Job) override {
    const std::string& file = Job.at(1);
    TImageScrollBoxPicture view;
    // Constructed before LoadFromFile; its Reason is read after loading to mark the line and fill
    // Damage.
    TJpegDamageWatch damage;
    view.LoadFromFile(file, 1);
    const int count = view.ImageCountFromFile(file);
    TDibGraphic& picture = view.Graphic();
    std::string line = file + "\t" + CodecName(picture) + "\t" + std::to_string(count) + "\t" +
                       std::to_string(picture.GetWidth()) + "\t" + std::to_string(picture.GetHeight()) + "\t" +
                       FormatCodeName(picture.ImageFormat()) + "\t" + std::to_string(picture.XDotsPerInch()) +
                       "\t" + std::to_string(picture.YDotsPerInch());
    if (const auto* tiff = dynamic_cast<const TTiffGraphic*>(&picture))
      line += std::string("\tcompression=") + CompressionCodeName(tiff->Compression());
    if (!damage.Reason().empty()) line += "\tdamaged";
    // A damaged file still counts as done: only the marker and Damage tell it apart.
    TJobResult result{kDone, {}, {}, line + "\n"};
    result.Damage = damage.Reason();
    return result;
  }
};

}  // namespace

std::unique_ptr<TJobRunner> MakeInfoRunner(const TMessage&) { return std::make_unique<TInfoRunner>(); }

int RunInfo(const std::vector<std::string>& Args) {
  const TInfoArguments args = ParseInfoArguments(Args);
  std::vector<TMessage> jobs;
  for (const std::string& file : args.Files) jobs.push_back({kJobMessage, file});
  // Lines come in the order of the files: one worker reads them one after another.
  int status = 0;
  TWorkerPool pool({kSetupMessage, "info"}, 1, args.Timeout);
  const int stoppedBy = pool.Run(jobs, [&](std::size_t Job, const TJobResult& Result) {
    if (Result.Status == kDone) {
      std::fputs(Result.Output.c_str(), stdout);
      return;
    }
    // Flushed so the lines of earlier files reach standard output before this failure's message,
    // keeping their order when both go to one terminal.
    std::fflush(stdout);
    std::fprintf(ErrorStream(), "%s: %s\n", args.Files[Job].c_str(), Result.Message.c_str());
    status = 1;
  });
  // As in convert, a nonzero stop value v gives 128 + v.
  return stoppedBy != 0 ? 128 + stoppedBy : status;
}

}  // namespace tav::cli
