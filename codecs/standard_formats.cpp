#include "codecs/standard_formats.h"

#include <mutex>

#include "imaging/graphic_registry.h"

namespace tav {

void RegisterStandardGraphicFormats() {
  static std::once_flag once;
  std::call_once(once, [] {
    // In this order, each codec as it becomes available:
    //   TIF, TIFF (TTiffGraphic); PPM, PGM, PBM (TPpmGraphic); JPG, JPEG (TJpegGraphic);
    //   PCX, PCC (TPcxGraphic); DCX (TDcxGraphic); EPS (TEPSGraphic); PNG (TPngGraphic);
    //   TGA, VST, AFI (TTgaGraphic).
  });
}

}  // namespace tav
