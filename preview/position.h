// The position display (label 131, trackbar 132), capture into the editor's time
// fields, and ten-second steps.
#pragma once

#include <cstdint>

#include "winapi/window.h"

namespace preview {

// A number the playback device reports ("status kirvo position", "... width"); false
// when it has none.
bool QueryPlaybackNumber(const char* command, std::int32_t* value);
void UpdatePositionDisplay(plat::Window dlg);
void CaptureStartTime(plat::Window dlg);
void CaptureEndTime(plat::Window dlg);
void StepBack(plat::Window dlg);
void StepForward(plat::Window dlg);

}  // namespace preview
