// The SubRip format: blocks of an index line, a timing line, the text lines and an
// empty line. The reader steps that the load loop calls and the writer of an entry.
#pragma once

#include <span>
#include <string_view>

#include "formats/reading.h"
#include "formats/text_stream.h"

namespace subfiles::subrip {

// The timing line (with its LF); on success the two colon time texts are written.
// With moreAllowed, a space and anything after the end time are allowed too.
bool ReadTimingLine(std::string_view timing, EntryTimes* times, bool moreAllowed);

// line holds the index line; the step reads the timing line from the stream into
// line. Fails on a malformed index or timing line or at the end of the data.
bool ReadEntryTimes(TextReader* r, char* line, std::string_view indexLine, EntryTimes* times);
// Reads the text lines and the empty line that ends the block, or up to the end of
// the data, into line and spare (both kLineBufferSize bytes). Never fails. A text of
// one line is handed back in line's own bytes; a longer one is joined in h.
std::string_view ReadEntryText(TextReader* r, char* line, char* spare, TextHolder* h);

// The index line, the timing line, the lines of the text as TextLines gives them
// (formats/text_lines.h), an empty line.
void WriteEntry(TextWriter* w, int index, std::string_view start, std::string_view end, std::string_view text);
// WriteEntry of a run of entries, numbered from firstIndex on: texts holds each
// one's start, end and text, side by side.
void WriteEntries(TextWriter* w, int firstIndex, std::span<const std::string_view> texts);

}  // namespace subfiles::subrip
