// Choosing and loading subtitle files, and files dropped on the dialog.
#pragma once

#include <string>

#include "winapi/window.h"

namespace subfiles {

// The open chooser ("All Files (*.*)"); true with the chosen path.
bool ChooseFileToOpen(plat::Window owner, std::string* path);
bool HasSubtitleExtension(const std::string& name);
void LoadSubtitleFile(plat::Window dlg, const std::string& path);
void AcceptDroppedFiles(plat::Window dlg, plat::Drop drop);

}  // namespace subfiles
