// tavlume: the window program.
#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QSessionManager>

#include "app/metadata/metadata_block.h"
#include "app/window/main_window.h"
#include "app/window/signal_closer.h"
#include "caption/caption_fonts.h"
#include "caption/synthetic_bold.h"
#include "codecs/standard_formats.h"
#include "freeimage/freeimage_library.h"
#include "platform/paths.h"
#include "view/platform_picture_loader.h"
#include "view/wait_cursor.h"

int main(int argc, char** argv) {
  tav::AllowSyntheticBoldAtEverySize();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tavlume"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tavlume"));
  QApplication::setDesktopFileName(QStringLiteral("tavlume"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tavlume"), QIcon::fromTheme(QStringLiteral("image-x-generic"))));

  // The reporter shows a binding failure in a critical box titled with the program's path. No
  // window exists yet, so the box has no parent.
  tav::BindFreeImageOrExit(
      [](const std::string& Message) {
        QMessageBox::critical(nullptr, QString::fromStdString(tav::ProgramFolder() + "/tavlume"),
                              QString::fromStdString(Message));
      },
      1);
  // A font that cannot be registered only warns; the program goes on.
  if (const std::string problem = tav::RegisterCaptionFonts(); !problem.empty())
    QMessageBox::warning(nullptr, QStringLiteral("Tavlume"), QString::fromStdString(problem));
  // These registrations come before the window is made, since the window's workflow loads and
  // decodes pictures.
  tav::RegisterStandardGraphicFormats();
  tav::InstallPlatformPictureLoader();
  tav::InitializeMetadataLibrary();
  // Qt stacks override cursors, so each busy call must be matched by one idle call.
  tav::SetWaitCursorHook([](bool Busy) {
    if (Busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  });

  // Built without a prompter or settings folder, it makes its own Qt prompter and uses the default
  // folder.
  tav::TForm1 window;
  tav::TSignalCloser closer(&window);
  // The desktop's logout saves as closing does.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager&) { window.SaveSettings(); });
  // The first show restores the stored settings, which replace the picture list. The command-line
  // files are added only after that, so they are appended to the restored list and not overwritten
  // by it.
  window.show();

  // Pictures named on the command line (as a file manager opens them): into the list,
  // the first one loaded.
  window.AddCommandLineFiles(QApplication::arguments().mid(1));
  // Runs the event loop until the window closes, and returns its exit code.
  return app.exec();
}
