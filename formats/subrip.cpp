// The SubRip reader steps and writer.
#include "formats/subrip.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "formats/line_scan.h"
#include "timetext/time_text.h"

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
  if (scan::HasFixedTimeDigits(timeText)) {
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

namespace {

// The most bytes of a block but its text: the index and timing lines (at most
// 13 + 2 + 2 x 56 + 5 + 2 bytes), the empty text's line end and the empty line, and
// the spare bytes that the copies of the index and of a text's last word write past
// the bytes they make.
constexpr std::size_t kHeadSize = 192;

// The most bytes of a block: the text's lines of one byte or more grow by at most two
// bytes each.
std::size_t MostBlockBytes(std::string_view text) { return kHeadSize + 2 * text.size(); }

// An entry's number as its decimal digits, counted up from one entry to the next
// without a division.
class IndexDigits {
 public:
  explicit IndexDigits(int index) : value_(index) { Format(); }
  // The digits at out (sixteen bytes written); their end.
  char* Put(char* out) const {
    std::memcpy(out, digits_, sizeof digits_);
    return out + length_;
  }
  void Next() {
    ++value_;
    if (value_ <= 0) return Format();
    // The last digit up by one, each 9 before it 0; all nines grow by a digit.
    std::ptrdiff_t i = length_ - 1;
    while (i >= 0 && digits_[i] == '9') digits_[i--] = '0';
    if (i >= 0) {
      ++digits_[i];
    } else {
      digits_[0] = '1';
      digits_[length_++] = '0';
    }
  }

 private:
  void Format() { length_ = std::to_chars(digits_, digits_ + sizeof digits_, value_).ptr - digits_; }
  std::int64_t value_;
  char digits_[24] = {};
  std::ptrdiff_t length_ = 0;
};

// The block of an entry made at out, each line ended CR LF or (lf) LF; its end. At
// most MostBlockBytes(text) bytes are written, some of them perhaps past the end.
char* MakeBlock(char* out, const IndexDigits& index, std::string_view start, std::string_view end,
                std::string_view text, bool lf) {
  // CR LF, or LF written where the CR would stand (the byte after it is written over
  // by what follows, or is one of the block's spare bytes).
  auto lineEnd = [lf](char* at) {
    at[0] = lf ? '\n' : '\r';
    at[1] = '\n';
    return at + 2 - static_cast<int>(lf);
  };
  out = lineEnd(index.Put(out));
  out = PutSubRipTime(out, start);
  std::memcpy(out, " --> ", 5);
  out = lineEnd(PutSubRipTime(out + 5, end));

  // The text's lines as TextLines gives them (subfiles/text_lines.h), each with its
  // line end: a run of CR and LF bytes ends the line before it, and empty lines are
  // left out. An empty text stays one empty line, which reads back as an empty text.
  char* const textStart = out;
  char* lineStart = out;
  const char* p = text.data();
  const char* const limit = p + text.size();
  while (p < limit) {
    // Eight bytes at a time while none is below 0x0E (CR and LF are, and so are a
    // tab and a few other control bytes), each word copied whole; the last bytes of
    // a text of eight or more from the word that ends with them. The output runs
    // ahead of the text by at most one byte a line, a line being one byte or more, so
    // the copy stays within twice the bytes read and the spare bytes.
    int k = -1;
    if (limit - p >= 8) {
      const std::uint64_t v = scan::LoadWord(p);
      std::memcpy(out, p, 8);
      const std::uint64_t low = scan::MarkBytesBelow(v, 0x0E);
      if (low == 0) {
        p += 8;
        out += 8;
        continue;
      }
      k = std::countr_zero(low) / 8;
    } else if (std::endian::native == std::endian::little && text.size() >= 8) {
      // The top bytes read as zero, which are below 0x0E: a mark is always found.
      const auto left = static_cast<int>(limit - p);
      const std::uint64_t v = scan::LoadWord(limit - 8) >> (8 * (8 - left));
      std::memcpy(out, &v, 8);
      k = std::countr_zero(scan::MarkBytesBelow(v, 0x0E)) / 8;
      if (k >= left) {
        out += left;
        break;
      }
    }
    if (k > 0) {
      p += k;
      out += k;
    }
    const char c = *p++;
    if (c == '\r' || c == '\n') {
      if (out != lineStart) out = lineEnd(out);
      lineStart = out;
    } else {
      *out++ = c;
    }
  }
  if (out != lineStart) out = lineEnd(out);
  if (out == textStart) out = lineEnd(out);
  return lineEnd(out);
}

}  // namespace

void WriteEntry(TextWriter* w, int index, std::string_view start, std::string_view end, std::string_view text) {
  const std::size_t most = MostBlockBytes(text);
  const IndexDigits digits(index);
  if (WritesDirect(w) && most <= kDirectMost) {
    EndDirect(w, MakeBlock(BeginDirect(w, most), digits, start, end, text, w->lineEnds == LineEnds::Lf));
    return;
  }
  // Made aside with CR LF line ends, which the stream turns into its own form: in a
  // buffer of the stack, or for a text longer than a cell's, on the heap.
  char shortBlock[kHeadSize + 2 * kTextHolderSize];
  std::string longBlock;
  char* block = shortBlock;
  if (most > sizeof shortBlock) {
    longBlock.resize(most);
    block = longBlock.data();
  }
  char* const out = MakeBlock(block, digits, start, end, text, false);
  WriteCrLfText(w, std::string_view(block, static_cast<std::size_t>(out - block)));
}

void WriteEntries(TextWriter* w, int firstIndex, std::span<const std::string_view> texts) {
  const bool lf = w->lineEnds == LineEnds::Lf;
  const bool direct = WritesDirect(w);
  IndexDigits digits(firstIndex);
  for (std::size_t i = 0; i + 3 <= texts.size(); i += 3, digits.Next()) {
    const std::string_view start = texts[i], end = texts[i + 1], text = texts[i + 2];
    const std::size_t most = MostBlockBytes(text);
    if (direct && most <= kDirectMost) {
      EndDirect(w, MakeBlock(BeginDirect(w, most), digits, start, end, text, lf));
    } else {
      WriteEntry(w, firstIndex + static_cast<int>(i / 3), start, end, text);
    }
  }
}

}  // namespace subfiles::subrip
