// The muxer run: DivXMux.exe on a chosen video and SubRip file.
#pragma once

#include "platform/window.h"

namespace mux {

// Runs DivXMux.exe of the current directory on a chosen video and SubRip file.
void RunMuxer(plat::Window dlg);

}  // namespace mux
