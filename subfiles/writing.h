// The MicroDVD and SubRip writers: one row of the entry table, or one entry given
// by its texts, onto a text stream.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "subfiles/text_stream.h"

namespace subfiles {

// "{start}{end}text" and a line end; the frames rounded to the nearest frame, each
// line break of the text written as '|'.
void WriteMicroDvdEntry(TextWriter* w, const char* start, const char* end, const char* text,
                        std::int32_t frameRate);
// The index line, the timing line, the non-empty lines of the text, an empty line.
void WriteSubRipEntry(TextWriter* w, int index, const char* start, const char* end, const char* text);

// Row i of the entry table (cells read with a capacity of 2048 bytes).
void WriteMicroDvdRow(plat::Window dlg, int row, TextWriter* w, std::int32_t frameRate);
void WriteSubRipRow(plat::Window dlg, int row, TextWriter* w);

}  // namespace subfiles
