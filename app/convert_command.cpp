// The convert subcommand: a file read as the editor loads it into an empty table
// (its encoding found or given, its format found from its text), its entries written
// as the editor saves rows, in the same encoding and line ends.
#include "app/convert_command.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "encoding/codepage.h"
#include "formats/ass.h"
#include "formats/file_text.h"
#include "formats/reading.h"
#include "formats/subtitle_format.h"
#include "formats/text_stream.h"
#include "formats/webvtt.h"
#include "subfiles/replace_file.h"
#include "timetext/time_text.h"

namespace app {

// Converts one subtitle file into another format while keeping its encoding and line ends.
// RunConvertCommand settles the arguments and the output format, loads and decodes IN in memory,
// picks a reader by the text's own form, and has Collect gather the entries as rows of text. Only
// then is OUT begun, through a replacement that is committed after a successful flush and aborted
// otherwise. The input format therefore never depends on IN's name, and the output format comes
// from --format or, without it, OUT's extension.
const char kConvertUsage[] =
    "Usage: kirvo convert IN OUT [--fps RATE] [--encoding E] [--format F]\n"
    "Writes the subtitles of IN (SubRip, MicroDVD, WebVTT, ASS or SSA, found from its\n"
    "text) to OUT in the format F names, or OUT's extension: srt, sub, vtt, ass or ssa.\n"
    "RATE (frames a second, default 29.971) reads and writes MicroDVD frames. E names\n"
    "IN's encoding (an iconv name such as CP932); without it, it is found as the editor\n"
    "finds it. OUT is written in IN's encoding and line ends.\n"
    "Exit status 0: written; 1: IN could not be read or OUT written; 2: bad arguments.\n";

namespace {

// A format of the formats' table, named by its first extension ("srt", "sub"), or
// WebVTT or ASS, which are read and written here on their own.
struct Format {
  // Points into the formats' table and is not owned; null when other names the format.
  const subfiles::SubtitleFormat* table = nullptr;
  enum Other : unsigned char { None, WebVtt, Ass } other = None;
  bool Known() const { return table != nullptr || other != None; }
};

// Takes a name without its dot, in any mix of capitals; an unmatched name gives a Format whose
// Known() is false.
Format FormatOfName(std::string_view name) {
  std::string lower(name);
  // Only A to Z are changed, so the result does not depend on the locale.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const subfiles::SubtitleFormat* f : subfiles::SubtitleFormats()) {
    // The table's extensions begin with a dot, which substr(1) drops: ".srt" is compared as "srt".
    if (f->extensions[0].substr(1) == lower) return Format{f};
  }
  if (lower == "vtt") return Format{nullptr, Format::WebVtt};
  // Both names lead to the same writer.
  if (lower == "ass" || lower == "ssa") return Format{nullptr, Format::Ass};
  return Format{};
}

// A dot counts only after the last slash: "out.d/film" has no extension, while "out.d/film.vtt"
// gives "vtt".
Format FormatOfPath(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Format{};
  return FormatOfName(std::string_view(path).substr(dot + 1));
}

// One entry, its times kept as the text the reader gave; whichever writer is chosen takes them in
// that form.
struct Row {
  std::string start, end, text;
};

// Makes strings of its own from the entry's texts, because the rows are written after the reader
// is closed.
void Collect(void* context, const subfiles::EntryTexts& e) {
  static_cast<std::vector<Row>*>(context)->push_back(
      {std::string(e.start()), std::string(e.end()), std::string(e.text())});
}

int Usage(std::FILE* err, const std::string& what) {
  std::fprintf(err, "kirvo convert: %s\n%s", what.c_str(), kConvertUsage);
  return 2;
}

// The editor's message for a file, on one line.
int Fail(std::FILE* err, const std::string& file, const char* message) {
  std::fprintf(err, "kirvo convert: %s: %s\n", file.c_str(), message);
  return 1;
}

}  // namespace

int RunConvertCommand(std::span<const std::string> args, std::FILE* out, std::FILE* err) {
  (void)out;
  std::vector<std::string> files;
  // Thousandths of a frame a second, used for reading IN as well as for writing OUT.
  std::int32_t frameRate = 29971;
  std::string charset;
  Format format;
  // Tells a format set by --format from the empty default, so that OUT's extension is consulted
  // only when needed.
  bool formatGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--fps" || a == "--encoding" || a == "--format") {
      if (i + 1 >= args.size()) return Usage(err, a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--fps") {
        const entries::FrameRateText rate = entries::ReadFrameRateText(v);
        if (!rate.whole || (frameRate = rate.thousandths) <= 0) return Usage(err, "not a frame rate: " + v);
      } else if (a == "--encoding") {
        // Checked while the arguments are read, so a name that will not do ends in the usage
        // before a file is opened.
        if (!subfiles::KeepsAscii(v)) return Usage(err, "not an encoding the editor reads: " + v);
        charset = v;
      } else {
        // The assignment sits inside the test; a failed lookup returns at once, so an unknown
        // format never reaches the writing below.
        if (!(format = FormatOfName(v)).Known())
          return Usage(err, "unknown format: " + v + " (srt, sub, vtt, ass or ssa)");
        formatGiven = true;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage(err, "unknown option: " + a);
    } else {
      files.push_back(a);
    }
  }
  // Counted after the loop, so that a bad option is reported ahead of a wrong number of files.
  if (files.size() != 2) return Usage(err, files.size() < 2 ? "IN and OUT are needed" : "two files only");
  const std::string& in = files[0];
  const std::string& target = files[1];
  // With --format given, the left side is false and OUT's name is not looked at: any extension, or
  // none, will do.
  if (!formatGiven && !(format = FormatOfPath(target)).Known())
    return Usage(err, "no format for " + target + ": name it with --format");

  std::ifstream stream(in, std::ios::binary);
  if (!stream) return Fail(err, in, "ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。");
  std::ostringstream s;
  s << stream.rdbuf();
  const std::string bytes = s.str();
  // An empty charset means --encoding was not given and the encoding is to be found from the
  // bytes; otherwise the named one is used without detection.
  const subfiles::Encoding encoding = charset.empty()
                                          ? subfiles::FileEncoding(bytes, true, plat::CodePageEncoding())
                                          : subfiles::FileEncoding(bytes, false, subfiles::EncodingOfCharset(charset));
  const std::string text = subfiles::FileTextOfBytes(bytes, encoding);

  // The readers, by the text's own form.
  std::vector<Row> rows;
  subfiles::ReadOutcome outcome;
  // Runs on the decoded text, not on the file's bytes. Its result is used only when the text
  // starts neither as WebVTT nor as an ASS script, so those two tests take precedence over the
  // table.
  const subfiles::SubtitleFormat* found =
      subfiles::DetectFormatOfBytes(text.data(), std::min(text.size(), subfiles::kDetectionSize));
  if (subfiles::webvtt::IsWebVttStart(text)) {
    outcome = subfiles::webvtt::ReadEntries(text, encoding.rules, Collect, &rows);
  } else if (subfiles::ass::IsScriptStart(text)) {
    outcome = subfiles::ass::ReadEntries(text, encoding.rules, Collect, &rows);
  } else if (found != nullptr) {
    subfiles::TextReader reader;
    subfiles::OpenMemoryReader(&reader, text.data(), text.size());
    outcome = subfiles::ReadEntries(&reader, *found, frameRate, encoding.rules, Collect, &rows);
    subfiles::CloseTextReader(&reader);
  } else {
    // Returns before OUT is begun, so an existing OUT stays as it was.
    return Fail(err, in, "非対応ﾌｫｰﾏｯﾄです。");
  }
  // What the editor's completion message would say beyond 読み込み完了。
  if (!outcome.complete)
    std::fprintf(err, "kirvo convert: %s: %lld行目で読み込みを中止しました。\n", in.c_str(),
                 static_cast<long long>(outcome.stoppedLine));
  if (outcome.skipped > 0)
    std::fprintf(err, "kirvo convert: %s: %lld 個の字幕を読めませんでした（最初は %lld 行目）\n", in.c_str(),
                 static_cast<long long>(outcome.skipped), static_cast<long long>(outcome.firstSkippedLine));
  if (outcome.cut > 0)
    std::fprintf(err, "kirvo convert: %s: %lld 個の字幕が 2047 バイトを超えたため切り詰めました\n", in.c_str(),
                 static_cast<long long>(outcome.cut));

  subfiles::ReplaceFile file;
  // IN is wholly in memory by now, so IN and OUT may name the same file.
  if (!subfiles::BeginReplaceFile(target, &file)) return Fail(err, target, "ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。");
  subfiles::TextWriter w;
  subfiles::OpenTextWriter(&w, file.fd, encoding.form, subfiles::LineEndsOfText(text));
  if (format.table != nullptr) {
    // The table's writer takes one flat list, three texts to a row: row i has its start at 3i, its
    // end at 3i+1 and its text at 3i+2, so two rows make six texts. The views point into rows,
    // which must not change until write returns.
    std::vector<std::string_view> texts;
    texts.reserve(3 * rows.size());
    for (const Row& r : rows) texts.insert(texts.end(), {r.start, r.end, r.text});
    subfiles::WriteSetup setup;
    setup.frameRate = frameRate;
    format.table->write(&w, setup, 0, texts);
  } else {
    if (format.other == Format::WebVtt) subfiles::webvtt::WriteHeader(&w);
    if (format.other == Format::Ass) subfiles::ass::WriteHeader(&w);
    // These two formats are written a row at a time after their header, which has to go out first.
    for (const Row& r : rows) {
      if (format.other == Format::WebVtt) subfiles::webvtt::WriteEntry(&w, r.start, r.end, r.text);
      if (format.other == Format::Ass) subfiles::ass::WriteEntry(&w, r.start, r.end, r.text);
    }
  }
  // The flush decides the outcome: without its success the replacement must not be committed, or
  // OUT could end up cut short.
  bool ok = subfiles::FlushTextWriter(&w);
  // Closed in both cases, and before the commit or the abort deals with the file.
  subfiles::CloseTextWriter(&w);
  if (ok) {
    ok = subfiles::CommitReplaceFile(&file);
  } else {
    subfiles::AbortReplaceFile(&file);
  }
  return ok ? 0 : Fail(err, target, "保存に失敗しました。");
}

}  // namespace app
