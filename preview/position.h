// The position display (label 131, trackbar 132), capture into the editor's time
// fields, and ten-second steps.
#pragma once

#include "platform/window.h"

namespace preview {

void UpdatePositionDisplay(plat::Window dlg);
void CaptureStartTime(plat::Window dlg);
void CaptureEndTime(plat::Window dlg);
void StepBack(plat::Window dlg);
void StepForward(plat::Window dlg);

}  // namespace preview
