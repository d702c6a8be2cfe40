// Saving the entry table: in place in its file's own format, or under a chosen name
// in the format of the output format setting (entries::Settings::outputFormat).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "winapi/window.h"
#include "formats/text_stream.h"

namespace subfiles {

bool ChooseFileToSave(plat::Window owner, std::string* path);
// Saves the table to path in the output format setting's format.
void SaveSubtitleFile(plat::Window dlg, const std::string& path);
// Saves the table to its file in the format that file was read or saved in,
// whatever the setting says; false, with nothing done, when the table has no file,
// its format is not known, or rows of another format were appended to it.
bool SaveToTableFile(plat::Window dlg);

// The rows from row on of the entry table in each format, as many as texts has room
// for (three views a row), their cells written whole; the save calls one of them for
// every run of rows.
void WriteMicroDvdRows(plat::Window dlg, int row, std::span<std::string_view> texts, TextWriter* w,
                       std::int32_t frameRate);
void WriteSubRipRows(plat::Window dlg, int row, std::span<std::string_view> texts, TextWriter* w);

}  // namespace subfiles
