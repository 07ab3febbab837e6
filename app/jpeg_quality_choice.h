#pragma once

// The "JPEG quality" choice of the window and the command line: the encoder's default
// settings, the photo's own, or a fixed quality.

#include <optional>
#include <string>

#include "freeimage/jpeg_graphic.h"
#include "freeimage/jpeg_quality_estimate.h"

namespace tav {

/// The texts the window's box shows and stores.
inline constexpr const char* kJpegQualityDefault = "Default";
inline constexpr const char* kJpegQualitySameAsPhoto = "Same as photo";

struct TJpegQualityChoice {
  enum class TKind {
    Default,      ///< the encoder's settings as they always were: quality 80, its sampling
    SameAsPhoto,  ///< the photo's estimated quality and its chroma sampling
    Fixed,        ///< Quality, with the encoder's sampling
  };
  TKind Kind = TKind::Default;
  int Quality = 80;  ///< 1..100, for Fixed
  bool operator==(const TJpegQualityChoice&) const = default;
};

/// Reads the box's text or the command line's value, ignoring case and surrounding
/// blanks: "Default" (or "default"), "Same as photo" (or "source"), or a whole number
/// 1..100. Nothing for any other text.
std::optional<TJpegQualityChoice> ParseJpegQualityChoice(const std::string& Text);

/// ParseJpegQualityChoice, raising Exception with a message that names the text when it
/// is not a choice.
TJpegQualityChoice JpegQualityChoiceOf(const std::string& Text);

/// The text the window shows for a choice: "Default", "Same as photo" or the number.
std::string JpegQualityChoiceText(const TJpegQualityChoice& Choice);

/// Sets Encoder's quality and sampling as chosen. SameAsPhoto takes Photo (the source's
/// settings, EstimateJpegSaveSettings), and the encoder's defaults when the source is
/// not a JPEG. Default leaves the encoder as it is.
void ApplyJpegQualityChoice(const TJpegQualityChoice& Choice, const std::optional<TJpegSaveSettings>& Photo,
                            TJpegGraphic& Encoder);

/// The quality a HEIF, AVIF, WebP or JPEG XL encoder takes for the choice, on its own
/// 1..100 scale; 0 for the format's default. SameAsPhoto takes the JPEG source's
/// estimated quality and the default for any other source.
int ContainerQualityFor(const TJpegQualityChoice& Choice, const std::optional<TJpegSaveSettings>& Photo);

}  // namespace tav
