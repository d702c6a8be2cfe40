// Format detection: the first lines of a file decide between SubRip, MicroDVD and
// a file the program does not read.
#include "formats/file_kind.h"

#include <cstring>
#include <string>
#include <string_view>

#include "timetext/time_text.h"
#include "formats/file_text.h"
#include "formats/line_scan.h"
#include "formats/subrip.h"

namespace subfiles {

namespace {

// The line from `from` as the reader looks at it: without its CR bytes, up to a
// zero byte, then its LF; false when no LF ends it within the bytes.
bool StreamLine(std::string_view data, std::size_t from, std::string* line) {
  const std::size_t lf = data.find('\n', from);
  if (lf == std::string_view::npos) return false;
  line->clear();
  for (std::size_t i = from; i < lf && data[i] != '\0'; ++i) {
    if (data[i] != '\r') line->push_back(data[i]);
  }
  line->push_back('\n');
  return true;
}

bool IsTimingLine(const std::string& line) {
  char start[entries::kTimeTextSize];
  char end[entries::kTimeTextSize];
  EntryTimes times{start, end, 0, 0};
  std::string_view tail;
  return subrip::ReadTimingLine(line, &times, &tail);
}

// A SubRip file begins with a block as the reader takes one: an index line (of any
// number: files cut from longer ones start at 0 or 421) followed by a timing line,
// or a timing line alone (a file without index lines). The timing line may go on
// after its end time (coordinates, a note).
bool IsSubRipStart(std::string_view data, std::size_t lineEnd) {
  std::string line;
  if (!StreamLine(data, 0, &line)) return false;
  if (IsTimingLine(line)) return true;
  if (!subrip::IsIndexLine(line)) return false;
  const std::size_t second = data.find('\n', lineEnd) + 1;
  return StreamLine(data, second, &line) && IsTimingLine(line);
}

}  // namespace

FileKind DetectKindOfBytes(const char* data, std::size_t size) {
  if (size > kDetectionSize) size = kDetectionSize;
  // The first line ends at the first LF, or at a CR whose LF is among the bytes too.
  std::size_t lineEnd = size;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' || (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')) {
      lineEnd = i;
      break;
    }
  }
  if (lineEnd == size) return FileKind::Unsupported;
  if (lineEnd == 1 && data[0] == '1') return FileKind::SubRip;
  if (IsSubRipStart(std::string_view(data, size), lineEnd)) return FileKind::SubRip;

  // A zero byte ends the line, as in a C string.
  if (const void* zero = std::memchr(data, '\0', lineEnd)) {
    lineEnd = static_cast<std::size_t>(static_cast<const char*>(zero) - data);
  }
  std::string_view line(data, lineEnd);
  std::size_t pos = 0;
  for (int group = 0; group < 2; ++group) {
    if (pos >= line.size() || line[pos] != '{') return FileKind::Unsupported;
    std::size_t n = scan::FindFrom(line, pos + 1, '}');
    if (n == 0 || !entries::IsDigitRun(line.data() + pos + 1, static_cast<std::int32_t>(n))) {
      return FileKind::Unsupported;
    }
    pos += n + 2;
  }
  return FileKind::MicroDvd;
}

FileKind DetectFileKind(const std::string& path) {
  // Only a form with a byte order mark changes the text, and those are detected.
  FileText text;
  if (!ReadFileText(path, true, StandardEncodings()[0], &text)) return FileKind::Unsupported;
  return DetectKindOfBytes(text.head.data(), text.head.size());
}

}  // namespace subfiles
