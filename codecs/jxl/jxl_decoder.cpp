// Loading JPEG XL pictures with libjxl's decoder.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/jxl/jxl_graphic.h"
#include "codecs/jxl/jxl_library.h"
#include "imaging/image_format.h"
#include "imaging/sample_rows.h"
#include "platform/format.h"

namespace tav {

namespace {

// The rest of the stream: the decoder takes the file in one piece.
std::vector<std::uint8_t> ReadRest(TStream& Stream) {
  const std::int64_t left = std::max<std::int64_t>(Stream.Size() - Stream.Position(), 0);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(left));
  Stream.ReadBuffer(data.data(), left);
  return data;
}

// Where decoded runs of pixels go: straight into the picture's rows, so no second copy
// of the picture is made. libjxl calls it from its worker threads, each time for another
// part of a row.
struct TRowSink {
  TDibGraphic* Picture = nullptr;
  int Channels = 3;
  bool Deep = false;
  TRgb Background{};
};

void WriteRun(void* Opaque, std::size_t X, std::size_t Y, std::size_t NumPixels, const void* Pixels) {
  const TRowSink& sink = *static_cast<const TRowSink*>(Opaque);
  std::uint8_t* bgr = sink.Picture->ScanLine(static_cast<int>(Y)) + 3 * X;
  const int count = static_cast<int>(NumPixels);
  if (sink.Deep)
    Rgb16RowToBgr(static_cast<const std::uint16_t*>(Pixels), sink.Channels, bgr, count, sink.Background);
  else if (sink.Channels == 4)
    RgbaRowToBgr(static_cast<const std::uint8_t*>(Pixels), bgr, count, sink.Background);
  else
    RgbRowToBgr(static_cast<const std::uint8_t*>(Pixels), bgr, count);
}

// Decodes the first frame of Data into Picture; false when the bytes give no complete
// picture. Raises EOutOfResources for a picture over the limit before decoding pixels.
bool DecodeFirstFrame(const std::vector<std::uint8_t>& Data, TRgb Background, TDibGraphic& Picture) {
  // Other files fail as they would in the decoder, whether or not libjxl is there.
  if (!jxl::HasJxlSignature(Data.data(), Data.size())) return false;
  const jxl::TJxlApi& api = jxl::Jxl();
  const jxl::TDecoder dec(api.JxlDecoderCreate(nullptr));
  const jxl::TResizableRunner runner(api.JxlResizableParallelRunnerCreate(nullptr));
  if (!dec || !runner) return false;
  if (api.JxlDecoderSetParallelRunner(dec.get(), api.JxlResizableParallelRunner, runner.get()) !=
          JXL_DEC_SUCCESS ||
      api.JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
      // The decoder turns the picture as the file says; nothing else does.
      api.JxlDecoderSetKeepOrientation(dec.get(), JXL_FALSE) != JXL_DEC_SUCCESS ||
      api.JxlDecoderSetUnpremultiplyAlpha(dec.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
      api.JxlDecoderSetInput(dec.get(), Data.data(), Data.size()) != JXL_DEC_SUCCESS)
    return false;
  api.JxlDecoderCloseInput(dec.get());

  TRowSink sink;
  sink.Picture = &Picture;
  sink.Background = Background;
  JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  for (;;) {
    switch (api.JxlDecoderProcessInput(dec.get())) {
      case JXL_DEC_BASIC_INFO: {
        JxlBasicInfo info;
        if (api.JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) return false;
        // The stored size is before orientation; orientations 5 to 8 swap the sides.
        const bool transposed = info.orientation >= JXL_ORIENT_TRANSPOSE;
        const std::int64_t width = transposed ? info.ysize : info.xsize;
        const std::int64_t height = transposed ? info.xsize : info.ysize;
        CheckPictureLimits(width, height, 24);
        api.JxlResizableParallelRunnerSetThreads(
            runner.get(), api.JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize));
        // Floating-point and deep samples both come as 16 bits, clipped to the range.
        sink.Deep = info.bits_per_sample > 8 || info.exponent_bits_per_sample > 0;
        // Grey files give red, green and blue alike.
        sink.Channels = info.alpha_bits > 0 ? 4 : 3;
        format = {static_cast<std::uint32_t>(sink.Channels), sink.Deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
                  JXL_NATIVE_ENDIAN, 0};
        Picture.NewImage(static_cast<int>(width), static_cast<int>(height), TImageFormat::ifTrueColor,
                         nullptr, 0, 0);
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
        if (Picture.IsEmpty() ||
            api.JxlDecoderSetImageOutCallback(dec.get(), &format, &WriteRun, &sink) != JXL_DEC_SUCCESS)
          return false;
        break;
      case JXL_DEC_FULL_IMAGE:
        // The first frame is the picture; later frames of an animation are not read.
        return true;
      default:
        // An error, a file cut short, or a file that ended without a frame.
        return false;
    }
  }
}

}  // namespace

bool TJxlGraphic::CanRead(TStream& Stream) {
  // Enough for either signature: 2 bytes of codestream, 12 of container.
  std::uint8_t head[12];
  const std::int64_t read = PeekBuffer(Stream, head, sizeof head);
  // Answered without libjxl, which is only opened to decode.
  return jxl::HasJxlSignature(head, static_cast<std::size_t>(std::max<std::int64_t>(read, 0)));
}

void TJxlGraphic::SingleLoadFromStream(TStream& Stream, int ImageToLoad) {
  const std::vector<std::uint8_t> data = ReadRest(Stream);
  // Decoded apart, so that a failure leaves the picture as it was.
  TDibGraphic picture;
  if (!DecodeFirstFrame(data, BackgroundColor, picture))
    throw EInvalidGraphic(Format("Unable to load with class %s", ClassName()));
  ExchangePicture(picture);
}

}  // namespace tav
