/*
 * Fills the graphic registry with the built-in formats, mapping each extension to a description
 * and the codec class that handles it; several extensions share one class. The registrations run
 * once per process and keep the order written, since content tests ask the classes in registration
 * order. The camera raw extensions all go to one class whose CanRead is always false, so those
 * files are recognised by extension alone.
 */
#include "codecs/standard_formats.h"

#include <mutex>

#include "codecs/dcx_graphic.h"
#include "codecs/eps_graphic.h"
#include "codecs/heif/heif_graphic.h"
#include "codecs/jxl/jxl_graphic.h"
#include "codecs/pcx_graphic.h"
#include "codecs/ppm_graphic.h"
#include "codecs/raw/raw_graphic.h"
#include "codecs/webp/webp_graphic.h"
#include "freeimage/jpeg_graphic.h"
#include "freeimage/png_graphic.h"
#include "freeimage/tga_graphic.h"
#include "freeimage/tiff_graphic.h"
#include "imaging/graphic_registry.h"

namespace tav {

void RegisterStandardGraphicFormats() {
  static std::once_flag once;
  // std::call_once runs the registrations a single time, even when several threads make the first
  // call together; every later call returns without registering anything.
  std::call_once(once, [] {
    // The order decides which class a content test asks first.
    RegisterGraphicFormat("TIF", "Tagged Image File Format", DibGraphicClassOf<TTiffGraphic>());
    // TIFF is registered first, so a DNG file, which is a TIFF, is answered by the TIFF codec when
    // the class is chosen by content.
    RegisterGraphicFormat("TIFF", "Tagged Image File Format", DibGraphicClassOf<TTiffGraphic>());
    // The three portable anymap extensions share one class, which tells the variants apart by the
    // file's P1 to P6 header.
    RegisterGraphicFormat("PPM", "Portable Pixelmap", DibGraphicClassOf<TPpmGraphic>());
    RegisterGraphicFormat("PGM", "Portable Greymap", DibGraphicClassOf<TPpmGraphic>());
    RegisterGraphicFormat("PBM", "Portable Bitmap", DibGraphicClassOf<TPpmGraphic>());
    RegisterGraphicFormat("JPG", "JPEG Interchange Format", DibGraphicClassOf<TJpegGraphic>());
    RegisterGraphicFormat("JPEG", "JPEG Interchange Format", DibGraphicClassOf<TJpegGraphic>());
    RegisterGraphicFormat("PCX", "ZSoft PC Paintbrush", DibGraphicClassOf<TPcxGraphic>());
    RegisterGraphicFormat("PCC", "ZSoft PC Paintbrush", DibGraphicClassOf<TPcxGraphic>());
    RegisterGraphicFormat("DCX", "Multipage PCX file", DibGraphicClassOf<TDcxGraphic>());
    RegisterGraphicFormat("EPS", "Encapsulated postscript", DibGraphicClassOf<TEPSGraphic>());
    RegisterGraphicFormat("PNG", "Portable Network Graphic", DibGraphicClassOf<TPngGraphic>());
    RegisterGraphicFormat("TGA", "Truevision Targa", DibGraphicClassOf<TTgaGraphic>());
    RegisterGraphicFormat("VST", "Truevision Vista", DibGraphicClassOf<TTgaGraphic>());
    RegisterGraphicFormat("AFI", "Truevision Targa", DibGraphicClassOf<TTgaGraphic>());
    // HEIC, HEIF and HIF go to one class; AVIF has its own.
    RegisterGraphicFormat("HEIC", "High Efficiency Image File Format", DibGraphicClassOf<THeifGraphic>());
    RegisterGraphicFormat("HEIF", "High Efficiency Image File Format", DibGraphicClassOf<THeifGraphic>());
    RegisterGraphicFormat("HIF", "High Efficiency Image File Format", DibGraphicClassOf<THeifGraphic>());
    RegisterGraphicFormat("AVIF", "AV1 Image File Format", DibGraphicClassOf<TAvifGraphic>());
    RegisterGraphicFormat("WEBP", "WebP picture", DibGraphicClassOf<TWebpGraphic>());
    RegisterGraphicFormat("JXL", "JPEG XL", DibGraphicClassOf<TJxlGraphic>());
    // From here on every extension goes to TRawGraphic, which reads but never writes; a raw
    // extension left out of this list, such as X3F, finds no class at all.
    RegisterGraphicFormat("DNG", "Digital Negative", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("CR2", "Canon raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("CR3", "Canon raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("CRW", "Canon raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("NEF", "Nikon raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("NRW", "Nikon raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("ARW", "Sony raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("SRF", "Sony raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("SR2", "Sony raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("RAF", "Fujifilm raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("ORF", "Olympus raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("RW2", "Panasonic raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("PEF", "Pentax raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("SRW", "Samsung raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("3FR", "Hasselblad raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("ERF", "Epson raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("KDC", "Kodak raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("MRW", "Minolta raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("IIQ", "Phase One raw", DibGraphicClassOf<TRawGraphic>());
    RegisterGraphicFormat("RWL", "Leica raw", DibGraphicClassOf<TRawGraphic>());
  });
}

}  // namespace tav
