#pragma once

#include <cstdint>
#include <string>

#include "imaging/dib_graphic.h"

namespace tav {

/// Which variant of the portable anymap family SaveToStream writes.
enum class TPpmMode : std::uint8_t {
  pmAscii,   ///< plain text: P1, P2, P3
  pmBinary,  ///< raw bytes: P4, P5, P6
};

/// Portable bitmap, graymap and pixmap files (P1 to P6). Decoding is the imaging
/// library's (through the bridge); plain files are first repacked here as their raw
/// variant, and raw files are checked to hold every sample, because the library misreads
/// both in places. Writing is done here: black-and-white pictures as P1/P4, grey ones as
/// P2/P5, the others as P3/P6.
class TPpmGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TPpmGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TPpmGraphic>(); }

  /// Decodes the picture at the stream's position. Raises EInvalidGraphic "Unable to
  /// load with class TPpmGraphic" for a file that yields no picture and EOutOfResources
  /// for one that claims a picture beyond the shared limit.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;
  /// Writes the variant chosen by the image format and Mode at the stream's position,
  /// through a 4096-byte buffer; every line ends with a line feed. Grey pictures are
  /// written as grey levels, with maximum value 15 only for the 16-level grey ramp.
  /// Raises EQuorrantError "Graphic is empty" for an empty picture; stream write errors
  /// pass through.
  void SaveToStream(TStream& Stream) override;

  /// True when the stream starts with "P" and a digit from 1 to 6; the position is kept.
  static bool CanRead(TStream& Stream);
  static std::string PrimaryFileExt() { return "ppm"; }

  /// Plain (the default) or raw output.
  TPpmMode Mode = TPpmMode::pmAscii;
};

}  // namespace tav
