// Placeholder: replaced by the real implementation.
#include "preview/position.h"
namespace preview {
void UpdatePositionDisplay(plat::Window) {}
void CaptureStartTime(plat::Window) {}
void CaptureEndTime(plat::Window) {}
void StepBack(plat::Window) {}
void StepForward(plat::Window) {}
}  // namespace preview
