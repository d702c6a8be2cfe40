// The time shift: its dialog, and moving a range of rows earlier or later.
#pragma once

#include "winapi/window.h"

namespace timing {

// Asks for a range and an amount in IDD_TIMEMOVE, then shifts those rows' times.
void ShiftTimes(plat::Window dlg);
plat::Result TimeMoveDlgProc(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam l);

}  // namespace timing
