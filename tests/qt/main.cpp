// The widget tests run on the offscreen platform with the Qt host installed.
#include <gtest/gtest.h>

#include <QApplication>

#include "qt/qt_host.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The reading rules of a test run are the defaults, never the user's settings.
  if (qEnvironmentVariableIsEmpty("KIRVO_SETTINGS_FILE"))
    qputenv("KIRVO_SETTINGS_FILE", QByteArray("/nonexistent/kirvo-test-settings.ini"));
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  qtfront::QtHost host;
  plat::SetHost(&host);
  const int result = RUN_ALL_TESTS();
  plat::SetHost(nullptr);
  return result;
}
