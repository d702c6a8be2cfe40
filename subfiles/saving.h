// Saving the entry table: in place in its file's own format, or under a chosen name
// in the format of the output format setting (entries::Settings::outputFormat).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/subtitle_format.h"
#include "formats/text_stream.h"
#include "winapi/window.h"

namespace subfiles {

// The 設定 menu's format items, named from the formats' table: slot i of
// ids::MenuFormatItem is format i.
void NameFormatItems(plat::Window dlg);
// The output format setting, with the check mark of its item alone.
void SetOutputFormat(plat::Window dlg, const SubtitleFormat& format);

// The save chooser: the output format's filter first (its extension given to a
// name typed without one), then the other formats', then "All Files(*.*)".
bool ChooseFileToSave(plat::Window owner, std::string* path);
// Saves the table to path in the output format setting's format.
void SaveSubtitleFile(plat::Window dlg, const std::string& path);
// Saves the table to its file in the format that file was read or saved in,
// whatever the setting says; false, with nothing done, when the table has no file,
// its format is not known, or rows of another format were appended to it.
bool SaveToTableFile(plat::Window dlg);

// The rows from row on of the entry table in the format, as many as texts has room
// for (three views a row), their cells written whole; the save calls it for every
// run of rows.
void WriteFormatRows(plat::Window dlg, const SubtitleFormat& format, const WriteSetup& setup, int row,
                     std::span<std::string_view> texts, TextWriter* w);

}  // namespace subfiles
