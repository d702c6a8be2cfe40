// The instance handle and CenterDialog.
#include "ui/shell.h"

namespace ui {

namespace {
plat::Instance g_instance = nullptr;
}

plat::Instance InstanceHandle() { return g_instance; }
void SetInstanceHandle(plat::Instance inst) { g_instance = inst; }

int CenterDialog(plat::Window dlg) {
  const plat::Rect desktop = plat::GetDesktopRect();
  const plat::Rect r = plat::GetWindowRect(dlg);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  // The desktop's right and bottom edges, as signed integers truncating toward 0.
  const int x = (desktop.right - width) / 2;
  const int y = (desktop.bottom - height) / 2;
  plat::SetWindowPosAndShow(dlg, x, y, width, height);
  return 0;
}

}  // namespace ui
