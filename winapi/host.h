// The host runs what needs a user or a screen: modal loops, message boxes, file
// choosers, timers, child processes. The Qt host shows real ones; the headless host
// (headless/) follows a test's script.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "system/process.h"
#include "winapi/window.h"

namespace plat {

class Host {
 public:
  virtual ~Host() = default;

  // Shows a modeless dialog that has just been initialised (CreateModelessDialog),
  // or again at the front; it takes input beside its owner.
  virtual void ShowModeless(Window dlg) { (void)dlg; }
  // A dialog is about to be destroyed: what the host keeps of it goes.
  virtual void DialogDestroyed(Window dlg) { (void)dlg; }
  // Runs a modal loop for a dialog that has just been initialised, until EndDialog.
  // The owner is disabled meanwhile; timers keep ticking.
  virtual void RunModal(Window dlg) = 0;
  // EndDialog was called for a dialog in RunModal.
  virtual void DialogEnded(Window dlg) = 0;
  virtual int MessageBox(Window owner, std::string_view text, std::string_view caption, unsigned flags) = 0;
  virtual bool ChooseFile(const FileChooserRequest& request, std::string* path) = 0;
  virtual void TimerChanged(Window dlg, unsigned id, unsigned periodMs) = 0;  // periodMs 0: killed
  virtual Rect DesktopRect() = 0;
  // Starts argv[0] with argv (no shell) and waits for its end. Lines "progress N"
  // on its standard error give the percentage; a host with a screen shows it in a
  // modal progress window owned by owner, keeping the owner painted, where the user
  // can stop the child (the outcome then says cancelled).
  virtual ProcessOutcome RunProcess(Window owner, const std::vector<std::string>& argv) = 0;
  // Runs call once, from the modal loop that runs next or now, after the message
  // being handled: for work that belongs after a dialog has shown.
  virtual void Post(std::function<void()> call) = 0;

  // Dialog units to pixels: x * baseX / 4, y * baseY / 8 for the template's font.
  virtual void BaseUnits(const DialogTemplate& t, int* baseX, int* baseY) {
    (void)t;
    *baseX = 6;
    *baseY = 12;
  }
  // The read end of the termination pipe: when it is readable, the host calls
  // DeliverTerminationRequest (system/termination.h) from its event loop.
  virtual void WatchTermination(int fd) { (void)fd; }
  // What the window adds around its client area (caption, menu bar, borders).
  virtual Rect FrameMargins(Window dlg) {
    (void)dlg;
    return Rect{0, 0, 0, 0};
  }
};

// The current host. Tests install a headless one; the program the Qt host.
Host& CurrentHost();
void SetHost(Host* host);
// The current host, or null when none is installed.
Host* InstalledHost();

// Starts argv[0] and waits through the current host, which shows the progress in
// a window owned by owner when it has a screen: what the program calls.
ProcessOutcome RunProcess(Window owner, const std::vector<std::string>& argv);

}  // namespace plat
