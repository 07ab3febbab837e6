#include <cstdio>

#include "cli/cli_arguments.h"
#include "cli/commands.h"
#include "cli/error_stream.h"
#include "freeimage/jpeg_damage.h"
#include "freeimage/tiff_graphic.h"
#include "platform/paths.h"
#include "view/image_scroll_box_picture.h"
#include "view/platform_picture_loader.h"

namespace tav::cli {

namespace {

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

}  // namespace

int RunInfo(const std::vector<std::string>& Args) {
  if (Args.empty()) throw EUsageError("info takes one or more files");
  for (const std::string& arg : Args)
    if (arg.size() > 1 && arg[0] == '-') throw EUsageError("unknown option " + arg);
  int status = 0;
  for (const std::string& file : Args) {
    try {
      TImageScrollBoxPicture view;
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
      std::printf("%s\n", line.c_str());
    } catch (const std::exception& e) {
      std::fflush(stdout);
      std::fprintf(ErrorStream(), "%s: %s\n", file.c_str(), e.what());
      status = 1;
    }
  }
  return status;
}

}  // namespace tav::cli
