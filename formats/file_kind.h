// The kinds of subtitle file and their detection from a file's first line.
#pragma once

#include <cstddef>
#include <string>

namespace subfiles {

enum class FileKind { Unsupported = 0, MicroDvd = 1, SubRip = 2 };

// The first bytes of a file that detection looks at.
constexpr std::size_t kDetectionSize = 4096;
// The kind of a file whose first bytes (at most kDetectionSize) are given.
FileKind DetectKindOfBytes(const char* data, std::size_t size);
// The kind of the file at path, from the first kDetectionSize bytes of its text
// (a byte order mark left out, UTF-16 decoded); Unsupported for a file that cannot
// be read.
FileKind DetectFileKind(const std::string& path);

}  // namespace subfiles
