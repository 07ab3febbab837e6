#include <QGuiApplication>

#include <gtest/gtest.h>

#include "caption/synthetic_bold.h"

// Tests run without a display: the offscreen platform still gives fonts, text layout and
// painting, the same as the command-line program uses.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  tav::AllowSyntheticBoldAtEverySize();
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
