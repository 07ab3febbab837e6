#pragma once

#include <QByteArray>
#include <memory>
#include <string>

#include "imaging/dib_graphic.h"

namespace tav {

/// The Qt image format that decodes files with Extension ("gif", ".GIF" or a file name
/// such as "/pics/a.gif"), or empty when Qt has no reader for it.
QByteArray PlatformPictureFormat(const std::string& Extension);

/// Pictures that Qt's image readers decode (BMP, GIF, PNG, JPEG, TIFF, WebP, Targa, the
/// portable anymap family, XBM, XPM and whatever plugins are installed), each object
/// bound to one format. Only that format's reader sees the bytes: Qt never guesses the
/// format from the content, so a file whose name lies about its content fails here.
/// The bytes are read from the stream's position to its end and decoded in memory.
/// Pictures arrive through the bitmap import (ImportBitmap), transparency composited
/// over BackgroundColor. Objects on different threads work independently.
class TPlatformPictureGraphic : public TDibGraphic {
 public:
  static constexpr const char* kClassName = "TPlatformPictureGraphic";
  const TDibGraphicClass& ClassType() const override { return DibGraphicClassOf<TPlatformPictureGraphic>(); }

  /// An object without a format: loading raises EInvalidGraphic.
  TPlatformPictureGraphic() = default;
  /// Reads pictures of Extension (as for PlatformPictureFormat).
  explicit TPlatformPictureGraphic(std::string Extension);

  /// As TDibGraphic's, but a multi-load decodes every image in one pass over the bytes.
  /// A total beyond kMaxPictureBytes for all frames raises EOutOfResources.
  void LoadFromStream(TStream& Stream) override;
  void LoadFromFile(const std::string& FileName) override;
  /// Decodes image ImageToLoad (from 1). Progress 0, 25 (bytes read), 90 (decoded) and
  /// 100. Raises EInvalidGraphic "Unknown picture file extension (%s)" when Qt cannot
  /// read the format, "Invalid %s file (<reason>)" when decoding fails, "Image %d does
  /// not exist" past the last image; EOutOfResources beyond the picture limit.
  void SingleLoadFromStream(TStream& Stream, int ImageToLoad) override;
  /// The number of images Qt finds (at least 1); the position is kept.
  int GetImageCount(TStream& Stream) override;

  const std::string& Extension() const { return FExtension; }

 private:
  std::string FExtension;
};

/// A new decoder for an extension the format registry does not know: our metafile
/// player for ".wmf" and ".emf", the icon codec (largest, deepest image) for ".ico" and
/// ".cur", our BMP reader for ".bmp" and ".dib", a TPlatformPictureGraphic for anything
/// else. Extension as for
/// PlatformPictureFormat.
std::unique_ptr<TDibGraphic> CreatePlatformGraphic(const std::string& Extension);

/// The decoder the view loads Extension with: an object of the class the format
/// registry holds for it, else CreatePlatformGraphic's.
std::unique_ptr<TDibGraphic> CreateGraphicForLoading(const std::string& Extension);

/// The imaging-library bridge's fallback: decodes the first picture of the stream, from
/// its position, in the format of Graphic's class (its primary extension) and answers
/// true; answers false when Qt cannot decode it. Limit errors still raise.
bool DecodeWithPlatformLoader(TStream& Stream, TDibGraphic& Graphic);

/// Installs DecodeWithPlatformLoader as the bridge's fallback decoder. Call once at
/// start-up, before pictures are loaded on other threads.
void InstallPlatformPictureLoader();

}  // namespace tav
