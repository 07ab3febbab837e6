/*
 * Wraps libjpeg-turbo's compress and decompress calls for the benchmarks and builds one synthetic
 * photo. Each failing library call is reported by throwing std::runtime_error with the handle's
 * error text. Compress returns a new vector copied from a buffer the library allocates, while
 * CompressInto reuses the caller's vector. DecompressJpeg reads the header first so it can size
 * the BGR buffer. PhotoJpeg encodes its photo on first use, and Decompress decodes that photo.
 */
#include "turbo_photo.h"

#include <algorithm>
#include <random>

namespace tav {

namespace {

void Check(int Result, tjhandle Handle) {
  if (Result != 0) throw std::runtime_error(tjGetErrorStr2(Handle));
}

}  // namespace

std::vector<std::uint8_t> Compress(tjhandle Handle, const std::uint8_t* Bgr, int Width, int Height, int Quality) {
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // With jpeg null and no TJFLAG_NOREALLOC, the library allocates the output itself, so it is
  // copied into the vector and then released with tjFree.
  Check(tjCompress2(Handle, Bgr, Width, 0, Height, TJPF_BGR, &jpeg, &size, TJSAMP_420, Quality, 0), Handle);
  std::vector<std::uint8_t> bytes(jpeg, jpeg + size);
  tjFree(jpeg);
  return bytes;
}

void CompressInto(tjhandle Handle, const std::uint8_t* Bgr, int Width, int Height, int Quality,
                  std::vector<std::uint8_t>& Jpeg) {
  // Sized to tjBufSize's worst case so TJFLAG_NOREALLOC can write in place. Shrinking to the real
  // size at the end keeps the capacity, so the next photo of the same size allocates nothing.
  Jpeg.resize(tjBufSize(Width, Height, TJSAMP_420));
  unsigned char* jpeg = Jpeg.data();
  unsigned long size = Jpeg.size();
  Check(tjCompress2(Handle, Bgr, Width, 0, Height, TJPF_BGR, &jpeg, &size, TJSAMP_420, Quality, TJFLAG_NOREALLOC),
        Handle);
  Jpeg.resize(size);
}

const std::vector<std::uint8_t>& PhotoJpeg() {
  static const std::vector<std::uint8_t> jpeg = [] {
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight * 3);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> noise(-12, 12);
    std::uint8_t* p = bgr.data();
    for (int y = 0; y < kPhotoHeight; ++y)
      for (int x = 0; x < kPhotoWidth; ++x) {
        // Red grows across the width, green grows down the height, and blue forms diagonal stripes
        // 16 pixels wide. At x = 2000, red is 2000 * 255 / 4000 = 127 before the ±12 noise.
        const int base[3] = {x * 255 / kPhotoWidth, y * 255 / kPhotoHeight, ((x + y) / 16) % 256};
        for (int c = 0; c < 3; ++c) *p++ = static_cast<std::uint8_t>(std::clamp(base[c] + noise(random), 0, 255));
      }
    TTurboHandle compressor(tjInitCompress());
    return Compress(compressor, bgr.data(), kPhotoWidth, kPhotoHeight, 90);
  }();
  return jpeg;
}

void Decompress(tjhandle Handle, std::vector<std::uint8_t>& Bgr, int Flags) {
  int width = 0, height = 0;
  DecompressJpeg(Handle, PhotoJpeg(), Bgr, Flags, width, height);
}

void DecompressJpeg(tjhandle Handle, const std::vector<std::uint8_t>& Jpeg, std::vector<std::uint8_t>& Bgr,
                    int Flags, int& Width, int& Height) {
  int subsampling = 0, colorspace = 0;
  Check(tjDecompressHeader3(Handle, Jpeg.data(), Jpeg.size(), &Width, &Height, &subsampling, &colorspace), Handle);
  Bgr.resize(static_cast<std::size_t>(Width) * Height * 3);
  Check(tjDecompress2(Handle, Jpeg.data(), Jpeg.size(), Bgr.data(), Width, 0, Height, TJPF_BGR, Flags), Handle);
}

}  // namespace tav
