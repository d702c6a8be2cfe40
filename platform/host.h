// The host runs what needs a user or a screen: modal loops, message boxes, file
// choosers, timers, child processes. The Qt host shows real ones; the headless host
// (platform/headless) follows a test's script. Views observe the control models.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace plat {

// What a child process did, as RunProcess reports it.
struct ProcessOutcome {
  bool started = false;       // false: the program could not be started
  int exitStatus = -1;        // the exit status when it exited normally, else -1
  std::string lastErrorLine;  // the last non-empty line it wrote to standard error
};

class Host {
 public:
  virtual ~Host() = default;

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
  // modal progress window owned by owner, keeping the owner painted.
  virtual ProcessOutcome RunProcess(Window owner, const std::vector<std::string>& argv) = 0;

  // Dialog units to pixels: x * baseX / 4, y * baseY / 8 for the template's font.
  virtual void BaseUnits(const DialogTemplate& t, int* baseX, int* baseY) {
    (void)t;
    *baseX = 6;
    *baseY = 12;
  }
  // What the window adds around its client area (caption, menu bar, borders).
  virtual Rect FrameMargins(Window dlg) {
    (void)dlg;
    return Rect{0, 0, 0, 0};
  }
};

// The current host. Tests install a headless one; the program the Qt host.
Host& CurrentHost();
void SetHost(Host* host);

// A view of one dialog: told of every change to its models.
class DialogView {
 public:
  virtual ~DialogView() = default;
  virtual void TextChanged(Window ctl) = 0;
  virtual void CheckChanged(Window ctl) = 0;
  virtual void ComboChanged(Window ctl) = 0;  // items or selection
  virtual void RowsInserted(Window list, int first, int count) = 0;
  virtual void RowsRemoved(Window list, int first, int count) = 0;
  virtual void RowsReset(Window list) = 0;  // all rows at once (deleted, or a batch)
  virtual void CellChanged(Window list, int row, int col) = 0;
  virtual void SelectionChanged(Window list) = 0;
  virtual void ColumnsChanged(Window list) = 0;
  virtual void TrackbarChanged(Window bar) = 0;
  virtual void MenuChanged(Window dlg) = 0;
  virtual void IconChanged(Window dlg) = 0;
  virtual void PlacementChanged(Window dlg) = 0;  // moved, sized or shown
  virtual void RedrawLockChanged(Window dlg, bool locked) = 0;
  virtual void Repaint(Window dlg) = 0;
};

void SetDialogView(Window dlg, DialogView* view);
DialogView* DialogViewOf(Window dlg);

// Called by the host for each timer tick: sends kMsgTimer to the dialog.
void FireTimer(Window dlg, unsigned id);
// Every dialog that exists, oldest first (for hosts and tests).
std::vector<Window> AllDialogs();

}  // namespace plat
