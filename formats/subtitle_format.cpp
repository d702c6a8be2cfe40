// The table of the subtitle formats, and the detection and extensions that walk it.
#include "formats/subtitle_format.h"

#include <cctype>
#include <iterator>

#include "formats/file_text.h"
#include "formats/microdvd.h"
#include "formats/subrip.h"

namespace subfiles {

namespace {

// One row a format.
constexpr const SubtitleFormat* kFormats[] = {
    &microdvd::kFormat,
    &subrip::kFormat,
};

// Raises each byte of the extension, not of the name, so ".sub" takes a name ending in ".SUB" but
// not ".Sub"; a name shorter than the extension fails before substr.
bool EndsWithCapitals(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  const std::string_view tail = name.substr(name.size() - extension.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    // toupper is undefined for negative values, which a plain char above 0x7F can give.
    const unsigned char c = static_cast<unsigned char>(extension[i]);
    if (tail[i] != static_cast<char>(std::toupper(c))) return false;
  }
  return true;
}

}  // namespace

std::span<const SubtitleFormat* const> SubtitleFormats() { return kFormats; }

const SubtitleFormat* DetectFormatOfBytes(const char* data, std::size_t size) {
  // Cut before the scan: an LF at index 4096 is out of view, so a first line that long has no end
  // here.
  if (size > kDetectionSize) size = kDetectionSize;
  std::size_t lineEnd = size;
  for (std::size_t i = 0; i < size; ++i) {
    // For "ab\r\n" lineEnd is 2, leaving the CR out; a CR with no LF after it is passed over as
    // part of the line.
    if (data[i] == '\n' || (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')) {
      lineEnd = i;
      break;
    }
  }
  // Still size when no line end was found, as with empty data: no probe runs.
  if (lineEnd == size) return nullptr;
  const DetectionHead head{std::string_view(data, size), lineEnd};
  for (const SubtitleFormat* format : kFormats) {
    if (format->probe(head)) return format;
  }
  return nullptr;
}

const SubtitleFormat* DetectFileFormat(const std::string& path) {
  // Only a form with a byte order mark changes the text, and those are detected.
  FileText text;
  if (!ReadFileText(path, true, StandardEncodings()[0], &text)) return nullptr;
  return DetectFormatOfBytes(text.head.data(), text.head.size());
}

bool HasFormatExtension(std::string_view name) {
  for (const SubtitleFormat* format : kFormats) {
    for (std::string_view extension : format->extensions) {
      if (name.ends_with(extension) || EndsWithCapitals(name, extension)) return true;
    }
  }
  return false;
}

}  // namespace subfiles
