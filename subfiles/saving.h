// Saving the entry table: in place in its file's own format, or under a chosen name
// in the format of the output format setting.
#pragma once

#include <cstdint>
#include <string>

#include "winapi/window.h"
#include "formats/text_stream.h"

namespace subfiles {

enum OutputFormat : unsigned char { kMicroDvd = 0, kSubRip = 1 };
OutputFormat GetOutputFormat();
void SetOutputFormat(OutputFormat format);

bool ChooseFileToSave(plat::Window owner, std::string* path);
// Saves the table to path in the output format setting's format.
void SaveSubtitleFile(plat::Window dlg, const std::string& path);
// Saves the table to its file in the format that file was read or saved in,
// whatever the setting says; false, with nothing done, when the table has no file,
// its format is not known, or rows of another format were appended to it.
bool SaveToTableFile(plat::Window dlg);

// Row i of the entry table in each format, its cells written whole; the save calls
// one of them for every row.
void WriteMicroDvdRow(plat::Window dlg, int row, TextWriter* w, std::int32_t frameRate);
void WriteSubRipRow(plat::Window dlg, int row, TextWriter* w);

}  // namespace subfiles
