// The MicroDVD reader steps and writer.
#include "subfiles/microdvd.h"

#include <charconv>

#include "entries/time_text.h"
#include "subfiles/line_scan.h"

namespace subfiles::microdvd {

bool ReadEntryTimes(std::string_view line, std::int32_t frameRate, EntryTimes* times, std::size_t* textStart) {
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
    const std::uint32_t ms = entries::FrameToMilliseconds(frame, frameRate);
    if (group == 0)
      times->startLength = entries::FormatDotTimeText(ms, times->start);
    else
      times->endLength = entries::FormatDotTimeText(ms, times->end);
    pos = close + 1;
  }
  *textStart = pos;
  return true;
}

std::string_view ReadEntryText(std::string_view line, std::size_t textStart, TextHolder* h) {
  std::string_view text = textStart < line.size() ? line.substr(textStart) : std::string_view();
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // Without a bar and within a text's size, the line's bytes are the text itself.
  if (text.size() < kTextHolderSize && text.find('|') == std::string_view::npos) return text;
  AppendLineText(h, text, true);
  return std::string_view(h->text, static_cast<std::size_t>(h->length));
}

void WriteEntry(TextWriter* w, std::string_view start, std::string_view end, std::string_view text,
                std::int32_t frameRate) {
  // Each text is taken as a cell read into a text holder would hold it.
  constexpr std::size_t kCut = kTextHolderSize - 1;
  // Two groups of at most 13 bytes, the text (each byte at most one), CR LF.
  char line[32 + kTextHolderSize];
  char* out = line;
  *out++ = '{';
  out = std::to_chars(out, out + 12,
                      entries::MillisecondsToNearestFrame(entries::ParseTimeText(start.substr(0, kCut)), frameRate))
            .ptr;
  *out++ = '}';
  *out++ = '{';
  out = std::to_chars(out, out + 12,
                      entries::MillisecondsToNearestFrame(entries::ParseTimeText(end.substr(0, kCut)), frameRate))
            .ptr;
  *out++ = '}';
  // A line break (CR LF, or a lone CR or LF, which a line could not hold either)
  // becomes one '|'; every other byte is written as it is.
  text = text.substr(0, kCut);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      *out++ = '|';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      *out++ = '|';
    } else {
      *out++ = c;
    }
  }
  *out++ = '\r';
  *out++ = '\n';
  WriteCrLfText(w, std::string_view(line, static_cast<std::size_t>(out - line)));
}

}  // namespace subfiles::microdvd
