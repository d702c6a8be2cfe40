// Saving the entry table, and the output format setting that decides its format.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"
#include "subfiles/text_stream.h"

namespace subfiles {

enum OutputFormat : unsigned char { kMicroDvd = 0, kSubRip = 1 };
OutputFormat GetOutputFormat();
void SetOutputFormat(OutputFormat format);

bool ChooseFileToSave(plat::Window owner, std::string* path);
void SaveSubtitleFile(plat::Window dlg, const std::string& path);

// Row i of the entry table in each format (each cell cut at 2047 bytes, as a read
// with a capacity of 2048 bytes cuts it); the save calls one of them for every row.
void WriteMicroDvdRow(plat::Window dlg, int row, TextWriter* w, std::int32_t frameRate);
void WriteSubRipRow(plat::Window dlg, int row, TextWriter* w);

}  // namespace subfiles
