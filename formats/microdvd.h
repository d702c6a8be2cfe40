// The MicroDVD format: "{start frame}{end frame}text" lines, each '|' of the text a
// line break. Its descriptor, the reader steps its load loop calls and the writer of
// an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/reading.h"
#include "formats/text_stream.h"
#include "timetext/time_text.h"

namespace subfiles {
struct SubtitleFormat;
}

namespace subfiles::microdvd {

// MicroDVD in the formats' table (formats/subtitle_format.h).
extern const SubtitleFormat kFormat;

// Whether a first line starts with two brace groups of digits ("{10}{20}").
bool IsFirstLine(std::string_view firstLine);

// The two frame groups at the start of the line; on success the two dot time texts
// are written and *textStart is the index of the byte after the second group. A
// group whose frame number or time does not fit is refused (see line_scan.h), and so
// is every line when the rate is not above 0.
bool ReadEntryTimes(std::string_view line, const entries::FrameDivider& rate, EntryTimes* times,
                    std::size_t* textStart);
// The text from textStart up to the LF, each '|' a line break. Never fails. The
// text is the line's own bytes when they need no change, else h's.
std::string_view ReadEntryText(std::string_view line, std::size_t textStart, TextHolder* h);

// Reads the entries of the stream, a line each (blank lines skipped), until the
// data runs out or a line fails to read as an entry; ReadEntries of a MicroDVD file.
ReadOutcome ReadLines(TextReader* r, std::int32_t frameRate, CharRules rules, EntrySink sink, void* context);

// "{start}{end}text" and a line end; the frames rounded to the nearest frame, each
// line break of the text written as '|'.
void WriteEntry(TextWriter* w, std::string_view start, std::string_view end, std::string_view text,
                std::int32_t frameRate);
// WriteEntry of a run of entries: texts holds each one's start, end and text, side
// by side.
void WriteEntries(TextWriter* w, std::span<const std::string_view> texts, std::int32_t frameRate);

}  // namespace subfiles::microdvd
