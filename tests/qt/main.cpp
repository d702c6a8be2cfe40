// The widget tests run on the offscreen platform with the Qt host installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "qt/qt_host.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The settings of a test run are its own (none at first), never the user's.
  if (qEnvironmentVariableIsEmpty("KIRVO_SETTINGS_FILE"))
    qputenv("KIRVO_SETTINGS_FILE", QByteArray("/tmp/kirvo-qt-test-settings-") +
                                       QByteArray::number(QCoreApplication::applicationPid()) + "/settings.ini");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  qtfront::QtHost host;
  plat::SetHost(&host);
  const int result = RUN_ALL_TESTS();
  plat::SetHost(nullptr);
  const QByteArray settings = qgetenv("KIRVO_SETTINGS_FILE");
  if (settings.startsWith("/tmp/kirvo-qt-test-settings-"))
    QDir(QFileInfo(QString::fromLocal8Bit(settings)).path()).removeRecursively();
  return result;
}
