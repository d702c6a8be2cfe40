// Advanced SubStation Alpha (.ass) and SubStation Alpha (.ssa): sections of lines,
// "[Script Info]", the styles ("[V4+ Styles]", "[V4 Styles]"), "[Events]" with its
// Format line and the Dialogue lines, fonts and graphics, comments.
//
// A script is read into a document of its lines, each with its own line end; every
// Dialogue line of the events is also taken apart by the events' Format line.
// Written back untouched it is the same bytes; a Dialogue line whose fields were
// changed (its raw bytes cleared) is written from its fields, and no other line
// changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/reading.h"

namespace subfiles::ass {

struct Dialogue {
  std::string prefix;  // "Dialogue: " as the line has it, up to the first field
  // The fields in the order of the events' Format line, Text last and whole (it may
  // hold commas); Start and End are among them as written.
  std::vector<std::string> fields;
  std::size_t start = 0, end = 0, text = 0;  // which fields they are
  std::int32_t startMs = 0;
  std::int32_t endMs = 0;
};

struct ScriptLine {
  std::string raw;      // the line's bytes and its line end; empty: written from dialogue
  std::string lineEnd;  // the line's own line end (kept when it is written anew)
  bool isDialogue = false;
  Dialogue dialogue;
  std::int64_t number = 0;  // in the file, from 1
};

struct Document {
  std::vector<ScriptLine> lines;
};

// Whether the text (no byte order mark) begins as a script: "[Script Info]" on its
// first line that is not blank, with a line end.
bool IsScriptStart(std::string_view text);

struct ReadReport {
  std::int64_t dialogues = 0;
  std::int64_t unreadable = 0;  // Dialogue lines of the events that could not be read
  std::int64_t firstUnreadableLine = 0;
};
bool ReadDocument(std::string_view text, Document* doc, ReadReport* report);
std::string WriteDocument(const Document& doc);

// "H:MM:SS.cc" (hours of one digit or more), the time's hundredths rounded down as
// the format keeps them; the reading takes any count of digits in each field.
std::string FormatTime(std::int32_t ms);
bool ReadTime(std::string_view text, std::int32_t* ms);

// A Dialogue text as the table holds it: each "\N" a line break (CR LF); and back.
std::string TableText(std::string_view assText);
std::string AssText(std::string_view tableText);

// The load loop's reading: each Dialogue line handed to the sink as an entry.
ReadOutcome ReadEntries(std::string_view text, CharRules rules, EntrySink sink, void* context);

// A script made from rows: a header with one style, "Default", the look of the
// editor's subtitles, then one Dialogue line a row.
void WriteHeader(TextWriter* w);
void WriteEntry(TextWriter* w, std::string_view start, std::string_view end, std::string_view text);

}  // namespace subfiles::ass
