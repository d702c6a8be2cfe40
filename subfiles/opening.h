// Choosing, detecting and loading subtitle files, and files dropped on the dialog.
#pragma once

#include <string>

#include "platform/window.h"

namespace subfiles {

enum class FileKind { Unsupported = 0, MicroDvd = 1, SubRip = 2 };

// The open chooser ("All Files (*.*)"); true with the chosen path.
bool ChooseFileToOpen(plat::Window owner, std::string* path);
bool HasSubtitleExtension(const std::string& name);
FileKind DetectFileKind(const std::string& path);
void LoadSubtitleFile(plat::Window dlg, const std::string& path);
void AcceptDroppedFiles(plat::Window dlg, plat::Drop drop);

}  // namespace subfiles
