// Painting: invalidated dialogs painted on request, and the one redraw lock.
#include "winapi/window_object.h"

namespace plat {

// Marks dialogs invalid and paints them only when UpdateWindow is called, so several invalidations
// before a call cost one paint, and keeps the single redraw lock, which passes from one window to
// the next.
void InvalidateRect(Window wnd) {
  if (wnd && wnd->dialog) wnd->dialog->invalid = true;
}

void UpdateWindow(Window wnd) {
  if (!wnd || !wnd->dialog || !wnd->dialog->invalid) return;
  // Cleared before painting, so an invalidation made by a handler meanwhile lasts until the next
  // call.
  wnd->dialog->invalid = false;
  SendMessage(wnd, kMsgPaint, 0, 0);
  // Loops over a copy, so a handler that adds controls does not upset the iteration.
  for (Window ctl : std::vector<Window>(wnd->dialog->controls))
    if (ctl->kind == ControlKind::ListView) Notify(ctl, kNmCustomDraw, -1);
  if (DialogView* v = wnd->dialog->view) v->Repaint(wnd);
}

namespace {
Window g_locked = nullptr;
}

void LockWindowUpdate(Window wnd) {
  if (g_locked == wnd) return;
  Window old = g_locked;
  g_locked = wnd;
  // The previous holder may be gone by now, so it is checked before its view is told.
  if (IsLiveDialog(old) && old->dialog->view) old->dialog->view->RedrawLockChanged(old, false);
  if (wnd && wnd->dialog && wnd->dialog->view) wnd->dialog->view->RedrawLockChanged(wnd, true);
}

Window LockedWindow() { return g_locked; }

}  // namespace plat
