// The SubRip reader steps and writer.
#include "formats/subrip.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "timetext/time_text.h"
#include "formats/line_scan.h"
#include "formats/text_lines.h"

namespace subfiles::subrip {

namespace {

// A run of digits at *pos directly followed by the delimiter: the field's value, and
// *pos moves past the delimiter. The same as finding the first delimiter and asking
// that the bytes before it be one or more digits, since no delimiter is a digit.
bool ReadField(std::string_view line, std::size_t* pos, char delimiter, std::int32_t* value) {
  std::size_t i = *pos;
  if (!scan::ReadDigits(line, &i, value) || i == *pos || i >= line.size() || line[i] != delimiter) return false;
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
  return total <= scan::kMaxTime;
}

// "%02d:%02d:%02d,%03d" of the fields of a time text, taken as ParseTimeText reads
// them (not summed and split again: a minute field of 75 is written 75). A text
// with its nine digits in place is those digits, copied.
char* PutSubRipTime(char* out, std::string_view timeText) {
  if (entries::HasFixedDigits(timeText)) {
    std::memcpy(out, timeText.data(), 12);
    out[2] = ':';
    out[5] = ':';
    out[8] = ',';
    return out + 12;
  }
  entries::TimeFields t = entries::ParseTimeFields(timeText);
  out = entries::WritePaddedNumber(out, t.hours, 2);
  *out++ = ':';
  out = entries::WritePaddedNumber(out, t.minutes, 2);
  *out++ = ':';
  out = entries::WritePaddedNumber(out, t.seconds, 2);
  *out++ = ',';
  return entries::WritePaddedNumber(out, t.millis, 3);
}

// The usual timing line, "HH:MM:SS,mmm --> HH:MM:SS,mmm" and its LF, read at its
// fixed places: the colon time texts are its digits as they stand. False for any
// other line, which the general reading in ReadTimingLine then takes (and gives
// the same texts for this one).
bool ReadFixedTiming(std::string_view t, EntryTimes* times) {
  if (t.size() != 30 || t[29] != '\n') return false;
  static constexpr int kDigits[] = {0, 1, 3, 4, 6, 7, 9, 10, 11, 17, 18, 20, 21, 23, 24, 26, 27, 28};
  bool digits = true;
  for (int i : kDigits) digits = digits && static_cast<unsigned>(t[i] - '0') <= 9;
  if (!digits || t[2] != ':' || t[5] != ':' || t[8] != ',' || t[12] != ' ' || t[13] == ' ' || t[14] == ' ' ||
      t[15] == ' ' || t[16] != ' ' || t[19] != ':' || t[22] != ':' || t[25] != ',') {
    return false;
  }
  std::memcpy(times->start, t.data(), 12);
  std::memcpy(times->end, t.data() + 17, 12);
  times->start[8] = times->end[8] = ':';
  times->start[12] = times->end[12] = '\0';
  times->startLength = times->endLength = 12;
  return true;
}

}  // namespace

bool ReadTimingLine(std::string_view timing, EntryTimes* times, bool moreAllowed) {
  if (ReadFixedTiming(timing, times)) return true;
  std::size_t pos = 0;
  std::int32_t s[4];
  std::int32_t e[4];
  if (!ReadSubRipTime(timing, &pos, ' ', s)) return false;
  // The separator: bytes other than a space, then one space.
  std::size_t sep = scan::FindFrom(timing, pos, ' ');
  if (sep == 0) return false;
  pos += sep + 1;
  std::size_t morePos = pos;
  if (!ReadSubRipTime(timing, &pos, '\n', e) && !(moreAllowed && ReadSubRipTime(timing, &morePos, ' ', e))) {
    return false;
  }
  times->startLength = entries::FormatColonTimeText(s[0], s[1], s[2], s[3], times->start);
  times->endLength = entries::FormatColonTimeText(e[0], e[1], e[2], e[3], times->end);
  return true;
}

bool ReadEntryTimes(TextReader* r, char* line, std::string_view indexLine, EntryTimes* times) {
  // One or more digits, then the LF.
  std::size_t i = 0;
  while (i < indexLine.size() && indexLine[i] >= '0' && indexLine[i] <= '9') ++i;
  if (i == 0 || i >= indexLine.size() || indexLine[i] != '\n') return false;

  if (ReadLine(r, line) == 0) return false;
  return ReadTimingLine(std::string_view(line, static_cast<std::size_t>(r->textLength)), times, false);
}

namespace {

// The text lines from the one in line (n bytes) on, up to the empty line that
// ends the block or the end of the data, appended to h.
void ReadTextLines(TextReader* r, char* line, int n, TextHolder* h) {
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

}  // namespace

std::string_view ReadEntryText(TextReader* r, char* line, char* spare, TextHolder* h) {
  // The block ends at the first empty line after its first text line (the first one
  // may itself be empty), or where the data ends: a last block without its empty
  // line, or even without a text line, is complete.
  int n = ReadLine(r, line);
  if (n == 0) return {};
  if (line[n - 1] == '\n') {
    // The usual block: one whole text line, then the empty line or the end. The
    // next line goes to spare, so that the text stays where it was read.
    const std::string_view first(line, static_cast<std::size_t>(std::min(r->textLength, n - 1)));
    const int m = ReadLine(r, spare);
    if (m == 0 || (m == 1 && spare[0] == '\n')) {
      if (first.size() < kTextHolderSize) return first;
      AppendLineText(h, first, false);
      return std::string_view(h->text, static_cast<std::size_t>(h->length));
    }
    AppendLineText(h, first, false);
    AppendLineBreak(h);
    std::memcpy(line, spare, static_cast<std::size_t>(m) + 1);
    n = m;
  }
  ReadTextLines(r, line, n, h);
  return std::string_view(h->text, static_cast<std::size_t>(h->length));
}

void WriteEntry(TextWriter* w, int index, std::string_view start, std::string_view end, std::string_view text) {
  // The block is made in one buffer, its line ends CR LF: the index and timing lines
  // (at most 13 + 2 + 2 x 56 + 5 + 2 bytes), then the text, whose lines of one byte
  // or more grow by at most two bytes each, and two line ends. The whole text is
  // written: one longer than a cell's is made on the heap.
  constexpr std::size_t kHeadSize = 192;
  char shortBlock[kHeadSize + 2 * kTextHolderSize];
  std::string longBlock;
  char* block = shortBlock;
  if (text.size() > kTextHolderSize - 1) {
    longBlock.resize(kHeadSize + 2 * text.size());
    block = longBlock.data();
  }
  auto lineEnd = [](char* out) {
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
  };
  char* out = lineEnd(std::to_chars(block, block + 16, index).ptr);
  out = PutSubRipTime(out, start);
  std::memcpy(out, " --> ", 5);
  out = lineEnd(PutSubRipTime(out + 5, end));

  // The text's lines, each ended CR LF; an empty text stays one empty line, which
  // reads back as an empty text.
  char* const textStart = out;
  TextLines lines(text);
  for (std::string_view line; lines.Next(&line);) {
    std::memcpy(out, line.data(), line.size());
    out = lineEnd(out + line.size());
  }
  if (out == textStart) out = lineEnd(out);
  out = lineEnd(out);
  WriteCrLfText(w, std::string_view(block, static_cast<std::size_t>(out - block)));
}

}  // namespace subfiles::subrip
