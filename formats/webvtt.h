// The WebVTT format (.vtt): a "WEBVTT" line and its header, then blocks apart by
// blank lines: cues (an optional identifier line, a timing line with the cue's
// settings after the end time, the text lines), NOTE, STYLE and REGION blocks.
//
// A file is read into a document that keeps every byte it does not take apart:
// the header, each block's own bytes and the blank lines before it, the file's end.
// Written back untouched it is the same bytes; a cue whose fields were changed
// (its raw bytes cleared) is written from them with the file's line ends, and
// nothing else changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/reading.h"

namespace subfiles::webvtt {

struct Cue {
  std::string identifier;  // empty when the cue has none
  std::int32_t startMs = 0;
  std::int32_t endMs = 0;
  std::string settings;  // after the end time ("line:0 align:start"), its spaces around left out
  std::string text;      // the text lines joined with CR LF; tags (<i>, <c.x>, <v Name>) as they stand
};

enum class BlockKind : unsigned char { Cue, Note, Style, Region, Unreadable };

struct Block {
  BlockKind kind = BlockKind::Cue;
  std::string gap;        // the blank lines before the block, as they stand
  std::string raw;        // the block's bytes with the line end of its last line; empty: written from cue
  Cue cue;                // the cue's fields (kind Cue)
  std::int64_t line = 0;  // where the block begins in the file, from 1 (0 for a block made anew)
};

struct Document {
  std::string header;  // the "WEBVTT" line and the header lines after it, with their line ends
  std::vector<Block> blocks;
  std::string end;               // what follows the last block: blank lines, as they stand
  std::string lineEnd = "\r\n";  // written after each line of a cue made anew: the file's first line end
};

// Whether the text (no byte order mark, as the readers see it) begins as a WebVTT
// file: "WEBVTT" alone or followed by a space or a tab, then a line end.
bool IsWebVttStart(std::string_view text);

struct ReadReport {
  std::int64_t cues = 0;
  std::int64_t unreadable = 0;  // blocks that are neither cues nor NOTE, STYLE or REGION
  std::int64_t firstUnreadableLine = 0;
};
// Reads a whole text; false when it does not begin as a WebVTT file. Line ends
// may be CR LF, LF or CR alone, as the format allows.
bool ReadDocument(std::string_view text, Document* doc, ReadReport* report);
// The document's bytes.
std::string WriteDocument(const Document& doc);

// A timing line's times "[hh:]mm:ss.ttt", a ',' also taken for the '.', and the
// settings after the end time; false for any other line.
bool ReadTimingLine(std::string_view line, std::int32_t* startMs, std::int32_t* endMs, std::string_view* settings);
// "hh:mm:ss.ttt" (hours of two digits or more).
std::string FormatTime(std::int32_t ms);

// The load loop's reading of a WebVTT file: each cue handed to the sink as an entry
// (colon time texts, the text cut at 2047 bytes by the character rules).
ReadOutcome ReadEntries(std::string_view text, CharRules rules, EntrySink sink, void* context);

// A file made from rows: the "WEBVTT" line, then one cue a row, each line of its
// text as TextLines gives it (subfiles/text_lines.h), LF after each line (the
// stream writes the file's line ends).
void WriteHeader(TextWriter* w);
void WriteEntry(TextWriter* w, std::string_view start, std::string_view end, std::string_view text);

}  // namespace subfiles::webvtt
