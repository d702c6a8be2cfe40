// The ASS/SSA reader and writer.
#include "formats/ass.h"

#include <algorithm>
#include <cstring>

#include "formats/line_scan.h"
#include "formats/text_lines.h"
#include "timetext/time_text.h"

namespace subfiles::ass {

namespace {

// Line ends need no place here, as NextLine has already split them off.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Folds only the ASCII letters, whatever the locale; other bytes must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One line from *pos: its bytes and its line end (CR LF, LF, CR or none at the end).
bool NextLine(std::string_view text, std::size_t* pos, std::string_view* bytes, std::string_view* end) {
  // A text that ends in a line end yields no empty line after it: "a\n" is one line.
  if (*pos >= text.size()) return false;
  const char* const from = text.data() + *pos;
  const char* const stop = text.data() + text.size();
  const char* const lineEnd = scan::FindLineEnd(from, stop);
  std::size_t endLength = 0;
  // CR LF is taken as one end of two bytes; otherwise its LF would count as another, empty line
  // and shift the line numbers.
  if (lineEnd < stop) endLength = *lineEnd == '\r' && lineEnd + 1 < stop && lineEnd[1] == '\n' ? 2 : 1;
  *bytes = std::string_view(from, static_cast<std::size_t>(lineEnd - from));
  *end = std::string_view(lineEnd, endLength);
  *pos = static_cast<std::size_t>(lineEnd - text.data()) + endLength;
  return true;
}

// "Key: value" with the key as given (any case); *value is what follows the colon.
bool KeyLine(std::string_view line, std::string_view key, std::string_view* value) {
  // Only the first colon divides key from value, so the colons in a Dialogue line's times stay in
  // the value.
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !EqualNoCase(Trim(line.substr(0, colon)), key)) return false;
  *value = line.substr(colon + 1);
  return true;
}

// The events' Format line as field names; the fields the reader needs.
struct EventFormat {
  std::vector<std::string> names;
  // Indexes into names. They mean something only when ok is true, as a missing field leaves its
  // index at 0.
  std::size_t start = 0, end = 0, text = 0;
  bool ok = false;
};

EventFormat ReadFormat(std::string_view value) {
  EventFormat f;
  // One bit for each field the reader needs: 1 for Start, 2 for End, 4 for Text, so 7 means that
  // all three were named.
  std::size_t found = 0;
  for (std::size_t from = 0;;) {
    const std::size_t comma = value.find(',', from);
    const std::string_view name = Trim(value.substr(from, comma == std::string_view::npos ? value.npos : comma - from));
    const std::size_t i = f.names.size();
    // When a name is repeated, the last one gives the index.
    if (EqualNoCase(name, "Start")) f.start = i, found |= 1;
    if (EqualNoCase(name, "End")) f.end = i, found |= 2;
    if (EqualNoCase(name, "Text")) f.text = i, found |= 4;
    f.names.emplace_back(name);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  // Text is the last field: it takes the rest of the line, commas and all.
  f.ok = found == 7 && f.text + 1 == f.names.size();
  return f;
}

// The events' default: the fields of ASS's own Format line.
EventFormat DefaultFormat() {
  // Lets Dialogue lines be read when no Format line comes before them: Start is field 1, End 2 and
  // Text 9, counted from 0.
  return ReadFormat("Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text");
}

// A Dialogue line's fields as views of the line (Text last, whole), its times read.
struct DialogueView {
  std::string_view prefix;
  // These view the scanned text, not copies, and are refilled for each Dialogue line; whoever
  // keeps them must copy.
  std::vector<std::string_view> fields;
  std::int32_t startMs = 0, endMs = 0;
};

// Splits at one comma fewer than there are names and leaves the rest to Text. With the default ten
// fields, the text "Hi, you" after the ninth comma stays whole. The format must be ok, or the
// start and end indexes may name the wrong fields.
bool ReadDialogue(std::string_view value, const EventFormat& format, DialogueView* d) {
  d->fields.clear();
  std::size_t from = 0;
  for (std::size_t i = 0; i < format.names.size(); ++i) {
    if (i + 1 == format.names.size()) {
      d->fields.push_back(value.substr(from));
      break;
    }
    const std::size_t comma = value.find(',', from);
    // Too few commas for the format. The fields collected so far stay in d, so d is not to be used
    // after false.
    if (comma == std::string_view::npos) return false;
    d->fields.push_back(value.substr(from, comma - from));
    from = comma + 1;
  }
  // The times are trimmed only for reading; the fields keep their spaces, so that a rewritten line
  // keeps the untouched fields as they were.
  return ReadTime(Trim(d->fields[format.start]), &d->startMs) && ReadTime(Trim(d->fields[format.end]), &d->endMs);
}

// Each line of a script in turn, to f(bytes, end, number, dialogue or null), the
// Dialogue lines of its events taken apart; false when the text is no script.
template <typename F>
bool ScanScript(std::string_view text, ReadReport* report, F f) {
  *report = ReadReport();
  // Checked before the first call of f, so false also means that f was given nothing.
  if (!IsScriptStart(text)) return false;
  std::size_t pos = 0;
  std::string_view bytes, end;
  bool inEvents = false;
  // Stays in force until another Format line of the events replaces it, even across a second
  // events section.
  EventFormat format = DefaultFormat();
  DialogueView dialogue;
  std::int64_t number = 0;
  while (NextLine(text, &pos, &bytes, &end)) {
    ++number;
    const std::string_view trimmed = Trim(bytes);
    std::string_view value;
    bool isDialogue = false;
    // A line starting with a bracket opens a section even amid the events, so Dialogue lines after
    // a different section's name are passed on as plain lines.
    if (!trimmed.empty() && trimmed.front() == '[') {
      inEvents = EqualNoCase(trimmed, "[Events]");
    } else if (inEvents && KeyLine(bytes, "Dialogue", &value)) {
      while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
      // Everything before the first field, with any indentation and the key's own spelling. The
      // subtraction holds because value is a view into bytes.
      dialogue.prefix = bytes.substr(0, static_cast<std::size_t>(value.data() - bytes.data()));
      // After a Format line that lacks a needed field or does not end in Text, each Dialogue line
      // counts as unreadable until a usable Format line comes.
      if (format.ok && ReadDialogue(value, format, &dialogue)) {
        isDialogue = true;
        ++report->dialogues;
      } else if (report->unreadable++ == 0) {
        report->firstUnreadableLine = number;
      }
    } else if (inEvents && KeyLine(bytes, "Format", &value)) {
      // Only reached within the events: the styles have a Format line too, which must not change
      // how dialogues are split.
      format = ReadFormat(value);
    }
    // Every line is passed on, section names and unreadable dialogues included, so that
    // ReadDocument can keep the whole script.
    f(bytes, end, number, isDialogue ? &dialogue : nullptr, format);
  }
  return true;
}

}  // namespace

bool IsScriptStart(std::string_view text) {
  std::size_t pos = 0;
  std::string_view line, end;
  while (NextLine(text, &pos, &line, &end)) {
    if (Trim(line).empty()) continue;
    // The first line that is not blank decides. The bare words without a line end are refused.
    return EqualNoCase(Trim(line), "[Script Info]") && !end.empty();
  }
  return false;
}

// "0:01:02.34" gives 62340. Minutes and seconds may exceed 59, so "0:90:00" gives 5400000. *ms is
// written only on success.
bool ReadTime(std::string_view text, std::int32_t* ms) {
  std::int32_t f[3];
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t from = pos;
    if (!scan::ReadDigits(text, &pos, &f[i]) || pos == from) return false;
    if (i < 2 && (pos >= text.size() || text[pos++] != ':')) return false;
  }
  // The fraction: hundredths as ASS writes them, any other count of digits as the
  // fraction of a second they make.
  std::int64_t fraction = 0;
  // The fraction may be missing altogether: "0:00:05" gives 5000.
  if (pos < text.size()) {
    if (text[pos] != '.' && text[pos] != ',') return false;
    ++pos;
    std::int64_t scale = 1000;
    const std::size_t from = pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      // Each digit is worth a tenth of the one before: ".5" gives 500 and ".05" gives 50. Digits
      // past the third are read but add nothing, so ".1234" gives 123.
      if (scale > 1) {
        scale /= 10;
        fraction += (text[pos] - '0') * scale;
      }
    }
    // A separator needs at least one digit after it, and nothing may follow the digits.
    if (pos == from || pos != text.size()) return false;
  }
  // Summed in 64 bits, since a large hour count times 3600000 does not fit in 32.
  const std::int64_t total =
      std::int64_t{f[0]} * 3600000 + std::int64_t{f[1]} * 60000 + std::int64_t{f[2]} * 1000 + fraction;
  // A time beyond the limit is refused, not clamped, which makes its Dialogue line unreadable.
  if (total > scan::kMaxTime) return false;
  *ms = static_cast<std::int32_t>(total);
  return true;
}

// 3723456 gives "1:02:03.45"; reading that back gives 3723450, as the last digit of the
// milliseconds is dropped.
std::string FormatTime(std::int32_t ms) {
  char out[32];
  char* p = entries::WritePaddedNumber(out, ms / 3600000, 1);
  *p++ = ':';
  p = entries::WritePaddedNumber(p, ms / 60000 % 60, 2);
  *p++ = ':';
  p = entries::WritePaddedNumber(p, ms / 1000 % 60, 2);
  *p++ = '.';
  p = entries::WritePaddedNumber(p, ms % 1000 / 10, 2);
  return std::string(out, static_cast<std::size_t>(p - out));
}

std::string TableText(std::string_view assText) {
  std::string out;
  // The exact final size, as "\N" and CR LF are both two bytes long.
  out.reserve(assText.size());
  for (std::size_t i = 0; i < assText.size(); ++i) {
    // Only the capital N counts. A lower-case "\n", a backslash at the very end and override tags
    // in braces stay as they are.
    if (assText[i] == '\\' && i + 1 < assText.size() && assText[i + 1] == 'N') {
      out += "\r\n";
      ++i;
    } else {
      out += assText[i];
    }
  }
  return out;
}

std::string AssText(std::string_view tableText) {
  std::string out;
  TextLines lines(tableText);
  bool first = true;
  for (std::string_view l; lines.Next(&l); first = false) {
    // Written ahead of each line but the first, so breaks stand only between lines.
    if (!first) out += "\\N";
    out += l;
  }
  return out;
}

bool ReadDocument(std::string_view text, Document* doc, ReadReport* report) {
  *doc = Document();
  return ScanScript(text, report,
                    [doc](std::string_view bytes, std::string_view end, std::int64_t number, const DialogueView* d,
                          const EventFormat& format) {
                      ScriptLine line;
                      line.raw.reserve(bytes.size() + end.size());
                      // Never empty here, because NextLine yields at least one byte of line or
                      // line end. An empty raw can therefore serve as the mark of a changed
                      // dialogue.
                      line.raw.append(bytes).append(end);
                      line.lineEnd = std::string(end);
                      line.number = number;
                      if (d != nullptr) {
                        line.isDialogue = true;
                        line.dialogue.prefix = std::string(d->prefix);
                        line.dialogue.fields.assign(d->fields.begin(), d->fields.end());
                        // The indexes are kept with each line, as a later Format line may give the
                        // fields another order.
                        line.dialogue.start = format.start;
                        line.dialogue.end = format.end;
                        line.dialogue.text = format.text;
                        line.dialogue.startMs = d->startMs;
                        line.dialogue.endMs = d->endMs;
                      }
                      doc->lines.push_back(std::move(line));
                    });
}

std::string WriteDocument(const Document& doc) {
  std::string out;
  for (const ScriptLine& l : doc.lines) {
    // While raw holds anything it wins, so an edit to the dialogue shows only once raw is cleared.
    if (!l.raw.empty() || !l.isDialogue) {
      out += l.raw;
      continue;
    }
    // A Dialogue line written anew: its fields (the text among them), the times
    // from the dialogue's.
    const Dialogue& d = l.dialogue;
    out += d.prefix.empty() ? std::string("Dialogue: ") : d.prefix;
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
      if (i > 0) out += ',';
      // The times come from startMs and endMs; changing the Start or End string among the fields
      // has no effect. A rewritten "0:00:01.234" becomes "0:00:01.23".
      if (i == d.start) {
        out += FormatTime(d.startMs);
      } else if (i == d.end) {
        out += FormatTime(d.endMs);
      } else {
        out += d.fields[i];
      }
    }
    // A last line that was read without a line end gains CR LF when it is written from its fields.
    out += l.lineEnd.empty() ? "\r\n" : l.lineEnd;
  }
  return out;
}

ReadOutcome ReadEntries(std::string_view text, CharRules rules, EntrySink sink, void* context) {
  ReadOutcome out;
  TextHolder holder;
  holder.rules = rules;
  char start[entries::kTimeTextSize];
  char stop[entries::kTimeTextSize];
  // Splits milliseconds into the four fields of the colon form: 3723004 becomes 1, 2, 3 and 4.
  auto colon = [](std::int32_t ms, char* to) {
    return entries::FormatColonTimeText(ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, to);
  };
  ReadReport report;
  const bool script = ScanScript(
      text, &report,
      [&](std::string_view, std::string_view, std::int64_t, const DialogueView* d, const EventFormat& format) {
        // Other lines and unreadable dialogues yield no entry; the latter are counted in report
        // and passed on at the end.
        if (d == nullptr) return;
        ClearText(&holder);
        // Line by line, so that a cut keeps each line break whole; a zero byte ends its
        // line, as in the other readers.
        std::string_view rest = d->fields[format.text];
        for (bool first = true;; first = false) {
          const std::size_t br = rest.find("\\N");
          // The break goes in before each piece after the first, so a "\N" at the end of the text
          // still leaves an empty last line.
          if (!first) AppendLineBreak(&holder);
          const std::string_view line = rest.substr(0, br);
          AppendLineText(&holder, line.substr(0, line.find('\0')), false);
          if (br == std::string_view::npos) break;
          rest.remove_prefix(br + 2);
        }
        out.cut += holder.full;
        const std::size_t startLength = colon(d->startMs, start);
        const std::size_t stopLength = colon(d->endMs, stop);
        // The three views point into start, stop and holder, which the next Dialogue line
        // overwrites, so they hold good only during this call.
        sink(context, EntryTexts{{std::string_view(start, startLength), std::string_view(stop, stopLength),
                                  std::string_view(holder.text, static_cast<std::size_t>(holder.length))},
                                 {}});
        ++out.entries;
      });
  if (!script) {
    out.stoppedLine = 1;
    return out;
  }
  // Unreadable dialogues do not make the reading incomplete; they are reported as skipped, with
  // the line of the first.
  out.complete = true;
  out.skipped = report.unreadable;
  out.firstSkippedLine = report.firstUnreadableLine;
  return out;
}

// Goes out once, before the first WriteEntry. The events section is last, so entries simply follow
// it, and its Format line must keep the field order that WriteEntry uses.
void WriteHeader(TextWriter* w) {
  WriteText(
      w,
      "[Script Info]\n"
      "ScriptType: v4.00+\n"
      "PlayResX: 384\n"
      "PlayResY: 288\n"
      "\n"
      "[V4+ Styles]\n"
      "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
      "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
      "MarginR, MarginV, Encoding\n"
      "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,10,10,"
      "10,1\n"
      "\n"
      "[Events]\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
}

// Fills the ten fields of the header's Format line: layer 0, the times, style Default, an empty
// name, three zero margins, an empty effect and the text. The text must stay last, since its
// commas are not escaped.
void WriteEntry(TextWriter* w, std::string_view start, std::string_view end, std::string_view text) {
  auto ms = [](std::string_view t) {
    // Clamped while still 64 bits wide, so that narrowing cannot wrap. A negative time becomes 0,
    // and the upper bound is the largest time ReadTime accepts.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(entries::TimeTextMilliseconds(t), 0, scan::kMaxTime));
  };
  WriteText(w, "Dialogue: 0," + FormatTime(ms(start)) + "," + FormatTime(ms(end)) + ",Default,,0,0,0,," +
                   AssText(text) + "\n");
}

}  // namespace subfiles::ass
