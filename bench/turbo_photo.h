#pragma once

// A photo-like 12-megapixel JPEG and plain libjpeg-turbo doing the work of a captioning
// pass (decode, encode), the yardstick the benchmarks compare with.

#include <turbojpeg.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tav {

constexpr int kPhotoWidth = 4000;  // 12 megapixels
constexpr int kPhotoHeight = 3000;
constexpr int kSaveQuality = 80;

struct TTurboHandle {
  explicit TTurboHandle(tjhandle Handle) : FHandle(Handle) {
    if (FHandle == nullptr) throw std::runtime_error(tjGetErrorStr2(nullptr));
  }
  ~TTurboHandle() { tjDestroy(FHandle); }
  TTurboHandle(const TTurboHandle&) = delete;
  TTurboHandle& operator=(const TTurboHandle&) = delete;
  operator tjhandle() const { return FHandle; }

 private:
  tjhandle FHandle;
};

/// Compresses rows of blue-green-red pixels, top row first, into a JPEG.
std::vector<std::uint8_t> Compress(tjhandle Handle, const std::uint8_t* Bgr, int Width, int Height, int Quality);
/// The same into Jpeg, whose memory is kept from one call to the next (its size becomes
/// the JPEG's), so that a loop over photos allocates nothing.
void CompressInto(tjhandle Handle, const std::uint8_t* Bgr, int Width, int Height, int Quality,
                  std::vector<std::uint8_t>& Jpeg);

/// A photo-like 12-megapixel JPEG at quality 90: smooth gradients with sensor-like noise,
/// so that the entropy coder has about as much to do as with a camera picture. Made once.
const std::vector<std::uint8_t>& PhotoJpeg();

/// Decompresses the photo into rows of blue-green-red pixels; Flags as tjDecompress2's.
void Decompress(tjhandle Handle, std::vector<std::uint8_t>& Bgr, int Flags);

/// The same for any JPEG; Width and Height receive its size.
void DecompressJpeg(tjhandle Handle, const std::vector<std::uint8_t>& Jpeg, std::vector<std::uint8_t>& Bgr,
                    int Flags, int& Width, int& Height);

}  // namespace tav
