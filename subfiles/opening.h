// Choosing and loading subtitle files, and files dropped on the dialog.
#pragma once

#include <string>

#include "winapi/window.h"

namespace subfiles {

// The open chooser ("All Files (*.*)"); true with the chosen path.
// place: the chooser's place, whose last folder it starts in ("open"; the player's
// is "video").
bool ChooseFileToOpen(plat::Window owner, std::string* path, const char* place = "open");
// Whether a dropped file's name ends in an extension of a format (formats/
// subtitle_format.h): as the format writes it, or in capitals.
bool HasSubtitleExtension(const std::string& name);
void LoadSubtitleFile(plat::Window dlg, const std::string& path);
void AcceptDroppedFiles(plat::Window dlg, plat::Drop drop);

}  // namespace subfiles
