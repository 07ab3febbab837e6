// Saving JPEG XL pictures with libjxl's encoder.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "codecs/jxl/jxl_graphic.h"
#include "codecs/jxl/jxl_library.h"
#include "platform/format.h"

namespace tav {

namespace {

// Effort 7, the reference tool's default, so a save is the file that tool makes at the same
// quality. On a 12-megapixel photo effort 5 took a fifth less time for the same size and
// effort 3 half the time for a file 8% larger.
constexpr std::int64_t kEffort = 7;
constexpr float kDefaultDistance = 1.0f;
constexpr float kMaxDistance = 25.0f;

// The picture as rows of red, green, blue bytes, top row first: the encoder takes the
// whole frame at once.
std::vector<std::uint8_t> RgbPixels(const TDibGraphic& Graphic) {
  const std::size_t width = static_cast<std::size_t>(Graphic.GetWidth());
  const int height = Graphic.GetHeight();
  std::vector<std::uint8_t> rgb(width * 3 * static_cast<std::size_t>(height));
  std::uint8_t* out = rgb.data();
  if (Graphic.ImageFormat() == TImageFormat::ifTrueColor) {
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* bgr = Graphic.ScanLine(y);
      for (std::size_t x = 0; x < width; ++x, bgr += 3, out += 3) {
        out[0] = bgr[2];
        out[1] = bgr[1];
        out[2] = bgr[0];
      }
    }
    return rgb;
  }
  const TGetPixelFunc getPixel = Graphic.GetPixelFunc();
  const TMaxLogPalette& palette = Graphic.Palette();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = Graphic.ScanLine(y);
    for (std::size_t x = 0; x < width; ++x, out += 3) {
      const TPaletteEntry& e = palette.palPalEntry[getPixel(row, static_cast<int>(x)) & 0xFF];
      out[0] = e.peRed;
      out[1] = e.peGreen;
      out[2] = e.peBlue;
    }
  }
  return rgb;
}

struct TEncodeJob {
  const std::vector<std::uint8_t>* Rgb = nullptr;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  float Distance = kDefaultDistance;
  const TEmbeddedMetadata* Metadata = nullptr;
};

enum class TEncodeResult { erOk, erFailed, erIccRefused };

bool AddBox(JxlEncoder* Enc, const char* Type, const std::uint8_t* Data, std::size_t Size) {
  JxlBoxType type;
  std::copy(Type, Type + 4, type);
  return jxl::Jxl().JxlEncoderAddBox(Enc, type, Data, Size, JXL_FALSE) == JXL_ENC_SUCCESS;
}

// Encodes Job into Out. WithIcc describes the pixels by the metadata's ICC profile,
// otherwise as sRGB.
TEncodeResult Encode(const TEncodeJob& Job, bool WithIcc, std::vector<std::uint8_t>& Out) {
  const jxl::TJxlApi& api = jxl::Jxl();
  const jxl::TEncoder enc(api.JxlEncoderCreate(nullptr));
  const jxl::TThreadRunner runner(
      api.JxlThreadParallelRunnerCreate(nullptr, api.JxlThreadParallelRunnerDefaultNumWorkerThreads()));
  if (!enc || !runner ||
      api.JxlEncoderSetParallelRunner(enc.get(), api.JxlThreadParallelRunner, runner.get()) !=
          JXL_ENC_SUCCESS)
    return TEncodeResult::erFailed;

  const TEmbeddedMetadata& meta = *Job.Metadata;
  const bool lossless = Job.Distance == 0;
  const bool boxes = !meta.Exif.empty() || !meta.Xmp.empty();
  if (boxes && api.JxlEncoderUseBoxes(enc.get()) != JXL_ENC_SUCCESS) return TEncodeResult::erFailed;

  JxlBasicInfo info;
  api.JxlEncoderInitBasicInfo(&info);
  info.xsize = Job.Width;
  info.ysize = Job.Height;
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  // Lossless keeps the samples as they are; lossy ones go through XYB.
  info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
  if (api.JxlEncoderSetBasicInfo(enc.get(), &info) != JXL_ENC_SUCCESS) return TEncodeResult::erFailed;

  if (WithIcc) {
    if (api.JxlEncoderSetICCProfile(enc.get(), meta.Icc.data(), meta.Icc.size()) != JXL_ENC_SUCCESS)
      return TEncodeResult::erIccRefused;
  } else {
    JxlColorEncoding srgb;
    api.JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    if (api.JxlEncoderSetColorEncoding(enc.get(), &srgb) != JXL_ENC_SUCCESS) return TEncodeResult::erFailed;
  }

  JxlEncoderFrameSettings* settings = api.JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
  if (settings == nullptr || api.JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT,
                                                                  kEffort) != JXL_ENC_SUCCESS)
    return TEncodeResult::erFailed;
  const JxlEncoderStatus quality = lossless ? api.JxlEncoderSetFrameLossless(settings, JXL_TRUE)
                                            : api.JxlEncoderSetFrameDistance(settings, Job.Distance);
  if (quality != JXL_ENC_SUCCESS) return TEncodeResult::erFailed;

  // Metadata first, so that readers find it before the picture.
  if (!meta.Exif.empty()) {
    // The box starts with the offset of the TIFF header after these four bytes: none.
    std::vector<std::uint8_t> exif(4, 0);
    exif.insert(exif.end(), meta.Exif.begin(), meta.Exif.end());
    if (!AddBox(enc.get(), "Exif", exif.data(), exif.size())) return TEncodeResult::erFailed;
  }
  if (!meta.Xmp.empty() &&
      !AddBox(enc.get(), "xml ", reinterpret_cast<const std::uint8_t*>(meta.Xmp.data()), meta.Xmp.size()))
    return TEncodeResult::erFailed;

  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (api.JxlEncoderAddImageFrame(settings, &format, Job.Rgb->data(), Job.Rgb->size()) != JXL_ENC_SUCCESS)
    return TEncodeResult::erFailed;
  api.JxlEncoderCloseInput(enc.get());

  Out.resize(std::max<std::size_t>(Job.Rgb->size() / 8, 1 << 16));
  std::size_t used = 0;
  for (;;) {
    std::uint8_t* next = Out.data() + used;
    std::size_t avail = Out.size() - used;
    const JxlEncoderStatus status = api.JxlEncoderProcessOutput(enc.get(), &next, &avail);
    used = static_cast<std::size_t>(next - Out.data());
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) return TEncodeResult::erFailed;
    Out.resize(Out.size() * 2);
  }
  Out.resize(used);
  return TEncodeResult::erOk;
}

}  // namespace

float JxlDistanceForQuality(int Quality) {
  if (Quality == 0) return kDefaultDistance;
  if (Quality >= 100) return 0.0f;
  if (Quality >= 30) return 0.1f + static_cast<float>(100 - Quality) * 0.09f;
  // The reference encoder refuses the distances past 25 that qualities below 5 give;
  // here they get the library's lowest quality instead of a failed save.
  const double distance = 6.4 + std::pow(2.5, (30 - Quality) / 5.0) / 6.25;
  return static_cast<float>(std::min<double>(distance, kMaxDistance));
}

void TJxlGraphic::SaveToStream(TStream& Stream) {
  if (IsEmpty()) throw EQuorrantError("Graphic is empty");
  const std::vector<std::uint8_t> rgb = RgbPixels(*this);
  TEncodeJob job;
  job.Rgb = &rgb;
  job.Width = static_cast<std::uint32_t>(GetWidth());
  job.Height = static_cast<std::uint32_t>(GetHeight());
  job.Distance = JxlDistanceForQuality(SaveQuality);
  job.Metadata = &SaveMetadata;

  std::vector<std::uint8_t> out;
  TEncodeResult result = Encode(job, !SaveMetadata.Icc.empty(), out);
  // A profile the library cannot take (damaged, or not an RGB one) is left out rather
  // than failing the save: the pixels are then taken for sRGB.
  if (result == TEncodeResult::erIccRefused) result = Encode(job, false, out);
  if (result != TEncodeResult::erOk)
    throw EQuorrantError(Format("Unable to save with class %s", ClassName()));
  Stream.WriteBuffer(out.data(), static_cast<std::int64_t>(out.size()));
}

}  // namespace tav
