// The editor: the program on the Qt host, with the libmpv playback device.
#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/main_dialog.h"
#include "mpv/mpv_device.h"
#include "qt/qt_host.h"
#include "qt/video_window.h"
#include "subfiles/autosave.h"
#include "subfiles/recovery.h"
#include "system/termination.h"
#include "ui/resources.h"

namespace {

// Every minute; KIRVO_AUTOSAVE_SECONDS (a positive count) sets another interval.
unsigned AutosavePeriodMs() {
  const char* text = std::getenv("KIRVO_AUTOSAVE_SECONDS");
  if (!text) return subfiles::kAutosavePeriodMs;
  char* end = nullptr;
  const unsigned long seconds = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || seconds == 0 || seconds > 86400) return subfiles::kAutosavePeriodMs;
  return static_cast<unsigned>(seconds * 1000);
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is read before Qt starts, so that --help, --version and a
  // wrong option answer without a display.
  const app::CommandLine line = app::ReadCommandLine(argc, argv);
  switch (line.action) {
    case app::CommandLine::Action::Help:
      std::fputs(app::UsageText().c_str(), stdout);
      return 0;
    case app::CommandLine::Action::Version:
      std::fputs(app::VersionText().c_str(), stdout);
      return 0;
    case app::CommandLine::Action::Error:
      std::fprintf(stderr, "kirvo: %s\n%s", line.error.c_str(), app::UsageText().c_str());
      return 2;
    case app::CommandLine::Action::Subcommand:
      return line.subcommand->run(line.files, stdout, stderr);
    case app::CommandLine::Action::Run:
      break;
  }
  // The playback engine draws into the video window by its X11 id, which a Wayland
  // window has not: in a Wayland desktop's session the editor's windows go to its
  // X server (XWayland), unless QT_QPA_PLATFORM names a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  // Qt sees the program name only: our arguments are not its options.
  int qtArgc = 1;
  QApplication qapp(qtArgc, argv);
  // QApplication takes the locale's number format; libmpv refuses to start
  // unless numbers are read the C way.
  std::setlocale(LC_NUMERIC, "C");
  qtfront::QtHost host;
  plat::SetHost(&host);
  qtfront::VideoWindow video;
  plat::SetVideoSurface(&video);
  playback::UseMpvDevice();
  // Unsaved rows are kept on the side while the editor runs, and on SIGTERM or SIGHUP.
  subfiles::UseRecoveryFolder(subfiles::DefaultRecoveryFolder(), AutosavePeriodMs());
  plat::WatchTerminationSignals(app::OnTerminationSignal);
  if (plat::TerminationDescriptor() >= 0) host.WatchTermination(plat::TerminationDescriptor());
  int status = app::KirvoMain(ui::ProgramInstance(), line.files);
  // The engine goes before the window it draws into and before the connection to
  // the window system, whichever way the dialog ended.
  playback::ShutDownMpvDevice();
  plat::SetVideoSurface(nullptr);
  return status;
}
