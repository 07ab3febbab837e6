#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tav {

/// The JPEG in Data turned upright by its Exif orientation (2 to 8) without re-encoding:
/// blocks are moved, not recomputed, and kept progressive when they were. Markers are kept
/// as they are (the Exif block still says Orientation; the caller rewrites it). Raises
/// ELosslessRefusal when the photo's size does not allow it: a partial MCU row or column
/// that would have to move.
std::vector<std::uint8_t> TurnUprightLosslessly(const std::uint8_t* Data, std::size_t Size, int Orientation,
                                                bool Progressive);

}  // namespace tav
