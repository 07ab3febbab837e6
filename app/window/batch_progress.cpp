#include "app/window/batch_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <memory>

#include "app/caption_workflow.h"

namespace tav {

namespace {

// A plain dialog rather than QProgressDialog, whose own timer shows it (and raises it over
// whatever box is up) some time after it is made.
class TBatchProgressBox : public QDialog {
 public:
  explicit TBatchProgressBox(QWidget* Parent) : QDialog(Parent) {
    setObjectName(kBatchProgressName);
    setWindowTitle(QApplication::applicationDisplayName());
    setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(tr("Captioning pictures..."), this));
    FBar = new QProgressBar(this);
    FBar->setMinimumWidth(300);
    column->addWidget(FBar);
  }
  void Show(std::size_t Done, std::size_t Total) {
    FBar->setMaximum(static_cast<int>(Total));
    FBar->setValue(static_cast<int>(Done));
  }
  // Escape and the window's close button would end the modality half-way.
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* Event) override { Event->ignore(); }

 private:
  QProgressBar* FBar;
};

}  // namespace

void RunBatchWithProgress(QWidget& Window, TCaptionWorkflow& Workflow) {
  std::unique_ptr<TBatchProgressBox> box;
  Workflow.OnBatchProgress = [&](std::size_t Done, std::size_t Total) {
    if (!box) {
      box = std::make_unique<TBatchProgressBox>(&Window);
      box->show();
    }
    box->Show(Done, Total);
    // Every event, input included: Qt drops input meant for windows the modal box blocks.
    // Holding input back instead would replay the clicks of the whole run after it.
    QApplication::processEvents();
    // Gone before the closing summary, so no box is left under it.
    if (Done == Total) box.reset();
  };
  struct TForget {
    TCaptionWorkflow& Workflow;
    ~TForget() { Workflow.OnBatchProgress = nullptr; }
  } forget{Workflow};
  Workflow.BatchExecute();
}

}  // namespace tav
