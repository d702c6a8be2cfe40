// The WebVTT reader and writer.
#include "formats/webvtt.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/line_scan.h"
#include "formats/text_lines.h"
#include "timetext/time_text.h"

namespace subfiles::webvtt {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// One line of the text from *pos: its bytes without the line end, and the line end
// (CR LF, LF, CR or none at the end); *pos moves past both.
struct Line {
  std::string_view bytes;
  std::string_view end;
};
bool NextLine(std::string_view text, std::size_t* pos, Line* line) {
  if (*pos >= text.size()) return false;
  const char* const from = text.data() + *pos;
  const char* const stop = text.data() + text.size();
  const char* const lineEnd = scan::FindLineEnd(from, stop);
  std::size_t endLength = 0;
  if (lineEnd < stop) endLength = *lineEnd == '\r' && lineEnd + 1 < stop && lineEnd[1] == '\n' ? 2 : 1;
  line->bytes = std::string_view(from, static_cast<std::size_t>(lineEnd - from));
  line->end = std::string_view(lineEnd, endLength);
  *pos = static_cast<std::size_t>(lineEnd - text.data()) + endLength;
  return true;
}

bool IsBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return IsSpace(c); });
}

// The word at the start of a line, alone or followed by a space or a tab.
bool StartsWithWord(std::string_view line, std::string_view word) {
  return line.substr(0, word.size()) == word && (line.size() == word.size() || IsSpace(line[word.size()]));
}

// A run of one or more digits at *pos; false when there is none or its value is
// beyond 32 bits.
bool Digits(std::string_view s, std::size_t* pos, std::int32_t* value, std::size_t* count) {
  const std::size_t from = *pos;
  if (!scan::ReadDigits(s, pos, value)) return false;
  *count = *pos - from;
  return *count > 0;
}

// "[hh:]mm:ss.ttt" at *pos, ',' taken for the '.' too; *pos moves past it.
bool ReadTime(std::string_view s, std::size_t* pos, std::int32_t* ms) {
  std::int32_t f[3] = {0, 0, 0};
  std::size_t n = 0;
  std::size_t count = 0;
  std::size_t i = *pos;
  for (;;) {
    if (n == 3 || !Digits(s, &i, &f[n], &count)) return false;
    ++n;
    if (i < s.size() && s[i] == ':') {
      ++i;
      continue;
    }
    break;
  }
  if (n < 2) return false;
  if (i >= s.size() || (s[i] != '.' && s[i] != ',')) return false;
  ++i;
  std::int32_t millis = 0;
  if (!Digits(s, &i, &millis, &count)) return false;
  const std::int64_t hours = n == 3 ? f[0] : 0;
  const std::int64_t minutes = f[n - 2];
  const std::int64_t seconds = f[n - 1];
  const std::int64_t total = hours * 3600000 + minutes * 60000 + seconds * 1000 + millis;
  if (total > scan::kMaxTime) return false;
  *ms = static_cast<std::int32_t>(total);
  *pos = i;
  return true;
}

std::size_t SkipSpaces(std::string_view s, std::size_t i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

}  // namespace

bool IsWebVttStart(std::string_view text) {
  std::size_t pos = 0;
  Line first;
  return NextLine(text, &pos, &first) && StartsWithWord(first.bytes, "WEBVTT") && !first.end.empty();
}

namespace {

// "hh:mm:ss.ttt" at p, its digits and marks in place.
bool FixedTime(const char* p, std::int32_t* ms) {
  static constexpr int kDigits[] = {0, 1, 3, 4, 6, 7, 9, 10, 11};
  for (int i : kDigits) {
    if (static_cast<unsigned>(p[i] - '0') > 9) return false;
  }
  if (p[2] != ':' || p[5] != ':' || p[8] != '.') return false;
  auto two = [p](int i) { return (p[i] - '0') * 10 + (p[i + 1] - '0'); };
  *ms = two(0) * 3600000 + two(3) * 60000 + two(6) * 1000 + two(9) * 10 + (p[11] - '0');
  return true;
}

}  // namespace

bool ReadTimingLine(std::string_view line, std::int32_t* startMs, std::int32_t* endMs, std::string_view* settings) {
  // The usual line, "hh:mm:ss.ttt --> hh:mm:ss.ttt" and perhaps settings, at its
  // fixed places; any other through the general reading below.
  if (line.size() >= 29 && line.substr(12, 5) == " --> " && (line.size() == 29 || IsSpace(line[29])) &&
      FixedTime(line.data(), startMs) && FixedTime(line.data() + 17, endMs)) {
    std::string_view rest = line.substr(SkipSpaces(line, 29));
    while (!rest.empty() && IsSpace(rest.back())) rest.remove_suffix(1);
    *settings = rest;
    return true;
  }
  std::size_t i = SkipSpaces(line, 0);
  if (!ReadTime(line, &i, startMs)) return false;
  i = SkipSpaces(line, i);
  if (line.substr(i, 3) != "-->") return false;
  i = SkipSpaces(line, i + 3);
  if (!ReadTime(line, &i, endMs)) return false;
  const std::size_t more = SkipSpaces(line, i);
  if (more < line.size() && more == i) return false;  // the end time runs into other bytes
  std::string_view rest = line.substr(more);
  while (!rest.empty() && IsSpace(rest.back())) rest.remove_suffix(1);
  *settings = rest;
  return true;
}

std::string FormatTime(std::int32_t ms) {
  char out[32];
  const std::int32_t hours = ms / 3600000;
  char* p = entries::WritePaddedNumber(out, hours, 2);
  *p++ = ':';
  p = entries::WritePaddedNumber(p, ms / 60000 % 60, 2);
  *p++ = ':';
  p = entries::WritePaddedNumber(p, ms / 1000 % 60, 2);
  *p++ = '.';
  p = entries::WritePaddedNumber(p, ms % 1000, 3);
  return std::string(out, static_cast<std::size_t>(p - out));
}

namespace {

// One block as the scan finds it, its parts as views of the text.
struct BlockView {
  BlockKind kind = BlockKind::Cue;
  std::string_view gap, raw;
  std::string_view identifier, settings;
  std::string_view textLines;  // a cue's text lines with their line ends, as they stand
  std::int32_t startMs = 0, endMs = 0;
  std::int64_t line = 0;
};

// The blocks of a text after its header, in turn.
class BlockScan {
 public:
  // False when the text does not begin as a WebVTT file.
  bool Start(std::string_view text, std::string_view* header, std::string_view* lineEnd) {
    text_ = text;
    if (!IsWebVttStart(text)) return false;
    Line line;
    NextLine(text_, &pos_, &line);
    lineNumber_ = 1;
    *lineEnd = line.end;
    // The header: the WEBVTT line and every line up to the first blank one.
    for (std::size_t at = pos_; NextLine(text_, &pos_, &line); at = pos_) {
      if (IsBlank(line.bytes)) {
        pos_ = at;
        break;
      }
      ++lineNumber_;
    }
    *header = text_.substr(0, pos_);
    return true;
  }
  // The next block, or false at the end, with *end what follows the last block.
  bool Next(BlockView* b, std::string_view* end) {
    const std::size_t gapStart = pos_;
    Line line;
    for (std::size_t at = pos_; NextLine(text_, &pos_, &line); at = pos_) {
      if (!IsBlank(line.bytes)) {
        pos_ = at;
        break;
      }
      ++lineNumber_;
    }
    if (pos_ >= text_.size()) {
      *end = text_.substr(gapStart);
      return false;
    }
    *b = BlockView();
    b->gap = text_.substr(gapStart, pos_ - gapStart);
    b->line = lineNumber_ + 1;
    const std::size_t start = pos_;
    Line first, second;
    std::size_t secondStart = 0, thirdStart = 0;
    std::size_t count = 0;
    for (std::size_t at = pos_; NextLine(text_, &pos_, &line); at = pos_) {
      if (IsBlank(line.bytes)) {
        pos_ = at;
        break;
      }
      if (count == 0) {
        first = line;
        secondStart = pos_;
      } else if (count == 1) {
        second = line;
        thirdStart = pos_;
      }
      ++count;
      ++lineNumber_;
    }
    b->raw = text_.substr(start, pos_ - start);
    if (StartsWithWord(first.bytes, "NOTE")) {
      b->kind = BlockKind::Note;
    } else if (StartsWithWord(first.bytes, "STYLE")) {
      b->kind = BlockKind::Style;
    } else if (StartsWithWord(first.bytes, "REGION")) {
      b->kind = BlockKind::Region;
    } else if (ReadTimingLine(first.bytes, &b->startMs, &b->endMs, &b->settings)) {
      b->textLines = text_.substr(secondStart, pos_ - secondStart);
    } else if (count > 1 && ReadTimingLine(second.bytes, &b->startMs, &b->endMs, &b->settings)) {
      b->identifier = first.bytes;
      b->textLines = text_.substr(thirdStart, pos_ - thirdStart);
    } else {
      b->kind = BlockKind::Unreadable;
    }
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::int64_t lineNumber_ = 0;
};

// Each line of a cue's text lines in turn, without its line end.
template <typename F>
void ForEachTextLine(std::string_view lines, F f) {
  std::size_t pos = 0;
  Line line;
  while (NextLine(lines, &pos, &line)) f(line.bytes);
}

}  // namespace

bool ReadDocument(std::string_view text, Document* doc, ReadReport* report) {
  *doc = Document();
  *report = ReadReport();
  BlockScan scan;
  std::string_view header, lineEnd, end;
  if (!scan.Start(text, &header, &lineEnd)) return false;
  doc->header = std::string(header);
  doc->lineEnd = std::string(lineEnd);
  for (BlockView v; scan.Next(&v, &end);) {
    Block block;
    block.kind = v.kind;
    block.gap = std::string(v.gap);
    block.raw = std::string(v.raw);
    block.line = v.line;
    if (v.kind == BlockKind::Cue) {
      block.cue.identifier = std::string(v.identifier);
      block.cue.startMs = v.startMs;
      block.cue.endMs = v.endMs;
      block.cue.settings = std::string(v.settings);
      bool firstLine = true;
      ForEachTextLine(v.textLines, [&](std::string_view l) {
        if (!firstLine) block.cue.text += "\r\n";
        block.cue.text += l;
        firstLine = false;
      });
      ++report->cues;
    } else if (v.kind == BlockKind::Unreadable && report->unreadable++ == 0) {
      report->firstUnreadableLine = v.line;
    }
    doc->blocks.push_back(std::move(block));
  }
  doc->end = std::string(end);
  return true;
}

std::string WriteDocument(const Document& doc) {
  std::string out = doc.header;
  for (const Block& b : doc.blocks) {
    out += b.gap;
    if (!b.raw.empty() || b.kind != BlockKind::Cue) {
      out += b.raw;
      continue;
    }
    // A cue made anew or changed: its lines with the file's line end, after a blank
    // line when there is none before it (and a line end after a last line without
    // one).
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += doc.lineEnd;
    if (b.gap.empty()) out += doc.lineEnd;
    if (!b.cue.identifier.empty()) out += b.cue.identifier + doc.lineEnd;
    out += FormatTime(b.cue.startMs) + " --> " + FormatTime(b.cue.endMs);
    if (!b.cue.settings.empty()) out += " " + b.cue.settings;
    out += doc.lineEnd;
    TextLines lines(b.cue.text);
    for (std::string_view l; lines.Next(&l);) {
      out += l;
      out += doc.lineEnd;
    }
  }
  out += doc.end;
  return out;
}

ReadOutcome ReadEntries(std::string_view text, CharRules rules, EntrySink sink, void* context) {
  ReadOutcome out;
  BlockScan scan;
  std::string_view header, lineEnd, end;
  if (!scan.Start(text, &header, &lineEnd)) {
    out.stoppedLine = 1;
    return out;
  }
  TextHolder holder;
  holder.rules = rules;
  char start[entries::kTimeTextSize];
  char stop[entries::kTimeTextSize];
  auto colon = [](std::int32_t ms, char* to) {
    return entries::FormatColonTimeText(ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, to);
  };
  for (BlockView v; scan.Next(&v, &end);) {
    if (v.kind == BlockKind::Unreadable && out.skipped++ == 0) out.firstSkippedLine = v.line;
    if (v.kind != BlockKind::Cue) continue;
    const std::size_t startLength = colon(v.startMs, start);
    const std::size_t stopLength = colon(v.endMs, stop);
    // Line by line, so that a cut keeps each line break whole; a zero byte ends its
    // line, as in the other readers.
    ClearText(&holder);
    bool firstLine = true;
    ForEachTextLine(v.textLines, [&](std::string_view l) {
      if (!firstLine) AppendLineBreak(&holder);
      AppendLineText(&holder, l.substr(0, l.find('\0')), false);
      firstLine = false;
    });
    out.cut += holder.full;
    sink(context, EntryTexts{{std::string_view(start, startLength), std::string_view(stop, stopLength),
                              std::string_view(holder.text, static_cast<std::size_t>(holder.length))},
                             v.settings});
    ++out.entries;
  }
  out.complete = true;
  return out;
}

void WriteHeader(TextWriter* w) { WriteText(w, "WEBVTT\n"); }

void WriteEntry(TextWriter* w, std::string_view start, std::string_view end, std::string_view text) {
  std::string block = "\n";
  block += FormatTime(
      static_cast<std::int32_t>(std::clamp<std::int64_t>(entries::TimeTextMilliseconds(start), 0, scan::kMaxTime)));
  block += " --> ";
  block += FormatTime(
      static_cast<std::int32_t>(std::clamp<std::int64_t>(entries::TimeTextMilliseconds(end), 0, scan::kMaxTime)));
  block += '\n';
  TextLines lines(text);
  for (std::string_view l; lines.Next(&l);) {
    block += l;
    block += '\n';
  }
  WriteText(w, block);
}

}  // namespace subfiles::webvtt
