#include "codecs/webp/webp_graphic.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/webp/webp_library.h"
#include "imaging/image_format.h"
#include "imaging/sample_rows.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/stream.h"

namespace tav {

namespace {

constexpr std::size_t kSignatureBytes = 12;

// Bits per pixel of the largest buffer a decoding needs, for the shared size limit: the
// picture itself; a still picture with alpha is decoded into four bytes per pixel first;
// an animation keeps two such canvases (the frame being composed and the one before).
int DecodingBitsPerPixel(const WebPBitstreamFeatures& Features) {
  if (Features.has_animation) return 64;
  return Features.has_alpha ? 32 : 24;
}

std::vector<std::uint8_t> ReadRest(TStream& Stream) {
  const std::int64_t left = Stream.Size() - Stream.Position();
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(left, 0)));
  Stream.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  return data;
}

// Frees the library's own output buffer, if it made one.
struct TDecBufferFree {
  void operator()(WebPDecBuffer* Buffer) const { WebPFreeDecBuffer(Buffer); }
};

struct TAnimDecoderDelete {
  void operator()(WebPAnimDecoder* Decoder) const { WebPAnimDecoderDelete(Decoder); }
};

}  // namespace

bool TWebpGraphic::CanRead(TStream& Stream) {
  std::uint8_t head[kSignatureBytes];
  return PeekBuffer(Stream, head, kSignatureBytes) == kSignatureBytes &&
         HasWebpSignature(head, kSignatureBytes);
}

void TWebpGraphic::SingleLoadFromStream(TStream& Stream, int ImageToLoad) {
  int last = ReportProgress(this, 0, 0, -1, 100, OnReadWriteProgress);
  const std::vector<std::uint8_t> data = ReadRest(Stream);
  const auto unableToLoad = [this] {
    return EInvalidGraphic(Format("Unable to load with class %s", ClassName()));
  };

  WebPBitstreamFeatures features;
  if (!HasWebpSignature(data.data(), data.size()) ||
      WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
    throw unableToLoad();
  // For an animation the features give the canvas.
  CheckPictureLimits(features.width, features.height, DecodingBitsPerPixel(features));
  // The whole file parsed before any pixel memory exists: a cut or damaged chunk
  // structure is refused here rather than after allocating the picture.
  const WebPData whole{data.data(), data.size()};
  if (!TDemuxPtr(WebPDemux(&whole))) throw unableToLoad();

  if (features.has_animation) {
    // The first frame as a viewer shows it: composed on the transparent canvas.
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) throw unableToLoad();
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, TAnimDecoderDelete> decoder(WebPAnimDecoderNew(&whole, &options));
    WebPAnimInfo info;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
        static_cast<int>(info.canvas_width) != features.width ||
        static_cast<int>(info.canvas_height) != features.height ||
        !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
      throw unableToLoad();
    last = ReportProgress(this, 90, 0, last, 100, OnReadWriteProgress);
    NewImage(features.width, features.height, TImageFormat::ifTrueColor, nullptr, 0, 0);
    const std::size_t stride = static_cast<std::size_t>(features.width) * 4;
    for (int y = 0; y < features.height; ++y)
      RgbaRowToBgr(canvas + stride * y, ScanLine(y), features.width, BackgroundColor);
  } else if (features.has_alpha) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) throw unableToLoad();
    config.options.use_threads = 1;
    config.output.colorspace = MODE_RGBA;
    const std::unique_ptr<WebPDecBuffer, TDecBufferFree> output(&config.output);
    if (WebPDecode(data.data(), data.size(), &config) != VP8_STATUS_OK) throw unableToLoad();
    last = ReportProgress(this, 90, 0, last, 100, OnReadWriteProgress);
    NewImage(features.width, features.height, TImageFormat::ifTrueColor, nullptr, 0, 0);
    const WebPRGBABuffer& rgba = config.output.u.RGBA;
    for (int y = 0; y < features.height; ++y)
      RgbaRowToBgr(rgba.rgba + static_cast<std::size_t>(rgba.stride) * y, ScanLine(y), features.width,
                   BackgroundColor);
  } else {
    // Opaque pictures are decoded straight into the picture's rows: flipped, because they
    // lie bottom-up in memory, and in their blue-green-red order.
    NewImage(features.width, features.height, TImageFormat::ifTrueColor, nullptr, 0, 0);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) throw unableToLoad();
    config.options.use_threads = 1;
    config.options.flip = 1;
    config.output.colorspace = MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = ScanLine(features.height - 1);
    config.output.u.RGBA.stride = ScanLineSize();
    config.output.u.RGBA.size =
        static_cast<std::size_t>(ScanLineSize()) * static_cast<std::size_t>(features.height);
    if (WebPDecode(data.data(), data.size(), &config) != VP8_STATUS_OK) {
      Clear();
      throw unableToLoad();
    }
  }
  ReportProgress(this, 100, 0, last, 100, OnReadWriteProgress);
}

bool TWebpGraphic::ReadEmbeddedMetadata(const std::uint8_t* Data, std::size_t Size, TEmbeddedMetadata& Out) {
  Out = {};
  if (Data == nullptr || !HasWebpSignature(Data, Size)) return false;
  // Partial: a cut file still gives the blocks in front of the cut.
  const WebPData bytes{Data, Size};
  WebPDemuxState state;
  const TDemuxPtr demux(WebPDemuxPartial(&bytes, &state));
  if (!demux) return false;
  const auto chunk = [&demux](const char* FourCc) -> std::vector<std::uint8_t> {
    WebPChunkIterator iterator;
    std::vector<std::uint8_t> payload;
    if (WebPDemuxGetChunk(demux.get(), FourCc, 1, &iterator)) {
      payload.assign(iterator.chunk.bytes, iterator.chunk.bytes + iterator.chunk.size);
      WebPDemuxReleaseChunkIterator(&iterator);
    }
    return payload;
  };
  Out.Icc = chunk("ICCP");
  Out.Exif = chunk("EXIF");
  Out.Exif.erase(Out.Exif.begin(), Out.Exif.begin() + ExifPrefixLength(Out.Exif.data(), Out.Exif.size()));
  const std::vector<std::uint8_t> xmp = chunk("XMP ");
  Out.Xmp.assign(xmp.begin(), xmp.end());
  return true;
}

}  // namespace tav
