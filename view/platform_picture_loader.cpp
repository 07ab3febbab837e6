/*
 * Decodes pictures with Qt's image readers, each reader bound to the format named by an extension
 * and never to one guessed from the content. The stream's remaining bytes are read into memory
 * (ReadToEnd, capped at kMaxPictureBytes) and wrapped by TPictureReader, which checks sizes before
 * and after every decode. TPlatformPictureGraphic uses it for single images, image counts and
 * multi-frame loads. The factories choose our own decoders for metafiles, icons and BMP, and fall
 * back to this class. DecodeWithPlatformLoader lets the imaging bridge try Qt when its own
 * decoding fails.
 */
#include "view/platform_picture_loader.h"

#include <QBuffer>
#include <QImageReader>
#include <QList>
#include <cctype>
#include <cstdint>
#include <utility>
#include <vector>

#include "codecs/bmp_graphic.h"
#include "codecs/icon_graphic.h"
#include "codecs/metafile_graphic.h"
#include "freeimage/freeimage_bridge.h"
#include "imaging/graphic_registry.h"
#include "imaging/image_format.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "view/bitmap_import.h"

namespace tav {

namespace {

// "gif" of "gif", ".GIF" and "/pics/a.Gif", lower-cased as Qt names its formats.
std::string ExtensionKey(const std::string& Extension) {
  // When ExtractFileExt finds no extension, the whole argument is treated as one by adding a dot,
  // which the next line removes again.
  std::string ext = ExtractFileExt(Extension);
  if (ext.empty()) ext = "." + Extension;
  ext.erase(0, 1);
  // A second leading dot remains when ".GIF" was given and ExtractFileExt returned nothing:
  // "..GIF" becomes ".GIF" and then "GIF".
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Extensions of formats Qt knows under another name.
QByteArray QtFormatName(const std::string& Key) {
  // Qt has no reader listed under these names; unmapped keys pass through unchanged and succeed
  // only if Qt lists them.
  if (Key == "dib") return "bmp";
  if (Key == "jpe" || Key == "jfif") return "jpeg";
  return QByteArray::fromStdString(Key);
}

QByteArray ReadToEnd(TStream& Stream) {
  // Only the bytes from the current position are taken, so a picture embedded after other data
  // decodes. An empty or exhausted stream gives empty bytes, which the reader later fails on.
  const std::int64_t remaining = Stream.Size() - Stream.Position();
  if (remaining <= 0) return {};
  if (remaining > kMaxPictureBytes)
    throw EOutOfResources(
        Format("The picture file is too large: it has more than %d MiB", kMaxPictureBytes >> 20));
  QByteArray bytes(static_cast<qsizetype>(remaining), Qt::Uninitialized);
  // A short read shrinks the array to what actually arrived, so uninitialised bytes never reach
  // the decoder.
  bytes.truncate(static_cast<qsizetype>(Stream.Read(bytes.data(), remaining)));
  return bytes;
}

// Qt's reader of one format over bytes in memory: never a file name (Qt would look at
// the content and take a JPEG named x.png), never content detection.
class TPictureReader {
 public:
  // FBuffer is built on FBytes, so FBytes must be declared first, as it is. Any format Qt cannot
  // read raises before the buffer is opened.
  TPictureReader(QByteArray Bytes, const std::string& Key)
      : FBytes(std::move(Bytes)), FBuffer(&FBytes), FKey(Key) {
    const QByteArray format = PlatformPictureFormat(Key);
    if (format.isEmpty()) throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", Key));
    FBuffer.open(QIODevice::ReadOnly);
    FReader.setDevice(&FBuffer);
    FReader.setFormat(format);
    // All three switches are off: with any of them on, Qt could pick a different plugin from the
    // bytes, or rotate the image from its metadata.
    FReader.setAutoDetectImageFormat(false);
    FReader.setDecideFormatFromContent(false);
    FReader.setAutoTransform(false);
    // Qt's own cap, in MiB, set to ours: the size check below cannot see every
    // allocation a plugin makes.
    FReader.setAllocationLimit(static_cast<int>(kMaxPictureBytes >> 20));
  }
  TPictureReader(const TPictureReader&) = delete;
  TPictureReader& operator=(const TPictureReader&) = delete;

  // Qt answers 0 (and some plugins -1) when a format cannot tell its count; such a file is treated
  // as holding one image.
  int Count() {
    const int count = FReader.imageCount();
    return count > 0 ? count : 1;
  }

  /// Image ImageNo (from 1).
  QImage Read(int ImageNo) {
    const int count = FReader.imageCount();
    // The upper bound is checked only when Qt knows the count; otherwise a number that is too high
    // fails while the reader skips images below.
    if (ImageNo < 1 || (count > 0 && ImageNo > count))
      throw EInvalidGraphic(Format("Image %d does not exist", ImageNo));
    // jumpToImage takes a 0-based index. If it fails, the earlier images are decoded and thrown
    // away one by one; e.g. image 3 reads images 1 and 2 first.
    if (ImageNo > 1 && !FReader.jumpToImage(ImageNo - 1)) {
      // Formats such as GIF can only be read in order.
      for (int n = 1; n < ImageNo; ++n)
        if (!Next(nullptr)) throw EInvalidGraphic(Format("Image %d does not exist", ImageNo));
    }
    QImage image;
    if (!Next(&image)) throw DecodeError();
    return image;
  }

  /// The next image into Image (skipped when null); false at the end or on an error.
  bool Next(QImage* Image) {
    // The header size is checked against the limits before the pixels are allocated, and the
    // decoded size again after, because some plugins report no size in advance.
    if (const QSize size = FReader.size(); size.isValid())
      CheckPictureLimits(size.width(), size.height(), 32);
    QImage image;
    // A null image counts as failure as well, so callers can tell the end of a file apart only
    // through DecodeError's text.
    if (!FReader.read(&image) || image.isNull()) return false;
    CheckPictureLimits(image.width(), image.height(), 32);
    if (Image != nullptr) *Image = std::move(image);
    return true;
  }

  // The error is returned, not thrown, so callers can raise it where they choose; the reason comes
  // from Qt's last error string.
  EInvalidGraphic DecodeError() const {
    return EInvalidGraphic(
        Format("Invalid %s file (%s)", UpperCase(FKey), FReader.errorString().toStdString()));
  }

 private:
  // Declaration order matters: FBuffer points into FBytes and FReader reads FBuffer, so each must
  // outlive the one declared after it, and members are destroyed in reverse order.
  QByteArray FBytes;
  QBuffer FBuffer;
  QImageReader FReader;
  std::string FKey;
};

}  // namespace

QByteArray PlatformPictureFormat(const std::string& Extension) {
  // Plugins do not come and go while the program runs.
  static const QList<QByteArray> supported = QImageReader::supportedImageFormats();
  const QByteArray name = QtFormatName(ExtensionKey(Extension));
  // Empty means no reader: either the extension maps to nothing or no installed plugin lists that
  // name.
  return !name.isEmpty() && supported.contains(name) ? name : QByteArray();
}

TPlatformPictureGraphic::TPlatformPictureGraphic(std::string Extension)
    : FExtension(ExtensionKey(Extension)) {}

void TPlatformPictureGraphic::LoadFromStream(TStream& Stream) {
  // Single loads and empty streams go through TDibGraphic's own path, which for an exhausted
  // stream gives the empty picture a zero-length file loads as.
  if (!MultiLoad || Stream.Position() >= Stream.Size()) {
    TDibGraphic::LoadFromStream(Stream);
    return;
  }
  // Decoding every frame through SingleLoadFromStream would read a GIF again from its
  // start for each frame.
  int percent = ReportProgress(this, 0, 0, -1, 100, OnReadWriteProgress);
  TPictureReader reader(ReadToEnd(Stream), FExtension);
  const int count = reader.Count();
  // A file with one image becomes a plain picture, not a one-frame list, and MultiLoad is reset to
  // show that.
  if (count == 1) {
    MultiLoad = false;
    QImage image = reader.Read(1);
    percent = ReportProgress(this, 90, 0, percent, 100, OnReadWriteProgress);
    ImportBitmap(*this, image);
    ReportProgress(this, 100, 0, percent, 100, OnReadWriteProgress);
    return;
  }
  std::vector<std::unique_ptr<TDibGraphic>> frames;
  std::int64_t totalBytes = 0;
  QImage image;
  // The loop stops at the count or at the first image that fails to decode, whichever comes first.
  // Each frame is its own TPlatformPictureGraphic and copies the background settings, because
  // ImportBitmap composites transparency over them.
  for (int n = 1; n <= count && reader.Next(&image); ++n) {
    auto frame = std::make_unique<TPlatformPictureGraphic>(FExtension);
    frame->BackgroundColor = BackgroundColor;
    frame->OverwriteFileBackground = OverwriteFileBackground;
    ImportBitmap(*frame, image);
    // The running total of frame bitmap sizes is checked against kMaxPictureBytes. The check runs
    // before the frame is kept, so an oversized file raises without holding all its frames.
    totalBytes += frame->BitmapInfo().BmpHeader.biSizeImage;
    if (totalBytes > kMaxPictureBytes)
      throw EOutOfResources(
          Format("The frames of the picture are too large: they need more than %d MiB of memory",
                 kMaxPictureBytes >> 20));
    frames.push_back(std::move(frame));
    // Progress here counts frames, n of count, instead of percent.
    percent = ReportProgress(this, n, 0, percent, count, OnReadWriteProgress);
  }
  // A file whose count promises more frames than it holds keeps those that decode.
  if (frames.empty()) throw reader.DecodeError();
  // SetCurrentFrame does nothing when frame 1 was current before this load.
  if (CurrentFrame() == 1) Assign(frames.front().get());
  // Frames already held by this object are dropped only after all new frames decoded, so a failure
  // in the loop leaves the old frames in place.
  ClearFrames();
  for (auto& frame : frames) AddFrame(std::move(frame));
  // When frame 1 was already current, the Assign above made it show; otherwise switching to frame
  // 1 loads it.
  if (CurrentFrame() != 1) SetCurrentFrame(1);
  ReportProgress(this, 100, 0, percent, 100, OnReadWriteProgress);
}

void TPlatformPictureGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, TFileMode::fmOpenRead);
  LoadFromStream(stream);
}

void TPlatformPictureGraphic::SingleLoadFromStream(TStream& Stream, int ImageToLoad) {
  // Progress reaches 25 once the bytes are in memory, 90 after decoding and 100 after import.
  int percent = ReportProgress(this, 0, 0, -1, 100, OnReadWriteProgress);
  TPictureReader reader(ReadToEnd(Stream), FExtension);
  percent = ReportProgress(this, 25, 0, percent, 100, OnReadWriteProgress);
  const QImage image = reader.Read(ImageToLoad);
  percent = ReportProgress(this, 90, 0, percent, 100, OnReadWriteProgress);
  ImportBitmap(*this, image);
  ReportProgress(this, 100, 0, percent, 100, OnReadWriteProgress);
}

int TPlatformPictureGraphic::GetImageCount(TStream& Stream) {
  const std::int64_t start = Stream.Position();
  QByteArray bytes = ReadToEnd(Stream);
  // The position is restored before the reader is built, so it stays put even when the format is
  // unknown and the constructor raises.
  Stream.SetPosition(start);
  return TPictureReader(std::move(bytes), FExtension).Count();
}

std::unique_ptr<TDibGraphic> CreatePlatformGraphic(const std::string& Extension) {
  const std::string key = ExtensionKey(Extension);
  // These checks come before the generic reader, so these extensions always use our own decoders,
  // whatever Qt could read.
  if (key == "wmf" || key == "emf") return std::make_unique<TMetaFileGraphic>();
  if (key == "ico" || key == "cur") return std::make_unique<TIconGraphic>();
  if (key == "bmp" || key == "dib") return std::make_unique<TBmpGraphic>();
  return std::make_unique<TPlatformPictureGraphic>(key);
}

std::unique_ptr<TDibGraphic> CreateGraphicForLoading(const std::string& Extension) {
  // A class registered for the extension wins; only unregistered extensions reach
  // CreatePlatformGraphic.
  if (const TDibGraphicClass* registered = GraphicClassFromFileName(Extension)) return registered->Create();
  return CreatePlatformGraphic(Extension);
}

bool DecodeWithPlatformLoader(TStream& Stream, TDibGraphic& Graphic) {
  // The format comes from the class's primary extension, not from the stream, so the bytes are
  // read only as what the caller's class expects.
  const std::string key = Graphic.ClassType().PrimaryFileExt();
  if (PlatformPictureFormat(key).isEmpty()) return false;
  try {
    TPictureReader reader(ReadToEnd(Stream), key);
    AssignFromBitmap(Graphic, reader.Read(1));
    return true;
  } catch (const EInvalidGraphic&) {
    return false;
  }
}

void InstallPlatformPictureLoader() {
  SetFallbackDecoder(&DecodeWithPlatformLoader);
}

}  // namespace tav
