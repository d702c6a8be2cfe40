// The frame-rate list (control 117) and the frame rate value it gives.
#pragma once

#include <cstdint>
#include <string_view>

#include "winapi/window.h"

namespace subfiles {

void FillFrameRateList(plat::Window dlg);
// Frames per second in thousandths of the selected item; 0 (after the message
// "FPSを選択して下さい。") when no item is selected.
std::int32_t ReadFrameRateValue(plat::Window dlg);
// Selects the item whose rate the text states ("23.976", "25.000"); false, with
// the selection unchanged, when the text is no rate or the list has none equal.
bool SelectFrameRateOfText(plat::Window dlg, std::string_view text);

}  // namespace subfiles
