// The SubRip file as the muxer reads it: through the editor's own readers, so that
// both read a file alike (its encoding found the same way, a byte order mark left
// out, UTF-16 decoded, the same load loop and line rules), each entry's times in
// milliseconds and its text as UTF-8 with '\n' between its lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace muxer {

struct SubEntry {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::string text;  // UTF-8, its lines (as subfiles::TextLines gives them) joined with '\n'
};

struct SubRipResult {
  bool ok = false;
  std::vector<SubEntry> entries;
  std::string encoding;               // the name of the encoding found ("UTF-8", "Shift_JIS (CP932)" ...)
  std::int64_t failedLine = 0;        // when !ok: the line (from 1) where the failing block begins
  std::int64_t skipped = 0;           // blocks the reader could not read and passed over
  std::int64_t firstSkippedLine = 0;  // the line where the first of them begins
  std::int64_t cut = 0;               // texts cut at 2047 bytes
};

// Reads the bytes of a SubRip file. A file whose encoding does not show is read in
// the system code page, as the editor reads it into a new table. Blocks that the
// editor's reader passes over are passed over and counted; a file without any
// block that reads fails (failedLine: the first block passed over, or 0).
SubRipResult ParseSubRip(std::string_view bytes);

}  // namespace muxer
