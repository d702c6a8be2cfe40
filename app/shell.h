// Program-wide values of the shell that other parts use: the instance handle and
// CenterDialog.
#pragma once

#include "platform/window.h"

namespace app {

plat::Instance InstanceHandle();
void SetInstanceHandle(plat::Instance inst);
// Centres the dialog on the desktop (keeping its size) and shows it; returns 0.
int CenterDialog(plat::Window dlg);

}  // namespace app
