// Format detection: the first line of a file decides between SubRip, MicroDVD and
// a file the program does not read.
#include "subfiles/file_kind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "entries/time_text.h"
#include "subfiles/line_scan.h"

namespace subfiles {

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
  // Non-blocking, so that a named pipe gives no data instead of waiting for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return FileKind::Unsupported;
  char bytes[kDetectionSize];
  std::size_t got = 0;
  bool failed = false;
  while (got < sizeof bytes) {
    ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failed) return FileKind::Unsupported;
  return DetectKindOfBytes(bytes, got);
}

}  // namespace subfiles
