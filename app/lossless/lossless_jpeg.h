#pragma once

// Joins a white caption band to a JPEG photo without re-encoding the photo: its DCT
// coefficients are copied, only the band (and, at the bottom, the photo's last partial
// MCU row) is encoded, with the photo's own quantization tables and sampling factors.
// A caption drawn over the photo re-encodes only the MCU rows it covers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/encoded_file.h"

namespace tav {

/// Rows of red-green-blue pixels, top row first, three bytes a pixel, no padding.
struct TRgbRows {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;
};

/// Why a file cannot take the lossless path; the text completes
/// "not captioned losslessly: ".
class ELosslessRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The photo decoded with parts made up (IsJpegDamageWarning): whether such a photo is
/// captioned at all is the caller's decision, not a matter of the path. what() completes
/// "not captioned losslessly: " as for any refusal; Reason is libjpeg's warning.
class ELosslessDamage : public ELosslessRefusal {
 public:
  explicit ELosslessDamage(const std::string& Warning)
      : ELosslessRefusal("damaged JPEG data: " + Warning), Reason(Warning) {}
  std::string Reason;
};

/// What the join needs to know of a JPEG before the caption is rendered.
struct TJpegLayout {
  int Width = 0;
  int Height = 0;
  int McuHeight = 8;  ///< rows of one MCU row
  bool Progressive = false;
};

/// The tallest JPEG libjpeg writes.
constexpr int kMaxJpegHeight = 65500;

/// Reads the header. Raises ELosslessRefusal for what the coefficient path cannot take:
/// no JPEG, 12-bit samples, arithmetic coding, CMYK or YCCK colour, a damaged header;
/// ELosslessDamage when libjpeg found the header cut short or corrupt.
TJpegLayout InspectJpeg(const std::uint8_t* Data, std::size_t Size);

/// The white rows a top band of BandHeight rows gets above it, so that the photo's
/// blocks stay on the MCU grid.
int TopBandPadding(int BandHeight, int McuHeight);

/// How a join was made: the photo's entropy-coded bytes copied unread (a bottom band,
/// where the file allows it), or its DCT coefficients re-coded.
enum class TJoinPath { Unread, Coefficients };

/// The JPEG in Data with Band (as wide as the photo) joined below it (Bottom) or above
/// it, padded above by TopBandPadding white rows. Progressive photos stay progressive;
/// the restart interval, the JFIF density and the APPn and COM markers are kept (not the
/// JFIF APP0 and Adobe APP14 the library writes itself, nor an APP2 "MPF" index, whose
/// offsets would be wrong); data after EOI is dropped. Raises ELosslessRefusal as
/// InspectJpeg does, ELosslessDamage when the photo's entropy-coded data is damaged, and
/// ELosslessRefusal when the result would be taller than kMaxJpegHeight. Path, when given, tells how it was joined.
/// Joined unread, the file borrows the photo's coded data from Data.
TEncodedFile JoinBandLosslessly(const std::uint8_t* Data, std::size_t Size, const TRgbRows& Band, bool Bottom,
                                TJoinPath* Path = nullptr);

/// The JPEG in Data with its rows First .. Last - 1 redrawn, the picture keeping its
/// size: those rows, widened to whole MCU rows, are decoded from the photo's blocks and
/// given to Draw (Top is the picture row of their first), and only their MCU rows are
/// encoded again; every other block is copied. Coding and markers as JoinBandLosslessly
/// has them, and it raises as it does.
std::vector<std::uint8_t> RedrawRowsLosslessly(const std::uint8_t* Data, std::size_t Size, int First, int Last,
                                               const std::function<void(TRgbRows& Rows, int Top)>& Draw);

/// The version of libjpeg-turbo the program was built with ("2.1.5"); the library has
/// no call that tells its own.
std::string JpegLibraryVersion();

}  // namespace tav
