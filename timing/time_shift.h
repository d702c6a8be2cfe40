// The time shift: its dialog, and moving a range of rows earlier or later.
#pragma once

#include <cstdint>

#include "winapi/window.h"

namespace timing {

// What IDD_TIMEMOVE shows and hands back: the range of rows (1-based positions; the
// dialog shows the whole table's and gives the one confirmed), the amount as typed
// (empty: do not shift) and the direction.
struct ShiftRequest {
  std::int32_t first = 1;
  std::int32_t last = 0;
  char amountText[32] = "";
  signed char sign = 1;
};

// Asks for a range and an amount in IDD_TIMEMOVE, then shifts those rows' times.
void ShiftTimes(plat::Window dlg);
// The dialog's procedure; the initialisation's parameter is the ShiftRequest it
// fills (a dialog made without one keeps one of its own).
plat::Result TimeMoveDlgProc(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam l);

}  // namespace timing
