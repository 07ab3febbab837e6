/*
 * Implements the prompter with Qt message boxes and file dialogs. Each message box is owned by the
 * top modal widget when one is up, and by the window otherwise, so a box raised during a batch
 * sits above the batch's progress box. File dialogs are always owned by the window. Message texts
 * have their "\r\n" breaks turned into "\n" before they are shown. The picture dialog puts a
 * preview label into Qt's own dialog and reports whether the all-pictures filter was the one
 * chosen.
 */
#include "app/window/qt_prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>

#include "view/readable_extensions.h"

namespace tav {

namespace {

// Side in pixels of the square preview label; the preview image is scaled to fit inside it with
// its aspect ratio kept.
constexpr int kPreviewSize = 200;

// "All pictures (*.avif *.AVIF *.bmp ...)": every extension pictures are read under, in
// both letter cases, since the dialog matches names case-sensitively.
QString AllPicturesFilter() {
  QStringList patterns;
  for (const std::string& ext : ReadablePictureExtensions()) {
    const QString lower = QString::fromStdString(ext);
    patterns << "*." + lower << "*." + lower.toUpper();
  }
  return QObject::tr("All pictures") + " (" + patterns.join(' ') + ")";
}

// Qt's file dialog with a picture preview beside its file list.
class TPictureDialog : public QFileDialog {
 public:
  explicit TPictureDialog(QWidget* Parent) : QFileDialog(Parent, QObject::tr("Open Pictures")) {
    // Qt's own dialog rather than the platform's, so the preview label can be put into the
    // dialog's widget layout below.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setNameFilters({QObject::tr("Pictures (*.jpg *.jpeg *.JPG *.JPEG *.png *.tif *.tiff *.bmp *.gif *.pcx *.tga *.eps)"),
                    AllPicturesFilter(), QObject::tr("All files (*)")});
    FPreview = new QLabel(this);
    FPreview->setFixedSize(kPreviewSize, kPreviewSize);
    FPreview->setAlignment(Qt::AlignCenter);
    FPreview->setFrameShape(QFrame::StyledPanel);
    // Goes in row 1, in a new column to the right of the existing ones; if the layout is not a
    // grid, the preview is created but never placed.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(FPreview, 1, grid->columnCount(), 1, 1);
    connect(this, &QFileDialog::currentChanged, this, &TPictureDialog::ShowPreview);
    // Folders may be chosen too: they are searched for pictures.
    connect(this, &QFileDialog::currentChanged, this, [this](const QString& Path) {
      // The mode is switched for each item under the cursor, so a folder can be accepted as the
      // choice, while a file brings back multi-file selection.
      setFileMode(QFileInfo(Path).isDir() ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    });
  }

 private:
  void ShowPreview(const QString& Path) {
    QImageReader reader(Path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Reading at the scaled size lets the reader decode a smaller image; for example, 640 x 480 is
    // read as 200 x 150. When the size cannot be read, the image is read at full size.
    if (size.isValid()) reader.setScaledSize(size.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    // An unreadable or non-picture file clears the preview, so the previous picture does not stay
    // beside the wrong name.
    if (image.isNull())
      FPreview->clear();
    else
      FPreview->setPixmap(QPixmap::fromImage(image));
  }

  QLabel* FPreview;
};

}  // namespace

QWidget* TQtPrompter::Owner() const {
  // A box owned by the top modal box (the batch's progress) stays above it.
  QWidget* modal = QApplication::activeModalWidget();
  return modal != nullptr ? modal : FParent;
}

QString MessageText(const std::string& Text) {
  return QString::fromStdString(Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void TQtPrompter::Show(TMessageKind Kind, const std::string& Text) {
  const QMessageBox::Icon icon = Kind == TMessageKind::Error     ? QMessageBox::Critical
                                 : Kind == TMessageKind::Warning ? QMessageBox::Warning
                                                                 : QMessageBox::Information;
  QMessageBox box(icon, QApplication::applicationName(), MessageText(Text), QMessageBox::Ok, Owner());
  // Modal: returns only after the user closes the box.
  box.exec();
}

bool TQtPrompter::ConfirmOkCancel(const std::string& Caption, const std::string& Text) {
  // Cancel is the default button, so Enter without a choice does not confirm; only Ok returns
  // true.
  return QMessageBox::warning(Owner(), QString::fromStdString(Caption), MessageText(Text),
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

bool TQtPrompter::AskYesNo(const std::string& Text) {
  // No is the default, and only an explicit Yes returns true.
  return QMessageBox::question(Owner(), QApplication::applicationName(), MessageText(Text),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

TPictureChoice TQtPrompter::PickPictureFiles() {
  // Owned by the window itself, not by the top modal widget as message boxes are.
  TPictureDialog dialog(FParent);
  TPictureChoice choice;
  // A cancelled dialog gives an empty choice: no names, and AllPictures left at its default.
  if (dialog.exec() != QDialog::Accepted) return choice;
  for (const QString& name : dialog.selectedFiles()) choice.Names.push_back(name.toStdString());
  // The filter text is rebuilt and compared as a string, so it must be exactly the one passed to
  // setNameFilters above.
  choice.AllPictures = dialog.selectedNameFilter() == AllPicturesFilter();
  return choice;
}

std::optional<std::string> TQtPrompter::PickFolder(const std::string& Initial) {
  const QString folder = QFileDialog::getExistingDirectory(FParent, QObject::tr("Target Directory"),
                                                           QString::fromStdString(Initial));
  // The dialog returns an empty string on cancel, which becomes nullopt.
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

std::optional<std::string> TQtPrompter::PickDataFile(bool ForSaving) {
  QFileDialog dialog(FParent, ForSaving ? QObject::tr("Save Data") : QObject::tr("Open Data"), QString(),
                     QObject::tr("Tavlume Data (*.tavlume)"));
  dialog.setAcceptMode(ForSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(ForSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // A name typed without an extension gets ".tavlume" appended.
  dialog.setDefaultSuffix(QStringLiteral("tavlume"));
  // Cancel, or acceptance with no file selected, gives nullopt; otherwise the first selected file
  // is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace tav
