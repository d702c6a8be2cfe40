// Format detection: the first line of a file decides between SubRip, MicroDVD and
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

// A first line of digits other than "1" (files cut from longer ones start at 0 or
// 421) followed by a timing line as the second line, both within the bytes. The
// timing line may go on after its end time (coordinates, a note): the file is
// SubRip, and the reader, which refuses such a line, says where it stopped.
bool IsSubRipStartNumberedOtherwise(std::string_view data, std::size_t lineEnd) {
  if (lineEnd == 0) return false;
  for (std::size_t i = 0; i < lineEnd; ++i) {
    if (data[i] < '0' || data[i] > '9') return false;
  }
  const std::size_t second = lineEnd + (data[lineEnd] == '\r' ? 2 : 1);
  const std::size_t lf = data.find('\n', second);
  if (lf == std::string_view::npos) return false;
  // The line as the text stream gives it: without its CR bytes, with its LF.
  std::string timing;
  for (std::size_t i = second; i <= lf; ++i) {
    if (data[i] != '\r') timing.push_back(data[i]);
  }
  char start[entries::kTimeTextSize];
  char end[entries::kTimeTextSize];
  EntryTimes times{start, end, 0, 0};
  return subrip::ReadTimingLine(timing, &times, true);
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
  if (IsSubRipStartNumberedOtherwise(std::string_view(data, size), lineEnd)) return FileKind::SubRip;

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
