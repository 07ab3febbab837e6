#pragma once

#include "platform/stream.h"

namespace tav {

/// The sample precision (bits per sample) named by the first frame header of the JPEG
/// that starts at the stream's position, or 0 when the bytes end, are not a JPEG or
/// reach the scan data before a frame header. Reads segment headers only and keeps the
/// position.
int JpegSamplePrecision(TStream& Stream);

}  // namespace tav
