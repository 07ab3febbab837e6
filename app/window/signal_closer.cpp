/*
 * Routes SIGTERM and SIGINT to closing the window through a self-pipe. The handler writes one
 * byte, a socket notifier on the read end wakes the event loop, and the event loop drains the pipe
 * and closes the window.
 */
#include "app/window/signal_closer.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>

#include <csignal>

namespace tav {

namespace {

int gPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
}

}  // namespace

TSignalCloser::TSignalCloser(QWidget* Window) : QObject(Window) {
  // If the pipe cannot be made, no handler is installed and both signals keep their default
  // action.
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, Window, [Window] {
    char bytes[16];
    while (::read(gPipe[0], bytes, sizeof bytes) > 0) {
    }
    Window->close();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

TSignalCloser::~TSignalCloser() {
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  if (gPipe[0] >= 0) ::close(gPipe[0]);
  if (gPipe[1] >= 0) ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

}  // namespace tav
