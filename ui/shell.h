// What every dialog of the program shares: the instance handle through which its
// resources load, and CenterDialog.
#pragma once

#include "winapi/window.h"

namespace ui {

plat::Instance InstanceHandle();
void SetInstanceHandle(plat::Instance inst);
// Centres the dialog on the desktop (keeping its size) and shows it; returns 0.
int CenterDialog(plat::Window dlg);

}  // namespace ui
