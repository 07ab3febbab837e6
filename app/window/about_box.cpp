/*
 * Builds the About text from the program version, a fixed description and licence line, and the
 * version strings that Qt, Exiv2, FreeImage and libjpeg-turbo report, then shows it in a modal
 * information box. AboutText calls through FreeImage(), so that library must be bound first.
 */
#include "app/window/about_box.h"

#include <QMessageBox>
#include <QObject>
#include <QtGlobal>

#include "app/lossless/lossless_jpeg.h"
#include "app/program_version.h"
#include "app/metadata/metadata_block.h"
#include "freeimage/freeimage_library.h"

namespace tav {

std::string AboutText() {
  return std::string("Tavlume ") + kProgramVersion +
         "\n\nStamps a formatted caption onto photos and saves them with their metadata."
         "\n\nLicence: GNU General Public License, version 2 or later."
         "\n\nQt " + qVersion() +
         "\nExiv2 " + MetadataLibraryVersion() +
         "\nFreeImage " + FreeImage().FreeImage_GetVersion() +
         "\nlibjpeg-turbo " + JpegLibraryVersion();
}

void ShowAboutBox(QWidget* Parent) {
  QMessageBox box(QMessageBox::Information, QObject::tr("About Tavlume"), QString::fromStdString(AboutText()),
                  QMessageBox::Ok, Parent);
  // The object name lets the box be looked up among Parent's children.
  box.setObjectName("AboutBox");
  box.exec();
}

}  // namespace tav
