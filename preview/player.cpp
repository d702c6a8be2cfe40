// Placeholder: replaced by the real implementation.
#include "preview/player.h"
namespace preview {
void OpenVideo(plat::Window) {}
void SendTransportCommand(plat::Window, int) {}
void CloseVideo(plat::Window dlg) { plat::KillTimer(dlg, 32767); }
void ShutDownPlayer(plat::Window dlg) { plat::KillTimer(dlg, 32767); }
void SeekFromTrackbar(plat::Window, plat::Window) {}
}  // namespace preview
