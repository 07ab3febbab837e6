#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include "caption/synthetic_bold.h"

// Widget tests run without a display on the offscreen platform. The one test that needs a
// real window system (a screenshot under a virtual X server) starts this program again
// with TAVLUME_WIDGET_TEST_PLATFORM=xcb; the caller's own QT_QPA_PLATFORM is not used, so
// a developer's desktop setting cannot change what the tests see.
int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("TAVLUME_WIDGET_TEST_PLATFORM");
  qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
  tav::AllowSyntheticBoldAtEverySize();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
