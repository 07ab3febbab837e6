#pragma once

#include <FreeImage.h>

#include <string>
#include <string_view>

namespace tav {

/// True for libjpeg's warnings that mean the picture decoded with parts made up: the file
/// ended early ("Premature end of JPEG file") or its entropy-coded data is corrupt
/// ("Corrupt JPEG data: bad Huffman code", ...). Extraneous bytes before a marker, common
/// in camera files, are skipped by the decoder and lose nothing.
bool IsJpegDamageWarning(std::string_view Message);

/// While alive, keeps the first damage warning of the JPEG decodes on its own thread: the
/// library's message callback is process-wide, so what one worker thread decodes never
/// lands in another's watch. Watches nest; the innermost one is told.
class TJpegDamageWatch {
 public:
  TJpegDamageWatch();
  ~TJpegDamageWatch();
  TJpegDamageWatch(const TJpegDamageWatch&) = delete;
  TJpegDamageWatch& operator=(const TJpegDamageWatch&) = delete;

  /// libjpeg's warning, or empty when what was decoded is sound.
  const std::string& Reason() const { return FReason; }
  void Clear() { FReason.clear(); }

  /// Tells the thread's innermost watch, if any, of a decoder message; messages that are
  /// not damage are ignored.
  static void Note(std::string_view Message);

 private:
  std::string FReason;
  TJpegDamageWatch* FOuter;
};

/// The library's message callback: JPEG messages go to the thread's watch, everything
/// else is dropped (the programs report failures themselves).
void DLL_CALLCONV FreeImageMessage(FREE_IMAGE_FORMAT Fif, const char* Message);

/// libjpeg's text for a file that ended before its picture did.
inline constexpr const char* kJpegEndedEarly = "Premature end of JPEG file";

}  // namespace tav
