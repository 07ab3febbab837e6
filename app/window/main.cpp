// tavlume: the window program.
#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>
#include <vector>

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

namespace {

struct THeldMessage {
  QtMsgType Type;
  QByteArray Category;
  QString Text;
};

QtMessageHandler gPreviousHandler = nullptr;
std::vector<THeldMessage> gHeldMessages;

// While the application object starts the window system's platform: its complaints are
// held back, and its fatal error (no platform could start) becomes one line and exit
// status 1 instead of a screenful and an abort.
void StartUpMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  if (Type == QtFatalMsg) {
    std::fputs("tavlume: no desktop display to open a window on; for pictures without a window use tavlume-cli\n",
               stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  gHeldMessages.push_back({Type, QByteArray(Context.category ? Context.category : "default"), Text});
}

// The platform started: what it said goes where Qt's messages go.
void ReleaseStartUpMessages() {
  qInstallMessageHandler(gPreviousHandler);
  for (const THeldMessage& message : gHeldMessages)
    gPreviousHandler(message.Type, QMessageLogContext(nullptr, 0, nullptr, message.Category.constData()),
                     message.Text);
  gHeldMessages.clear();
}

}  // namespace

int main(int argc, char** argv) {
  tav::AllowSyntheticBoldAtEverySize();
  // QT_QPA_PLATFORM is left as given (offscreen included).
  gPreviousHandler = qInstallMessageHandler(StartUpMessage);
  QApplication app(argc, argv);
  ReleaseStartUpMessages();
  // No display name: X11 window managers would show it after every window's title.
  QApplication::setApplicationName(QStringLiteral("Tavlume"));
  QApplication::setDesktopFileName(QStringLiteral("tavlume"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tavlume"), QIcon::fromTheme(QStringLiteral("image-x-generic"))));

  tav::BindFreeImageOrExit(
      [](const std::string& Message) {
        QMessageBox::critical(nullptr, QString::fromStdString(tav::ProgramFolder() + "/tavlume"),
                              QString::fromStdString(Message));
      },
      1);
  if (const std::string problem = tav::RegisterCaptionFonts(); !problem.empty())
    QMessageBox::warning(nullptr, QStringLiteral("Tavlume"), QString::fromStdString(problem));
  tav::RegisterStandardGraphicFormats();
  tav::InstallPlatformPictureLoader();
  tav::InitializeMetadataLibrary();
  tav::SetWaitCursorHook([](bool Busy) {
    if (Busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  });

  tav::TForm1 window;
  tav::TSignalCloser closer(&window);
  // The desktop's logout saves as closing does.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager&) { window.SaveSettings(); });
  window.show();

  // Pictures named on the command line (as a file manager opens them): into the list,
  // the first one loaded.
  window.AddCommandLineFiles(QApplication::arguments().mid(1));
  return app.exec();
}
