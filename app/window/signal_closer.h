#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace tav {

/// Closes Window, as its close button does (so settings are saved), when the process
/// gets SIGTERM or SIGINT. The signal handler only writes a byte to a pipe; the event
/// loop reads it and closes the window.
class TSignalCloser : public QObject {
 public:
  explicit TSignalCloser(QWidget* Window);
  ~TSignalCloser() override;

 private:
  QSocketNotifier* FNotifier = nullptr;
};

}  // namespace tav
