// The SubRip format: blocks of an index line, a timing line, the text lines and an
// empty line. Its descriptor, the reader steps its load loop calls and the writer of
// an entry.
#pragma once

#include <span>
#include <string_view>

#include "formats/reading.h"
#include "formats/text_stream.h"

namespace subfiles {
struct SubtitleFormat;
}

namespace subfiles::subrip {

// SubRip in the formats' table (formats/subtitle_format.h).
extern const SubtitleFormat kFormat;

// The timing line (its LF optional): two times, hours ':' minutes ':' seconds and
// milliseconds after ',', '.' or ':' or none, with a separator of bytes that are
// neither spaces nor digits between them ("-->"), spaces around it or not. After
// the end time, spaces and anything more (coordinates, a note): that is the tail,
// its spaces around left out. On success the two colon time texts are written.
bool ReadTimingLine(std::string_view timing, EntryTimes* times, std::string_view* tail);
// One or more digits, spaces around them or not, then the LF or the end.
bool IsIndexLine(std::string_view line);

// Reads the blocks of the stream as the files in use write them: an index line (or
// any line that is not blank) and a timing line, or a timing line alone, then the
// text lines, which end at an empty
// line followed by a blank line, the next block or the end of the data (an empty
// line followed by a text line is in the text). Blank lines before a block are
// skipped; lines that begin no block are passed over up to a blank line or the
// next block, and counted. A text of one line is handed on in its line's bytes.
ReadOutcome ReadBlocks(TextReader* r, CharRules rules, EntrySink sink, void* context);

// The index line, the timing line, the lines of the text as TextLines gives them
// (formats/text_lines.h), an empty line.
void WriteEntry(TextWriter* w, int index, std::string_view start, std::string_view end, std::string_view text);
// WriteEntry of a run of entries, numbered from firstIndex on: texts holds each
// one's start, end and text, side by side.
void WriteEntries(TextWriter* w, int firstIndex, std::span<const std::string_view> texts);

}  // namespace subfiles::subrip
