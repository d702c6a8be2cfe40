// The SubRip file as the muxer reads it: the same line rules as the editor's reader
// (text-stream reading, index line, timing line, text lines up to an empty line),
// blank lines between blocks skipped and a last block without its empty line kept.
// The text encoding is found (UTF-8 with or without a byte order mark, else CP932)
// and every text is handed on as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace muxer {

struct SubEntry {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::string text;  // UTF-8, lines joined with '\n'
};

struct SubRipResult {
  bool ok = false;
  std::vector<SubEntry> entries;
  std::string encoding;  // "UTF-8" or "CP932"
  int failedLine = 0;    // when !ok: the line (from 1) where the failing block begins
};

// Reads the bytes of a SubRip file. Fails at the first block the editor's reader
// would refuse; a file without any block fails too (failedLine 0).
SubRipResult ParseSubRip(std::string_view bytes);

// True when the bytes are valid UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

}  // namespace muxer
