#include "codecs/raw/raw_graphic.h"

#include <libraw/libraw.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/format.h"

namespace tav {

namespace {

// The most sensor pixels a file of one byte is taken to hold (see the check).
constexpr std::uint64_t kMaxPixelsPerByte = 256;

// Replace LibRaw's default handlers, which print to stderr. LibRaw itself gives up with an
// I/O error where the data ends early, and with a memory error where allocation fails.
void OnDataError(void*, const char*, const int) {}
void OnMemoryError(void*, const char*, const char*) {}

// The size dcraw_process will give the picture, from what opening the file found, so that
// it can be checked before any pixel is unpacked: a Fuji SuperCCD picture is turned by 45
// degrees, non-square pixels are stretched square, and the orientation may swap the sides.
// The same arithmetic as LibRaw's; the picture it then delivers is checked again.
std::pair<std::int64_t, std::int64_t> ProcessedSize(LibRaw& Raw) {
  const libraw_image_sizes_t& sizes = Raw.imgdata.sizes;
  double width = sizes.width;
  double height = sizes.height;
  if (const int fujiWidth = Raw.is_fuji_rotated()) {
    constexpr double kStep = 0.70710678118654752;  // sqrt(0.5)
    width = (fujiWidth - 1) / kStep;
    height = (sizes.height - (fujiWidth - 1)) / kStep;
  } else if (sizes.pixel_aspect != 1) {
    if (sizes.pixel_aspect < 1)
      height = height / sizes.pixel_aspect + 0.5;
    else
      width = width * sizes.pixel_aspect + 0.5;
  }
  if (sizes.flip & 4) std::swap(width, height);
  // A file's aspect may be 0 or not a number: such sizes count as too large.
  constexpr double kHuge = 1e12;
  const auto whole = [](double side) {
    return static_cast<std::int64_t>(side >= 0 && side <= kHuge ? side : kHuge);
  };
  return {whole(width), whole(height)};
}

}  // namespace

void TRawGraphic::SingleLoadFromStream(TStream& Stream, int /*ImageToLoad*/) {
  const auto fail = [this](int Code) {
    if (Code == LIBRAW_UNSUFFICIENT_MEMORY || Code == LIBRAW_MEMPOOL_OVERFLOW)
      throw EOutOfResources("Not enough memory to decode the raw picture");
    if (Code == LIBRAW_TOO_BIG) throw EOutOfResources("The raw picture is too large to decode");
    throw EInvalidGraphic(Format("Unable to load with class %s", ClassName()));
  };

  // LibRaw reads the whole file at random places; the stream is read into memory once.
  const std::int64_t available = Stream.Size() - Stream.Position();
  if (available <= 0) fail(LIBRAW_IO_ERROR);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(available));
  Stream.ReadBuffer(bytes.data(), available);

  // Far too large to live on the stack.
  const auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  raw->set_dataerror_handler(&OnDataError, nullptr);
  raw->set_memerror_handler(&OnMemoryError, nullptr);
  libraw_output_params_t& params = raw->imgdata.params;
  params.use_camera_wb = 1;
  params.output_bps = 8;
  params.output_color = 1;  // sRGB
  params.user_qual = -1;    // the default demosaicing (AHD)
  params.user_flip = -1;    // the file's own orientation
  // The sensor data may take no more memory than the decoded picture may.
  params.max_raw_memory_mb = static_cast<unsigned>(kMaxPictureBytes >> 20);

  if (const int rc = raw->open_buffer(bytes.data(), bytes.size()); rc != LIBRAW_SUCCESS) fail(rc);
  const auto [declaredWidth, declaredHeight] = ProcessedSize(*raw);
  CheckPictureLimits(declaredWidth, declaredHeight, 24);
  // Even a flat picture in the most compact raw coding (lossy DNG, about 70 pixels a byte)
  // needs some bytes per pixel; a small file claiming a large sensor would only have the
  // library decode and process noise at length.
  const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
  if (std::uint64_t{sizes.raw_width} * sizes.raw_height > kMaxPixelsPerByte * bytes.size())
    fail(LIBRAW_DATA_ERROR);
  if (const int rc = raw->unpack(); rc != LIBRAW_SUCCESS) fail(rc);
  if (const int rc = raw->dcraw_process(); rc != LIBRAW_SUCCESS) fail(rc);

  int width = 0, height = 0, colors = 0, bps = 0;
  raw->get_mem_image_format(&width, &height, &colors, &bps);
  if ((colors != 1 && colors != 3) || bps != 8) fail(LIBRAW_UNSPECIFIED_ERROR);
  NewImage(width, height, TImageFormat::ifTrueColor, nullptr, 0, 0);
  // LibRaw writes rows top-down at any stride: a negative one lays them straight into the
  // picture's bottom-up rows.
  const auto stride = static_cast<int>(height > 1 ? ScanLine(1) - ScanLine(0) : 0);
  if (const int rc = raw->copy_mem_image(ScanLine(0), stride, /*bgr=*/1); rc != LIBRAW_SUCCESS) {
    Clear();
    fail(rc);
  }
  if (colors == 1) {
    // A monochrome sensor gives one byte a pixel at the start of each row: spread them out
    // in place from the right, where no byte still to be read is overwritten.
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = ScanLine(y);
      for (int x = width - 1; x >= 0; --x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = row[x];
    }
  }
}

}  // namespace tav
