// The time-order check: the first row whose times run backwards, named in a message.
#pragma once

#include "winapi/window.h"

namespace timing {

// Reports the first row whose times run backwards, or that all rows are in order.
void CheckTimeOrder(plat::Window dlg);

}  // namespace timing
