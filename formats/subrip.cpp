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
#include "formats/subtitle_format.h"
#include "timetext/time_text.h"

namespace subfiles::subrip {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipSpaces(std::string_view line, std::size_t i) {
  while (i < line.size() && IsSpace(line[i])) ++i;
  return i;
}

// A run of one or more digits at *pos directly followed by the delimiter: the
// field's value, and *pos moves past the delimiter.
bool ReadField(std::string_view line, std::size_t* pos, char delimiter, std::int32_t* value) {
  std::size_t i = *pos;
  if (!scan::ReadDigits(line, &i, value) || i == *pos || i >= line.size() || line[i] != delimiter) return false;
  *pos = i + 1;
  return true;
}

// One time of a timing line as the files in use write it: hours ':' minutes ':'
// seconds, then the milliseconds after a ',', a '.' or a ':', or none. The
// milliseconds are the number their digits make (",04" is 4 ms, as the other
// readers take it); a delimiter without digits is none. *pos moves past the time.
bool ReadSubRipTime(std::string_view line, std::size_t* pos, std::int32_t fields[4]) {
  if (!ReadField(line, pos, ':', &fields[0]) || !ReadField(line, pos, ':', &fields[1])) return false;
  std::size_t i = *pos;
  if (!scan::ReadDigits(line, &i, &fields[2]) || i == *pos) return false;
  fields[3] = 0;
  if (i < line.size() && (line[i] == ',' || line[i] == '.' || line[i] == ':')) {
    ++i;
    if (!scan::ReadDigits(line, &i, &fields[3])) return false;
  }
  *pos = i;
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

// The usual timing line, "HH:MM:SS,mmm --> HH:MM:SS,mmm" (and its LF), read at its
// fixed places: the colon time texts are its digits as they stand. False for any
// other line, which the general reading in ReadTimingLine then takes (and gives
// the same texts for this one).
bool ReadFixedTiming(std::string_view t, EntryTimes* times) {
  if (t.size() != 29 && (t.size() != 30 || t[29] != '\n')) return false;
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

bool ReadTimingLine(std::string_view timing, EntryTimes* times, std::string_view* tail) {
  *tail = {};
  if (ReadFixedTiming(timing, times)) return true;
  if (!timing.empty() && timing.back() == '\n') timing.remove_suffix(1);
  std::int32_t s[4];
  std::int32_t e[4];
  std::size_t pos = SkipSpaces(timing, 0);
  if (!ReadSubRipTime(timing, &pos, s)) return false;
  // The end time from `from` on, then nothing but spaces, or spaces and more
  // (coordinates, a note).
  auto readEnd = [&](std::size_t from) {
    std::size_t i = SkipSpaces(timing, from);
    if (!ReadSubRipTime(timing, &i, e)) return false;
    const std::size_t more = SkipSpaces(timing, i);
    if (more < timing.size()) {
      if (more == i) return false;
      *tail = timing.substr(more);
      while (!tail->empty() && IsSpace(tail->back())) tail->remove_suffix(1);
    }
    return true;
  };
  // The separator: one or more bytes other than spaces ("-->", "->", "to"), the
  // end time after the spaces that follow it; or, written without spaces
  // ("-->00:00:02,000"), the bytes up to the first digit.
  pos = SkipSpaces(timing, pos);
  std::size_t run = pos;
  while (run < timing.size() && !IsSpace(timing[run])) ++run;
  if (run == pos) return false;
  if (!readEnd(run)) {
    std::size_t sep = pos;
    while (sep<run&& static_cast<unsigned>(timing[sep] - '0')> 9) ++sep;
    if (sep == pos || sep == run || !readEnd(sep)) return false;
  }
  times->startLength = entries::FormatColonTimeText(s[0], s[1], s[2], s[3], times->start);
  times->endLength = entries::FormatColonTimeText(e[0], e[1], e[2], e[3], times->end);
  return true;
}

bool IsIndexLine(std::string_view line) {
  std::size_t i = SkipSpaces(line, 0);
  const std::size_t digits = i;
  while (i < line.size() && static_cast<unsigned>(line[i] - '0') <= 9) ++i;
  if (i == digits) return false;
  i = SkipSpaces(line, i);
  return i == line.size() || (i + 1 == line.size() && line[i] == '\n');
}

namespace {

// The lines of the stream with a look ahead of up to four: a block is known by an
// index line followed by a timing line, or a timing line alone, and an empty line
// ends a text only when no text follows it. The lines go round eight buffers, so a
// line taken stays in place until seven more have been looked at, and each line is
// read as a timing line once, however often the look ahead comes to it.
class Lines {
 public:
  struct Line {
    const char* bytes = nullptr;
    int n = 0;                // bytes, LF included
    int textLength = 0;       // bytes before a zero byte
    std::int64_t number = 0;  // in the file, from 1
    bool piece = false;       // the rest of a line longer than one read
    bool isEmpty = false;     // nothing before its LF
    bool isBlank = false;     // nothing but spaces and tabs before its LF, if any
    signed char timing = -1;  // read as a timing line: 1 it is one, 0 not, -1 not yet
    // Its times and tail when it is one.
    char start[entries::kTimeTextSize];
    char end[entries::kTimeTextSize];
    EntryTimes times{start, end, 0, 0};
    std::string_view tail;

    // Up to a zero byte or the LF.
    std::string_view text() const {
      const bool lf = bytes[n - 1] == '\n';
      return {bytes, static_cast<std::size_t>(std::min(textLength, lf ? n - 1 : n))};
    }
    bool empty() const { return isEmpty; }
    bool blank() const { return isBlank; }
    bool hasLf() const { return bytes[n - 1] == '\n'; }
    bool IsTiming() {
      // The shortest timing line, "0:0:0-0:0:0", has 11 bytes: an index line is
      // known at once.
      if (timing < 0) timing = !piece && n >= 11 && ReadTimingLine(text(), &times, &tail);
      return timing != 0;
    }
  };

  explicit Lines(TextReader* r) : r_(r) {}
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;

  // The line k ahead of the next one to take (k at most 3), or null at the end.
  Line* Peek(unsigned k) {
    if (count_ > k) return &lines_[(first_ + k) & kMask];
    while (count_ <= k) {
      if (ended_) return nullptr;
      Line& line = lines_[(first_ + count_) & kMask];
      char* buffer = buffers_[(first_ + count_) & kMask];
      const int n = ReadLine(r_, buffer);
      if (n == 0) {
        ended_ = true;
        return nullptr;
      }
      line.bytes = buffer;
      line.n = n;
      line.textLength = r_->textLength;
      line.number = r_->lastLine;
      line.piece = lastWasFull_;
      line.isEmpty = !line.piece && n == 1 && buffer[0] == '\n';
      // (A line whose first byte is neither a space, a tab nor the LF is known at once.)
      line.isBlank = !line.piece && (buffer[0] == ' ' || buffer[0] == '\t' || buffer[0] == '\n') &&
                     IsBlankLine(std::string_view(buffer, static_cast<std::size_t>(n)));
      line.timing = -1;
      lastWasFull_ = buffer[n - 1] != '\n' && n == kLineBufferSize - 1;
      ++count_;
    }
    return &lines_[(first_ + k) & kMask];
  }
  // Takes the next line (one Peek must have shown it).
  Line& Take() {
    Line& line = lines_[first_ & kMask];
    ++first_;
    --count_;
    return line;
  }
  // What begins k lines ahead: 0 no block, 1 a timing line, 2 an index line and a
  // timing line. Any line that is not blank stands as the index line, as the other
  // readers take it ("+2", "a"): the timing line makes the block.
  int BlockAt(unsigned k) {
    Line* line = Peek(k);
    if (line == nullptr || line->piece) return 0;
    if (line->IsTiming()) return 1;
    if (line->blank()) return 0;
    Line* timing = Peek(k + 1);
    return timing != nullptr && timing->IsTiming() ? 2 : 0;
  }

 private:
  static constexpr unsigned kSlots = 8;
  static constexpr unsigned kMask = kSlots - 1;
  TextReader* r_;
  char buffers_[kSlots][kLineBufferSize];
  Line lines_[kSlots];
  unsigned first_ = 0;  // counts on; wraps round harmlessly, kSlots dividing 2^32
  unsigned count_ = 0;
  bool ended_ = false;
  bool lastWasFull_ = false;
};

// At the next line, an empty one: it ends the text when the data ends after it, or
// a blank line or a block follows.
bool EmptyLineEndsText(Lines* lines) {
  const Lines::Line* next = lines->Peek(1);
  return next == nullptr || next->blank() || lines->BlockAt(1) != 0;
}

// The text lines of a block, from the next line on, into h: they end at an empty
// line that EmptyLineEndsText says ends them, or where the data ends. A text of one
// line is handed back in that line's own bytes.
std::string_view ReadText(Lines* lines, TextHolder* h) {
  const Lines::Line* line = lines->Peek(0);
  if (line == nullptr) return {};
  // The usual block: one whole line, then an empty line that ends it, or the end.
  if (!line->empty() && line->hasLf() && line->text().size() < kTextHolderSize) {
    const Lines::Line* next = lines->Peek(1);
    if (next == nullptr) return lines->Take().text();
    if (next->empty()) {
      const Lines::Line* after = lines->Peek(2);
      if (after == nullptr || after->blank() || lines->BlockAt(2) != 0) {
        const std::string_view text = lines->Take().text();
        lines->Take();
        return text;
      }
    }
  }
  bool firstLine = true;
  for (;;) {
    line = lines->Peek(0);
    if (line == nullptr) break;
    if (line->empty() && EmptyLineEndsText(lines)) {
      lines->Take();
      break;
    }
    const Lines::Line& taken = lines->Take();
    if (!taken.piece && !firstLine) AppendLineBreak(h);
    AppendLineText(h, taken.text(), false);
    firstLine = false;
  }
  return std::string_view(h->text, static_cast<std::size_t>(h->length));
}

}  // namespace

ReadOutcome ReadBlocks(TextReader* r, CharRules rules, EntrySink sink, void* context) {
  ReadOutcome out;
  char start[entries::kTimeTextSize];
  char end[entries::kTimeTextSize];
  TextHolder holder;
  holder.rules = rules;
  Lines lines(r);
  std::string tail;
  for (;;) {
    const Lines::Line* line = lines.Peek(0);
    if (line == nullptr) break;
    if (line->blank()) {
      lines.Take();
      continue;
    }
    const std::int64_t entryLine = line->number;
    const int form = lines.BlockAt(0);
    if (form == 0) {
      // Not a block: it is passed over up to a blank line or the next block.
      if (out.skipped++ == 0) out.firstSkippedLine = entryLine;
      lines.Take();
      for (const Lines::Line* next; (next = lines.Peek(0)) != nullptr && !next->blank() && lines.BlockAt(0) == 0;) {
        lines.Take();
      }
      continue;
    }
    // The index line, when there is one, then the timing line, whose times (and
    // tail) are kept apart: the look ahead after a long text reuses its buffer.
    if (form == 2) lines.Take();
    const Lines::Line& timing = lines.Take();
    const std::size_t startLength = timing.times.startLength;
    const std::size_t endLength = timing.times.endLength;
    std::memcpy(start, timing.start, sizeof start);
    std::memcpy(end, timing.end, sizeof end);
    if (timing.tail.empty()) {
      tail.clear();
    } else {
      tail.assign(timing.tail);
    }
    ClearText(&holder);
    const std::string_view text = ReadText(&lines, &holder);
    // A read that failed inside the entry leaves it incomplete.
    if (r->failed) {
      out.stoppedLine = entryLine;
      return out;
    }
    out.cut += holder.full;
    out.withTail += !tail.empty();
    sink(context, EntryTexts{{std::string_view(start, startLength), std::string_view(end, endLength), text}, tail});
    ++out.entries;
  }
  out.complete = !r->failed;
  if (!out.complete) out.stoppedLine = r->nextLine;
  return out;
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
  // Eight bytes at a time up to the next byte below 0x0E (scan::CopyToLowByte). The
  // output runs ahead of the text by at most one byte a line, a line being one byte
  // or more, so the copy stays within twice the bytes read and the spare bytes.
  const bool wordTail = text.size() >= 8;
  while (scan::CopyToLowByte(&p, limit, wordTail, &out)) {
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
  return ReadTimingLine(line, &times, &tail);
}

// A SubRip file begins with a block as the reader takes one: an index line (of any
// number: files cut from longer ones start at 0 or 421) followed by a timing line,
// or a timing line alone (a file without index lines), or the first line is "1".
// The timing line may go on after its end time (coordinates, a note).
bool Probe(const DetectionHead& head) {
  if (head.lineEnd == 1 && head.bytes[0] == '1') return true;
  std::string line;
  if (!StreamLine(head.bytes, 0, &line)) return false;
  if (IsTimingLine(line)) return true;
  if (!IsIndexLine(line)) return false;
  const std::size_t second = head.bytes.find('\n', head.lineEnd) + 1;
  return StreamLine(head.bytes, second, &line) && IsTimingLine(line);
}

ReadOutcome Read(TextReader* r, const ReadSetup& setup, EntrySink sink, void* context) {
  return ReadBlocks(r, setup.rules, sink, context);
}

void Write(TextWriter* w, const WriteSetup&, int firstIndex, std::span<const std::string_view> texts) {
  WriteEntries(w, firstIndex + 1, texts);
}

constexpr std::string_view kExtensions[] = {".srt"};

}  // namespace

// A block of 20 bytes is the shortest entry its reader takes.
constinit const SubtitleFormat kFormat{"SubRip", "SubRib (*.srt)", kExtensions, false, 20, Probe, nullptr, Read, Write};

}  // namespace subfiles::subrip
