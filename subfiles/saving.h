// Saving the entry table, and the output format setting that decides its format.
#pragma once

#include <string>

#include "platform/window.h"

namespace subfiles {

enum OutputFormat : unsigned char { kMicroDvd = 0, kSubRip = 1 };
OutputFormat GetOutputFormat();
void SetOutputFormat(OutputFormat format);

bool ChooseFileToSave(plat::Window owner, std::string* path);
void SaveSubtitleFile(plat::Window dlg, const std::string& path);

}  // namespace subfiles
