// The check subcommand: a file read through the editor's readers, measured and
// checked against a preset (or the author's rules from the settings file).
#include "app/check_command.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "encoding/codepage.h"
#include "formats/file_text.h"
#include "formats/reading.h"
#include "formats/subtitle_format.h"
#include "readability/rule_settings.h"
#include "readability/rules.h"
#include "settings/settings_file.h"
#include "timetext/time_text.h"

namespace app {

// Measures every entry of one subtitle file against a set of reading rules and prints one line per
// problem. RunCheckCommand settles the arguments first, then the rules, then loads the whole file
// into memory, finds its format and encoding, and lets ReadEntries call Collect once per entry to
// build the rows that CheckRows judges. The rules have to be known before reading, because Collect
// measures text with a width taken from them. Problems go to out; usage errors and warnings about
// unread parts go to err, so the listing can be piped on its own.
const char kCheckUsage[] =
    "Usage: kirvo check FILE [--rules PRESET] [--fps RATE]\n"
    "Lists the reading problems of a subtitle file (reading speed, line length, lines,\n"
    "duration, gaps, overlaps, empty rows): one line each, row, kind, figure and limit.\n"
    "PRESET is ja (Japanese subtitles), en (English) or own (the rules of 設定 → 字幕の基準);\n"
    "without it, the rules chosen there. RATE (frames a second, default 29.971) reads\n"
    "MicroDVD frames and measures the gap unless the rules give a rate of their own.\n"
    "Exit status 0: nothing found; 1: problems found; 2: bad arguments or no subtitles.\n";

namespace {

// The context ReadEntries hands back to Collect through its void pointer. RunCheckCommand fills it
// by position, so the order of the fields matters.
struct Collected {
  subfiles::CharRules rules;
  std::uint32_t halfWidth;
  // Borrowed: the vector belongs to RunCheckCommand and has to outlive the read.
  std::vector<readability::RowFigures>* rows;
};

// The context must point to a Collected. Each call appends one row, so a row's place in the vector
// is the order in which its entry was read.
void Collect(void* context, const subfiles::EntryTexts& entry) {
  auto* c = static_cast<Collected*>(context);
  readability::RowFigures r;
  // The readers deliver times as text; the checks work on milliseconds.
  r.startMs = entries::TimeTextMilliseconds(entry.start());
  r.endMs = entries::TimeTextMilliseconds(entry.end());
  r.text = readability::MeasureText(c->rules, entry.text(), c->halfWidth);
  c->rows->push_back(r);
}

// Returns the status for bad arguments, so that a caller can report and leave in one statement.
int Usage(std::FILE* err, const std::string& what) {
  std::fprintf(err, "kirvo check: %s\n%s", what.c_str(), kCheckUsage);
  return 2;
}

}  // namespace

int RunCheckCommand(std::span<const std::string> args, std::FILE* out, std::FILE* err) {
  std::string file;
  std::string preset;
  // In thousandths of a frame a second: 29971 is 29.971.
  std::int32_t frameRate = 29971;
  // Options may stand before or after the file name, and a repeated option's last value counts.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--rules" || a == "--fps") {
      if (i + 1 >= args.size()) return Usage(err, a + " needs a value");
      // Steps past the value, so it is taken as it stands even when it begins with '-'.
      const std::string& v = args[++i];
      if (a == "--rules") {
        preset = v;
      } else {
        const entries::FrameRateText rate = entries::ReadFrameRateText(v);
        // frameRate is assigned inside the test; text that is not wholly a number, or a rate of
        // zero or less, ends the command here, so later code can count on a positive rate.
        if (!rate.whole || (frameRate = rate.thousandths) <= 0) return Usage(err, "not a frame rate: " + v);
      }
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" is not an option here; it falls through and is taken as the file name.
      return Usage(err, "unknown option: " + a);
    } else if (!file.empty()) {
      return Usage(err, "one file only");
    } else {
      file = a;
    }
  }
  if (file.empty()) return Usage(err, "no file named");

  readability::Rules rules;
  // The settings file is read only for these two cases; with ja or en its contents have no
  // influence on the result.
  if (preset.empty() || preset == readability::kOwnRulesKey) {
    const settings::LoadResult loaded = settings::LoadSettingsFile(settings::SettingsFilePath());
    const readability::RuleChoice choice = readability::RulesFromIni(loaded.ini);
    // No --rules means the rules chosen in the settings; "own" means the author's rules even when
    // the settings choose a preset.
    rules = preset.empty() ? choice.rules : choice.own;
  } else if (const readability::Preset* p = readability::FindPreset(preset)) {
    rules = p->rules;
  } else {
    return Usage(err, "unknown rules: " + preset + " (ja, en or own)");
  }

  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened ends with status 2, as bad arguments do, because 1 is kept for
  // problems found.
  if (!in) return Usage(err, file + ": " + std::strerror(errno));
  std::ostringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  // Looks at kDetectionSize bytes at most; the smaller of the two sizes keeps a short file from
  // being read past its end.
  const subfiles::SubtitleFormat* format =
      subfiles::DetectFormatOfBytes(bytes.data(), std::min(bytes.size(), subfiles::kDetectionSize));
  if (format == nullptr) return Usage(err, file + ": not a MicroDVD or SubRip file");
  const subfiles::Encoding encoding = subfiles::FileEncoding(bytes, true, plat::CodePageEncoding());
  const std::string text = subfiles::FileTextOfBytes(bytes, encoding);
  subfiles::TextReader reader;
  subfiles::OpenMemoryReader(&reader, text.data(), text.size());
  std::vector<readability::RowFigures> rows;
  Collected sink{encoding.rules, rules.HalfWidthHalves(), &rows};
  const subfiles::ReadOutcome outcome =
      subfiles::ReadEntries(&reader, *format, frameRate, encoding.rules, Collect, &sink);
  subfiles::CloseTextReader(&reader);
  // Neither this warning nor the next changes the exit status: a file read in part still gives 0
  // when the rows that were read have no problem.
  if (!outcome.complete)
    std::fprintf(err, "kirvo check: %s: reading stopped at line %lld; the rows before it are checked\n", file.c_str(),
                 static_cast<long long>(outcome.stoppedLine));
  if (outcome.skipped > 0)
    std::fprintf(err, "kirvo check: %s: %lld blocks could not be read (the first at line %lld) and are not checked\n",
                 file.c_str(), static_cast<long long>(outcome.skipped),
                 static_cast<long long>(outcome.firstSkippedLine));

  // The rate from --fps is only offered here: a rate set in the rules takes its place when the gap
  // is measured.
  const std::vector<readability::Problem> problems =
      readability::CheckRows(rules, readability::GapFrameRate(rules, frameRate), rows);
  for (const readability::Problem& p : problems) {
    // p.row counts from 0 while the listing counts from 1, so the first row read prints as 1.
    std::fprintf(out, "%s:%d: %s", file.c_str(), p.row + 1, readability::KindName(p.kind).c_str());
    const std::string figure = readability::FormatFigure(p.kind, p.figure);
    // A kind whose figure formats to nothing prints its name alone, without a limit.
    if (!figure.empty())
      std::fprintf(out, ": %s (基準 %s)", figure.c_str(), readability::FormatFigure(p.kind, p.limit).c_str());
    std::fputc('\n', out);
  }
  return problems.empty() ? 0 : 1;
}

}  // namespace app
