// The editor: the program on the Qt host, with the libmpv playback device.
#include <QApplication>

#include <clocale>

#include "app/main_dialog.h"
#include "platform/playback/mpv_device.h"
#include "platform/qt/qt_host.h"
#include "ui/resources.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  // QApplication takes the locale's number format; libmpv refuses to start
  // unless numbers are read the C way.
  std::setlocale(LC_NUMERIC, "C");
  qtfront::QtHost host;
  plat::SetHost(&host);
  playback::UseMpvDevice();
  return app::KirvoMain(ui::ProgramInstance());
}
