// TWebpGraphic::SaveToStream: lossy encoding, then the metadata blocks put around the
// encoded picture.

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>

#include "codecs/webp/webp_graphic.h"
#include "codecs/webp/webp_library.h"
#include "imaging/color_reduction.h"
#include "imaging/common.h"
#include "platform/format.h"
#include "platform/stream.h"

namespace tav {

namespace {

struct TPictureFree {
  void operator()(WebPPicture* Picture) const { WebPPictureFree(Picture); }
};
struct TMemoryWriterClear {
  void operator()(WebPMemoryWriter* Writer) const { WebPMemoryWriterClear(Writer); }
};
struct TMuxDelete {
  void operator()(WebPMux* Mux) const { WebPMuxDelete(Mux); }
};
struct TDataClear {
  void operator()(WebPData* Data) const { WebPDataClear(Data); }
};

// Adds Payload as chunk FourCc, borrowing its bytes; empty blocks are left out.
bool SetChunk(WebPMux* Mux, const char* FourCc, const void* Payload, std::size_t Size) {
  if (Size == 0) return true;
  const WebPData data{static_cast<const std::uint8_t*>(Payload), Size};
  return WebPMuxSetChunk(Mux, FourCc, &data, 0) == WEBP_MUX_OK;
}

}  // namespace

void TWebpGraphic::SaveToStream(TStream& Stream) {
  if (IsEmpty()) throw EQuorrantError("Graphic is empty");
  const auto unableToSave = [this] {
    return EQuorrantError(Format("Unable to save with class %s", ClassName()));
  };

  std::unique_ptr<TDibGraphic> trueColor;
  const TDibGraphic* source = this;
  if (ImageFormat() != TImageFormat::ifTrueColor) {
    trueColor = ConvertGraphicFormat(*this, TImageFormat::ifTrueColor, DibGraphicClassOf<TDibGraphic>());
    source = trueColor.get();
  }

  WebPConfig config;
  if (!WebPConfigInit(&config)) throw unableToSave();
  config.quality = static_cast<float>(SaveQuality > 0 ? std::min(SaveQuality, 100) : kDefaultQuality);
  config.method = kMethod;
  // The encoder's threads split work whose results it joins in a fixed order, so the
  // bytes do not depend on them (a test checks).
  config.thread_level = 1;
  if (!WebPValidateConfig(&config)) throw unableToSave();

  WebPPicture picture;
  if (!WebPPictureInit(&picture)) throw unableToSave();
  const std::unique_ptr<WebPPicture, TPictureFree> pictureFree(&picture);
  picture.width = source->GetWidth();
  picture.height = source->GetHeight();
  // From the top row up through memory: the rows lie bottom-up. Without an alpha channel
  // the file gets none.
  if (!WebPPictureImportBGR(&picture, source->ScanLine(0), -source->ScanLineSize())) throw unableToSave();

  WebPMemoryWriter encoded;
  WebPMemoryWriterInit(&encoded);
  const std::unique_ptr<WebPMemoryWriter, TMemoryWriterClear> encodedClear(&encoded);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &encoded;
  if (!WebPEncode(&config, &picture)) throw unableToSave();

  if (SaveMetadata.IsEmpty()) {
    Stream.WriteBuffer(encoded.mem, static_cast<std::int64_t>(encoded.size));
    return;
  }
  // The mux sets the extended header's flags from the chunks it is given.
  const std::unique_ptr<WebPMux, TMuxDelete> mux(WebPMuxNew());
  const WebPData image{encoded.mem, encoded.size};
  const std::vector<std::uint8_t>& exif = SaveMetadata.Exif;
  const std::size_t exifSkip = ExifPrefixLength(exif.data(), exif.size());
  if (!mux || WebPMuxSetImage(mux.get(), &image, 0) != WEBP_MUX_OK ||
      !SetChunk(mux.get(), "ICCP", SaveMetadata.Icc.data(), SaveMetadata.Icc.size()) ||
      !SetChunk(mux.get(), "EXIF", exif.data() + exifSkip, exif.size() - exifSkip) ||
      !SetChunk(mux.get(), "XMP ", SaveMetadata.Xmp.data(), SaveMetadata.Xmp.size()))
    throw unableToSave();
  WebPData assembled;
  WebPDataInit(&assembled);
  const std::unique_ptr<WebPData, TDataClear> assembledClear(&assembled);
  if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) throw unableToSave();
  Stream.WriteBuffer(assembled.bytes, static_cast<std::int64_t>(assembled.size));
}

}  // namespace tav
