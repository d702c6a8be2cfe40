// Reading a subtitle file's first bytes to find its encoding, and opening its text
// as a stream with the byte order mark left out and UTF-16 decoded.
#include "formats/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "system/memory_room.h"

namespace subfiles {

namespace {

// Up to max bytes from the start of the file (non-blocking, so that a named pipe
// gives no data instead of waiting for a writer).
ReadResult ReadFileStart(int fd, std::size_t max, std::string* out) {
  constexpr std::size_t kStep = 1u << 20;
  std::size_t got = 0;
  bool failed = false;
  out->resize(std::min(max, kStep));
  for (;;) {
    if (got == out->size()) {
      if (got == max) break;
      out->resize(std::min(max, out->size() * 2));
    }
    ssize_t n = ::read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out->resize(got);
  return failed ? ReadResult::Failed : ReadResult::Read;
}

// The whole of a regular file (the whole of a device might never end): as many
// bytes as it has when opened, refused before any is read when perByte times that
// many do not fit in memory.
ReadResult ReadWholeFileOf(int fd, std::uint64_t perByte, std::string* out) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return ReadResult::Failed;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  perByte = std::max<std::uint64_t>(perByte, 1);
  if (size > SIZE_MAX / perByte || !FitsInMemory(size * perByte)) return ReadResult::TooLarge;
  return ReadFileStart(fd, static_cast<std::size_t>(size), out);
}

ReadResult ReadPath(const std::string& path, bool whole, std::uint64_t perByte, bool nonBlocking, std::string* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
  if (fd < 0) return ReadResult::Failed;
  const ReadResult result = whole ? ReadWholeFileOf(fd, perByte, out) : ReadFileStart(fd, kEncodingSampleSize, out);
  ::close(fd);
  return result;
}

bool IsUtf16(FileForm form) { return form == FileForm::Utf16Le || form == FileForm::Utf16Be; }

}  // namespace

Encoding FileEncoding(std::string_view head, bool detect, const Encoding& fallback, bool* assumed) {
  if (assumed != nullptr) *assumed = false;
  if (!detect) return fallback;
  if (std::optional<Encoding> found = DetectEncoding(head)) return *found;
  // The bytes do not tell. A file without a mark of its own is in no form with a
  // mark: the UTF forms stand for plain UTF-8.
  const Encoding plain = fallback.form == FileForm::Plain ? fallback : StandardEncodings()[0];
  if (head.size() > kEncodingSampleSize) head = head.substr(0, kEncodingSampleSize);
  if (HoldsBytes(head, plain, head.size() == kEncodingSampleSize)) return plain;
  // Nothing fits them: every byte is kept as a character of its own, and that is said.
  if (assumed != nullptr) *assumed = true;
  return BytePreservingEncoding();
}

std::string FileTextOfBytes(std::string_view bytes, const Encoding& encoding, std::size_t* replaced) {
  const FileForm form = encoding.form;
  bytes.remove_prefix(ByteOrderMarkLength(form, bytes));
  if (!IsUtf16(form)) return std::string(bytes);
  std::size_t bad = 0;
  std::string text = DecodeUtf16(bytes, form == FileForm::Utf16Be, &bad);
  if (replaced != nullptr) *replaced += bad;
  return text;
}

bool ReadFileText(const std::string& path, bool detect, const Encoding& fallback, FileText* text) {
  *text = FileText{};
  std::string start;
  if (ReadPath(path, false, 1, true, &start) != ReadResult::Read) return false;
  text->encoding = FileEncoding(start, detect, fallback, &text->assumed);
  text->skip = ByteOrderMarkLength(text->encoding.form, start);
  // The readers' detection looks at the first line or two: a little of the text does.
  constexpr std::size_t kHeadBytes = 1u << 16;
  text->head = FileTextOfBytes(std::string_view(start).substr(0, kHeadBytes), text->encoding);
  return true;
}

ReadResult ReadWholeFile(const std::string& path, std::string* out, std::uint64_t perByte) {
  return ReadPath(path, true, perByte, true, out);
}

ReadResult OpenFileTextReader(const std::string& path, FileText* text, TextReader* r) {
  if (IsUtf16(text->encoding.form)) {
    // The bytes, and their text in UTF-8: at most three bytes for two.
    std::string bytes;
    const ReadResult read = ReadPath(path, true, 3, false, &bytes);
    if (read != ReadResult::Read) return read;
    text->replaced = 0;
    text->decoded = FileTextOfBytes(bytes, text->encoding, &text->replaced);
    OpenMemoryReader(r, text->decoded.data(), text->decoded.size());
    return ReadResult::Read;
  }
  if (!OpenTextReader(r, path)) return ReadResult::Failed;
  if (text->skip > 0 && ::lseek(r->fd, static_cast<off_t>(text->skip), SEEK_SET) < 0) {
    CloseTextReader(r);
    return ReadResult::Failed;
  }
  return ReadResult::Read;
}

}  // namespace subfiles
