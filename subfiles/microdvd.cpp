// The MicroDVD reader steps and writer.
#include "subfiles/microdvd.h"

#include <charconv>
#include <cstring>

#include "entries/time_text.h"
#include "subfiles/line_scan.h"

namespace subfiles::microdvd {

bool ReadEntryTimes(std::string_view line, std::int32_t frameRate, char* start, char* end, std::size_t* textStart) {
  if (frameRate <= 0) return false;
  std::size_t pos = 0;
  for (int group = 0; group < 2; ++group) {
    // The opener is not examined (but may not be the '}' itself); the first '}'
    // after it closes the group, and only digits stand between them.
    if (pos >= line.size() || line[pos] == '}') return false;
    std::size_t close = pos + 1;
    std::int32_t frame = 0;
    if (!scan::ReadDigits(line, &close, &frame) || close >= line.size() || line[close] != '}') return false;
    // floor(frame * 1,000,000 / rate) > kMaxTime, without the division.
    if (static_cast<std::int64_t>(frame) * 1000000 >= (scan::kMaxTime + 1) * frameRate) return false;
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

void WriteEntry(TextWriter* w, const char* start, const char* end, const char* text, std::int32_t frameRate) {
  // Two groups of at most 13 bytes, the text (each byte at most one), the LF.
  char line[32 + kTextHolderSize];
  char* out = line;
  *out++ = '{';
  auto res = std::to_chars(out, out + 12, entries::MillisecondsToNearestFrame(entries::ParseTimeText(start), frameRate));
  out = res.ptr;
  *out++ = '}';
  *out++ = '{';
  res = std::to_chars(out, out + 12, entries::MillisecondsToNearestFrame(entries::ParseTimeText(end), frameRate));
  out = res.ptr;
  *out++ = '}';
  // A line break (CR LF, or a lone CR or LF, which a line could not hold either)
  // becomes one '|'; every other byte is written as it is.
  const std::size_t length = std::strlen(text);
  const std::size_t room = static_cast<std::size_t>(line + sizeof line - 1 - out);
  for (std::size_t i = 0; i < length && i < room; ++i) {
    char c = text[i];
    if (c == '\r') {
      *out++ = '|';
      if (i + 1 < length && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      *out++ = '|';
    } else {
      *out++ = c;
    }
  }
  *out++ = '\n';
  WriteText(w, std::string_view(line, static_cast<std::size_t>(out - line)));
}

}  // namespace subfiles::microdvd
