#include "app/window/qt_prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>

namespace tav {

namespace {

constexpr int kPreviewSize = 200;

// Qt's file dialog with a picture preview beside its file list.
class TPictureDialog : public QFileDialog {
 public:
  explicit TPictureDialog(QWidget* Parent) : QFileDialog(Parent, QObject::tr("Open Pictures")) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setNameFilters({QObject::tr("Pictures (*.jpg *.jpeg *.JPG *.JPEG *.png *.tif *.tiff *.bmp *.gif *.pcx *.tga *.eps)"),
                    QObject::tr("All files (*)")});
    FPreview = new QLabel(this);
    FPreview->setFixedSize(kPreviewSize, kPreviewSize);
    FPreview->setAlignment(Qt::AlignCenter);
    FPreview->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(FPreview, 1, grid->columnCount(), 1, 1);
    connect(this, &QFileDialog::currentChanged, this, &TPictureDialog::ShowPreview);
    // Folders may be chosen too: they are searched for pictures.
    connect(this, &QFileDialog::currentChanged, this, [this](const QString& Path) {
      setFileMode(QFileInfo(Path).isDir() ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    });
  }

 private:
  void ShowPreview(const QString& Path) {
    QImageReader reader(Path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) reader.setScaledSize(size.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio));
    const QImage image = reader.read();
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

void TQtPrompter::Inform(const std::string& Text) {
  QMessageBox::information(Owner(), QApplication::applicationDisplayName(), MessageText(Text));
}

bool TQtPrompter::ConfirmOkCancel(const std::string& Caption, const std::string& Text) {
  return QMessageBox::warning(Owner(), QString::fromStdString(Caption), MessageText(Text),
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

bool TQtPrompter::AskYesNo(const std::string& Text) {
  return QMessageBox::question(Owner(), QApplication::applicationDisplayName(), MessageText(Text),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

std::vector<std::string> TQtPrompter::PickPictureFiles() {
  TPictureDialog dialog(FParent);
  std::vector<std::string> names;
  if (dialog.exec() != QDialog::Accepted) return names;
  for (const QString& name : dialog.selectedFiles()) names.push_back(name.toStdString());
  return names;
}

std::optional<std::string> TQtPrompter::PickFolder(const std::string& Initial) {
  const QString folder = QFileDialog::getExistingDirectory(FParent, QObject::tr("Target Directory"),
                                                           QString::fromStdString(Initial));
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

}  // namespace tav
