// Format detection, the MicroDVD and SubRip reader steps and the load loop.
//
// Limits, decided for input that the formats do not bound:
// - A digit field may have any number of digits (leading zeros included), but its
//   value must fit in a signed 32-bit integer; a field that does not is a bad entry,
//   which ends the load like any other malformed entry.
// - A time must fit in a signed 32-bit count of milliseconds (just under 597 hours):
//   a MicroDVD frame whose time at the load's frame rate lies beyond, or a SubRip
//   timing whose hours, minutes, seconds and milliseconds add up beyond, is a bad
//   entry. So every time text the readers make fits its 32-byte holder.
// - A subtitle text is cut at 2047 bytes (TextHolder): what does not fit whole is
//   left out, the rest of the entry is still read.
// - A zero byte ends a line for the reader steps, as in a C string.
#include "subfiles/reading.h"

#include <algorithm>
#include <cstring>

#include "entries/time_text.h"
#include "platform/codepage.h"

namespace subfiles {

namespace {

constexpr std::int64_t kMaxTime = 2147483647;  // milliseconds

// Index of the first c in s from `from`, counted from `from`; 0 when c is absent or
// stands at `from` itself (the FindCharacter convention: an empty field is absent).
std::size_t FindFrom(std::string_view s, std::size_t from, char c) {
  if (from >= s.size()) return 0;
  const void* hit = std::memchr(s.data() + from, c, s.size() - from);
  if (hit == nullptr) return 0;
  return static_cast<std::size_t>(static_cast<const char*>(hit) - (s.data() + from));
}

// The value of the run of digits at s[*pos] (0 for no digit), *pos moved past the
// run; false when the value does not fit in a signed 32-bit integer.
bool ReadDigits(std::string_view s, std::size_t* pos, std::int32_t* value) {
  std::size_t i = *pos;
  std::int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 2147483647) return false;
  }
  *value = static_cast<std::int32_t>(v);
  *pos = i;
  return true;
}

// The line without a zero byte and what follows it.
std::string_view CText(const char* line, int n) {
  const void* zero = std::memchr(line, '\0', static_cast<std::size_t>(n));
  if (zero != nullptr) n = static_cast<int>(static_cast<const char*>(zero) - line);
  return std::string_view(line, static_cast<std::size_t>(n));
}

// The length in bytes of the character at s[i]. Every code page the program runs in
// keeps the bytes below 0x80 as single characters (ASCII-compatible), so only the
// others are asked about.
std::size_t CharLength(std::string_view s, std::size_t i) {
  if (static_cast<unsigned char>(s[i]) < 0x80) return 1;
  std::size_t len = plat::CharLengthAt(s, i);
  if (len == 0) len = 1;
  if (len > s.size() - i) len = s.size() - i;
  return len;
}

void PutBytes(TextHolder* h, const char* bytes, std::size_t n) {
  std::memcpy(h->text + h->length, bytes, n);
  h->length += static_cast<int>(n);
  h->text[h->length] = '\0';
}

}  // namespace

// ---- Detection ---------------------------------------------------------------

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

  std::string_view line = CText(data, static_cast<int>(lineEnd));
  std::size_t pos = 0;
  for (int group = 0; group < 2; ++group) {
    if (pos >= line.size() || line[pos] != '{') return FileKind::Unsupported;
    std::size_t n = FindFrom(line, pos + 1, '}');
    if (n == 0 || !entries::IsDigitRun(line.data() + pos + 1, static_cast<std::int32_t>(n))) {
      return FileKind::Unsupported;
    }
    pos += n + 2;
  }
  return FileKind::MicroDvd;
}

// ---- Text holder ---------------------------------------------------------------

void ClearText(TextHolder* h) {
  h->length = 0;
  h->full = false;
  h->text[0] = '\0';
}

void AppendLineText(TextHolder* h, std::string_view bytes, bool pipeBreaks) {
  if (h->full || bytes.empty()) return;
  const std::size_t room = static_cast<std::size_t>(kTextHolderSize - 1 - h->length);
  bool pipes = pipeBreaks && std::memchr(bytes.data(), '|', bytes.size()) != nullptr;
  if (!pipes && bytes.size() <= room) {
    PutBytes(h, bytes.data(), bytes.size());
    return;
  }
  // In UTF-8 a '|' byte is always a character of its own, so while the whole line
  // fits the bars can be replaced without looking at characters.
  if (pipes && bytes.size() * 2 <= room && plat::CodePageIsUtf8()) {
    char* out = h->text + h->length;
    for (char c : bytes) {
      if (c == '|') {
        *out++ = '\r';
        *out++ = '\n';
      } else {
        *out++ = c;
      }
    }
    h->length = static_cast<int>(out - h->text);
    *out = '\0';
    return;
  }
  // Character by character: a '|' of its own becomes CR LF, and the text stops at
  // the first character that does not fit whole.
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t len = CharLength(bytes, i);
    const std::size_t left = static_cast<std::size_t>(kTextHolderSize - 1 - h->length);
    if (pipes && len == 1 && bytes[i] == '|') {
      if (left < 2) {
        h->full = true;
        return;
      }
      PutBytes(h, "\r\n", 2);
    } else {
      if (left < len) {
        h->full = true;
        return;
      }
      PutBytes(h, bytes.data() + i, len);
    }
    i += len;
  }
}

void AppendLineBreak(TextHolder* h) {
  if (h->full) return;
  if (kTextHolderSize - 1 - h->length < 2) {
    h->full = true;
    return;
  }
  PutBytes(h, "\r\n", 2);
}

// ---- MicroDVD --------------------------------------------------------------------

namespace microdvd {

bool ReadEntryTimes(std::string_view line, std::int32_t frameRate, char* start, char* end, std::size_t* textStart) {
  if (frameRate <= 0) return false;
  std::size_t pos = 0;
  for (int group = 0; group < 2; ++group) {
    // The opener is not examined (but may not be the '}' itself); the first '}'
    // after it closes the group, and only digits stand between them.
    if (pos >= line.size() || line[pos] == '}') return false;
    std::size_t close = pos + 1;
    std::int32_t frame = 0;
    if (!ReadDigits(line, &close, &frame) || close >= line.size() || line[close] != '}') return false;
    // floor(frame * 1,000,000 / rate) > kMaxTime, without the division.
    if (static_cast<std::int64_t>(frame) * 1000000 >= (kMaxTime + 1) * frameRate) return false;
    entries::FormatDotTimeText(entries::FrameToMilliseconds(frame, frameRate), group == 0 ? start : end);
    pos = close + 1;
  }
  *textStart = pos;
  return true;
}

void ReadEntryText(std::string_view line, std::size_t textStart, TextHolder* h) {
  std::string_view text = textStart < line.size() ? line.substr(textStart) : std::string_view();
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  AppendLineText(h, text, true);
}

}  // namespace microdvd

// ---- SubRip ----------------------------------------------------------------------

namespace subrip {

namespace {

// A run of digits at *pos directly followed by the delimiter: the field's value, and
// *pos moves past the delimiter. The same as finding the first delimiter and asking
// that the bytes before it be one or more digits, since no delimiter is a digit.
bool ReadField(std::string_view line, std::size_t* pos, char delimiter, std::int32_t* value) {
  std::size_t i = *pos;
  if (!ReadDigits(line, &i, value) || i == *pos || i >= line.size() || line[i] != delimiter) return false;
  *pos = i + 1;
  return true;
}

// One time of a timing line: hours ':' minutes ':' seconds ',' milliseconds, then
// the given delimiter; *pos moves past it.
bool ReadSubRipTime(std::string_view line, std::size_t* pos, char last, std::int32_t fields[4]) {
  if (!ReadField(line, pos, ':', &fields[0]) || !ReadField(line, pos, ':', &fields[1]) ||
      !ReadField(line, pos, ',', &fields[2]) || !ReadField(line, pos, last, &fields[3])) {
    return false;
  }
  std::int64_t total = static_cast<std::int64_t>(fields[0]) * 3600000 + static_cast<std::int64_t>(fields[1]) * 60000 +
                       static_cast<std::int64_t>(fields[2]) * 1000 + fields[3];
  return total <= kMaxTime;
}

}  // namespace

bool ReadEntryTimes(TextReader* r, char* line, std::string_view indexLine, char* start, char* end) {
  // One or more digits, then the LF.
  std::size_t i = 0;
  while (i < indexLine.size() && indexLine[i] >= '0' && indexLine[i] <= '9') ++i;
  if (i == 0 || i >= indexLine.size() || indexLine[i] != '\n') return false;

  if (ReadLine(r, line) == 0) return false;
  std::string_view timing(line, static_cast<std::size_t>(r->textLength));
  std::size_t pos = 0;
  std::int32_t s[4];
  std::int32_t e[4];
  if (!ReadSubRipTime(timing, &pos, ' ', s)) return false;
  // The separator: bytes other than a space, then one space.
  std::size_t sep = FindFrom(timing, pos, ' ');
  if (sep == 0) return false;
  pos += sep + 1;
  if (!ReadSubRipTime(timing, &pos, '\n', e)) return false;
  entries::FormatColonTimeText(s[0], s[1], s[2], s[3], start);
  entries::FormatColonTimeText(e[0], e[1], e[2], e[3], end);
  return true;
}

void ReadEntryText(TextReader* r, char* line, TextHolder* h) {
  // The block ends at the first empty line after its first text line (the first one
  // may itself be empty), or where the data ends: a last block without its empty
  // line, or even without a text line, is complete.
  int n = ReadLine(r, line);
  if (n == 0) return;
  for (;;) {
    // A line longer than a line read comes in pieces; they are one text line.
    for (;;) {
      const bool hasLf = line[n - 1] == '\n';
      const int length = std::min(r->textLength, hasLf ? n - 1 : n);  // up to a zero byte or the LF
      AppendLineText(h, std::string_view(line, static_cast<std::size_t>(length)), false);
      if (hasLf || n < kLineBufferSize - 1) break;
      n = ReadLine(r, line);
      if (n == 0) return;
    }
    n = ReadLine(r, line);
    if (n == 0) return;
    if (n == 1 && line[0] == '\n') return;
    AppendLineBreak(h);
  }
}

}  // namespace subrip

// ---- The load loop ---------------------------------------------------------------

ReadOutcome ReadEntries(TextReader* r, FileKind kind, std::int32_t frameRate, EntrySink sink, void* context) {
  ReadOutcome out;
  char line[kLineBufferSize];
  char start[entries::kTimeTextSize];
  char end[entries::kTimeTextSize];
  TextHolder holder;
  for (;;) {
    int n = ReadLine(r, line);
    if (n == 0) {
      out.complete = !r->failed;
      if (!out.complete) out.stoppedLine = r->nextLine;
      return out;
    }
    if (IsBlankLine(std::string_view(line, static_cast<std::size_t>(n)))) continue;
    const std::int64_t entryLine = r->lastLine;
    std::string_view first(line, static_cast<std::size_t>(r->textLength));
    ClearText(&holder);
    bool ok = false;
    if (kind == FileKind::MicroDvd) {
      std::size_t textStart = 0;
      ok = microdvd::ReadEntryTimes(first, frameRate, start, end, &textStart);
      if (ok) microdvd::ReadEntryText(first, textStart, &holder);
    } else if (kind == FileKind::SubRip) {
      ok = subrip::ReadEntryTimes(r, line, first, start, end);
      if (ok) subrip::ReadEntryText(r, line, &holder);
    }
    // A read that failed inside the entry leaves it incomplete.
    if (!ok || r->failed) {
      out.stoppedLine = entryLine;
      return out;
    }
    sink(context, start, end, holder.text);
    ++out.entries;
  }
}

}  // namespace subfiles
