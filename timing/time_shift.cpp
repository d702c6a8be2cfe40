// Placeholder: replaced by the real implementation.
#include "timing/time_shift.h"
namespace timing {
void ShiftTimes(plat::Window) {}
plat::Result TimeMoveDlgProc(plat::Window, unsigned, plat::WParam, plat::LParam) { return plat::kFalse; }
}  // namespace timing
