// What a format's reader hands over (entries, to a sink: the entry table in the
// program, a list in tests and fuzzers) and how its load ends, and the text holder
// that the reader steps fill. ReadEntries (subtitle_format.h) reads a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encoding/encoding.h"
#include "formats/text_stream.h"

namespace subfiles {

// A subtitle text of at most 2047 bytes and its zero byte. A text that would grow
// longer is cut: a character of its encoding or a CR LF that does not fit whole is
// left out, and so is everything after it, so the text never ends in a broken
// character or a lone CR. The writers cut a text at the same size, the capacity of
// a text cell of the entry table.
constexpr int kTextHolderSize = 2048;
struct TextHolder {
  char text[kTextHolderSize];
  int length = 0;
  bool full = false;                  // something was left out; nothing more is taken
  CharRules rules = CharRules::Utf8;  // how the text's bytes make characters
};
void ClearText(TextHolder* h);
// Appends the bytes of one line (no LF); with pipeBreaks, each '|' that stands as a
// character of its own becomes CR LF (a '|' byte inside a double-byte character
// stays as it is).
void AppendLineText(TextHolder* h, std::string_view bytes, bool pipeBreaks);
void AppendLineBreak(TextHolder* h);

// The two time texts that a reader step writes, each into kTimeTextSize bytes, and
// their lengths.
struct EntryTimes {
  char* start;
  char* end;
  std::size_t startLength;
  std::size_t endLength;
};

// An entry as the load loop hands it over: its two time texts and its subtitle text,
// side by side in the order of the entry table's columns, so that they reach the
// table's storage as they stand.
struct EntryTexts {
  std::array<std::string_view, 3> views;
  std::string_view start() const { return views[0]; }
  std::string_view end() const { return views[1]; }
  std::string_view text() const { return views[2]; }
  // SubRip: what the timing line holds after the end time (coordinates such as
  // "X1:40 X2:600 Y1:20 Y2:50"), empty when nothing.
  std::string_view timingTail;
};
// Receives each entry that the load loop reads, as bytes that stay valid only during
// the call.
using EntrySink = void (*)(void* context, const EntryTexts& entry);

struct ReadOutcome {
  bool complete = false;              // true: the data ran out; false: an entry failed
  std::int64_t stoppedLine = 0;       // when not complete: the line where that entry begins
  std::int64_t entries = 0;           // entries handed to the sink
  std::int64_t cut = 0;               // texts cut at 2047 bytes
  std::int64_t skipped = 0;           // SubRip: runs of lines passed over, that began no block
  std::int64_t firstSkippedLine = 0;  // the line where the first of them begins
  std::int64_t withTail = 0;          // SubRip: entries whose timing line went on after the end time
};

}  // namespace subfiles
