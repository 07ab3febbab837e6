/*
 * Turns the "JPEG quality" text of the window or command line into a choice and back, and hands a
 * choice to an encoder. Parsing trims blanks, ignores case and accepts the two named choices or a
 * number 1..100, and JpegQualityChoiceOf raises on anything else. ApplyJpegQualityChoice sets a
 * JPEG encoder, while ContainerQualityFor gives other formats a number. For SameAsPhoto, both take
 * the quality from Photo, the source's estimated settings.
 */
#include "app/jpeg_quality_choice.h"

#include <cctype>

#include "platform/exceptions.h"

namespace tav {

namespace {

// Only spaces and tabs are cut; an all-blank text becomes empty, which parses as no choice. For
// example, " Source\t" becomes "source".
std::string TrimmedLower(const std::string& Text) {
  const std::size_t first = Text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  std::string result = Text.substr(first, Text.find_last_not_of(" \t") - first + 1);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

std::optional<TJpegQualityChoice> ParseJpegQualityChoice(const std::string& Text) {
  const std::string text = TrimmedLower(Text);
  if (text == "default") return TJpegQualityChoice{};
  if (text == "same as photo" || text == "source")
    return TJpegQualityChoice{TJpegQualityChoice::TKind::SameAsPhoto};
  // Digits only: no sign, no hexadecimal, at most "100" with leading zeros cut short.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  // At most three digits, so stoi cannot overflow; "007" gives 7, while "0" or "000" gives 0,
  // which the next line refuses.
  const int quality = std::stoi(text);
  if (quality < 1 || quality > 100) return std::nullopt;
  return TJpegQualityChoice{TJpegQualityChoice::TKind::Fixed, quality};
}

TJpegQualityChoice JpegQualityChoiceOf(const std::string& Text) {
  if (const auto choice = ParseJpegQualityChoice(Text)) return *choice;
  throw Exception("JPEG quality \"" + Text +
                  "\" is not Default, Same as photo or a whole number from 1 to 100");
}

std::string JpegQualityChoiceText(const TJpegQualityChoice& Choice) {
  switch (Choice.Kind) {
    case TJpegQualityChoice::TKind::Default: return kJpegQualityDefault;
    case TJpegQualityChoice::TKind::SameAsPhoto: return kJpegQualitySameAsPhoto;
    // Only Fixed falls through to the number below.
    case TJpegQualityChoice::TKind::Fixed: break;
  }
  return std::to_string(Choice.Quality);
}

void ApplyJpegQualityChoice(const TJpegQualityChoice& Choice, const std::optional<TJpegSaveSettings>& Photo,
                            TJpegGraphic& Encoder) {
  switch (Choice.Kind) {
    case TJpegQualityChoice::TKind::Default: break;
    case TJpegQualityChoice::TKind::SameAsPhoto:
      // With no Photo (a source that is not a JPEG), the encoder keeps its own defaults.
      if (Photo) {
        Encoder.SaveQuality = Photo->Quality;
        Encoder.SaveSubsampling = Photo->Subsampling;
      }
      break;
    case TJpegQualityChoice::TKind::Fixed:
      Encoder.SaveQuality = static_cast<TJpegQuality>(Choice.Quality);
      break;
  }
}

int ContainerQualityFor(const TJpegQualityChoice& Choice, const std::optional<TJpegSaveSettings>& Photo) {
  switch (Choice.Kind) {
    // 0 asks the format for its own default quality.
    case TJpegQualityChoice::TKind::Default: return 0;
    case TJpegQualityChoice::TKind::SameAsPhoto: return Photo ? static_cast<int>(Photo->Quality) : 0;
    case TJpegQualityChoice::TKind::Fixed: return Choice.Quality;
  }
  return 0;
}

}  // namespace tav
