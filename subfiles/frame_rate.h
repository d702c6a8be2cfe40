// The frame-rate list (control 117) and the frame rate value it gives.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace subfiles {

void FillFrameRateList(plat::Window dlg);
// Frames per second in thousandths of the selected item; 0 (after the message
// "FPSを選択して下さい。") when no item is selected.
std::int32_t ReadFrameRateValue(plat::Window dlg);

}  // namespace subfiles
