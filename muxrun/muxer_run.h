// The muxer run: DivXMux.exe on a chosen video and SubRip file.
#pragma once

#include <string>
#include <vector>

#include "winapi/window.h"

namespace mux {

// Runs DivXMux.exe on a chosen video and SubRip file, writing out.avi in the
// current directory; an existing out.avi is replaced only when the user agrees.
void RunMuxer(plat::Window dlg);
// The DivXMux.exe to run: the current directory's (a user's own muxer there wins),
// else the one beside the editor, else the installed one in libexec/kirvo-ridaziz
// beside the editor's bin folder. Empty when none of them has one.
std::string FindMuxer(const std::string& currentDir, const std::string& programDir);
// The video chooser's filters: every video the muxer reads first, then AVI, DivX
// and every file.
std::vector<plat::FileFilter> VideoFilters();

}  // namespace mux
