// The host of the real program: Qt modal loops, message boxes, file dialogs,
// timers and the progress window of a child process.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "winapi/host.h"

class QEventLoop;
class QSocketNotifier;
class QTimer;
class QTranslator;
class QWidget;

namespace qtfront {

class QtHost : public plat::Host {
 public:
  // Needs a QApplication. Installs Qt's own Japanese texts (qtbase_ja), so that the
  // file choosers and the message boxes' buttons speak the window's language.
  QtHost();
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  void ShowModeless(plat::Window dlg) override;
  void DialogDestroyed(plat::Window dlg) override;
  void RunModal(plat::Window dlg) override;
  void DialogEnded(plat::Window dlg) override;
  int MessageBox(plat::Window owner, std::string_view text, std::string_view caption, unsigned flags) override;
  bool ChooseFile(const plat::FileChooserRequest& request, std::string* path) override;
  void TimerChanged(plat::Window dlg, unsigned id, unsigned periodMs) override;
  plat::Rect DesktopRect() override;
  plat::ProcessOutcome RunProcess(plat::Window owner, const std::vector<std::string>& argv) override;
  void Post(std::function<void()> call) override;
  void BaseUnits(const plat::DialogTemplate& t, int* baseX, int* baseY) override;
  plat::Rect FrameMargins(plat::Window dlg) override;
  void WatchTermination(int fd) override;

 private:
  QSocketNotifier* termination_ = nullptr;
  std::map<plat::Window, QEventLoop*> loops_;
  std::map<std::pair<plat::Window, unsigned>, QTimer*> timers_;
  std::unique_ptr<QTranslator> translator_;
};

}  // namespace qtfront
