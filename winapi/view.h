// What a front end sees of the dialogs beyond window.h: a view told of every
// change to a dialog's models, the dialogs that exist, and timer ticks from the host.
#pragma once

#include <vector>

#include "winapi/window.h"

namespace plat {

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
  // A dialog moved, sized or shown, or one of its controls moved or sized by a resize.
  virtual void PlacementChanged(Window wnd) = 0;
  virtual void RedrawLockChanged(Window dlg, bool locked) = 0;
  virtual void Repaint(Window dlg) = 0;
  // The derived cells of a list (window.h) changed for every row.
  virtual void DerivedCellsChanged(Window list) { (void)list; }
  // A timeline control's model changed (timeline_control.h).
  virtual void TimelineChanged(Window ctl) { (void)ctl; }
  // The dialog's client area changed its size, or its least size, by the program's
  // doing (a control shown below it): GetClientSize and DialogMinimumClientSize.
  virtual void ClientSizeChanged(Window dlg) { (void)dlg; }
  virtual void EnsureVisible(Window list, int row) {
    (void)list;
    (void)row;
  }
};

void SetDialogView(Window dlg, DialogView* view);
DialogView* DialogViewOf(Window dlg);

// Every dialog that exists, oldest first (for hosts and tests).
std::vector<Window> AllDialogs();
// Called by the host for each timer tick: sends kMsgTimer to the dialog.
void FireTimer(Window dlg, unsigned id);

}  // namespace plat
