// The files named on the command line, opened once the main dialog shows.
#pragma once

#include <string>
#include <vector>

#include "winapi/window.h"

namespace app {

// The first subtitle file (.sub, .srt, .txt) is dropped on the dialog, as a drop
// of it would load it; the first other file opens in the player. Every file that
// is not opened gets a message naming it and why: not there, a folder, or one
// more subtitle file or video than the editor holds at once.
void OpenStartFiles(plat::Window dlg, const std::vector<std::string>& files);

}  // namespace app
