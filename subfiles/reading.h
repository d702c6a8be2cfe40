// The pieces of a load that need no dialog: format detection on raw bytes, the
// reader steps of both formats, and the load loop, which hands each entry it reads
// to a sink (the entry table in the program; a list in tests and fuzzers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "subfiles/opening.h"
#include "subfiles/text_stream.h"

namespace subfiles {

// The first bytes of a file that detection looks at.
constexpr std::size_t kDetectionSize = 4096;
// The kind of a file whose first bytes (at most kDetectionSize) are given.
FileKind DetectKindOfBytes(const char* data, std::size_t size);

// A subtitle text of at most 2047 bytes and its zero byte. A text that would grow
// longer is cut: a character of the code page or a CR LF that does not fit whole is
// left out, and so is everything after it, so the text never ends in a broken
// character or a lone CR.
constexpr int kTextHolderSize = 2048;
struct TextHolder {
  char text[kTextHolderSize];
  int length = 0;
  bool full = false;  // something was left out; nothing more is taken
};
void ClearText(TextHolder* h);
// Appends the bytes of one line (no LF); with pipeBreaks, each '|' that stands as a
// character of its own becomes CR LF (a '|' byte inside a double-byte character
// stays as it is).
void AppendLineText(TextHolder* h, std::string_view bytes, bool pipeBreaks);
void AppendLineBreak(TextHolder* h);

// The reader steps of each format, which the load loop calls for every entry.
namespace microdvd {
// The two frame groups at the start of the line; on success the two dot time texts
// are written and *textStart is the index of the byte after the second group. A
// group whose frame number or time does not fit is refused (see the .cpp).
bool ReadEntryTimes(std::string_view line, std::int32_t frameRate, char* start, char* end, std::size_t* textStart);
// The text from textStart up to the LF, each '|' a line break. Never fails.
void ReadEntryText(std::string_view line, std::size_t textStart, TextHolder* h);
}  // namespace microdvd

namespace subrip {
// line holds the index line; the step reads the timing line from the stream into
// line. Fails on a malformed index or timing line or at the end of the data.
bool ReadEntryTimes(TextReader* r, char* line, std::string_view indexLine, char* start, char* end);
// Reads the text lines and the empty line that ends the block, or up to the end of
// the data. Never fails.
void ReadEntryText(TextReader* r, char* line, TextHolder* h);
}  // namespace subrip

// Receives each entry that the load loop reads.
using EntrySink = void (*)(void* context, const char* start, const char* end, const char* text);

struct ReadOutcome {
  bool complete = false;         // true: the data ran out; false: an entry failed
  std::int64_t stoppedLine = 0;  // when not complete: the line where that entry begins
  std::int64_t entries = 0;      // entries handed to the sink
};
// Reads entries of the given kind from the stream until the data runs out or an
// entry fails to read. Blank lines before an entry are skipped.
ReadOutcome ReadEntries(TextReader* r, FileKind kind, std::int32_t frameRate, EntrySink sink, void* context);

}  // namespace subfiles
