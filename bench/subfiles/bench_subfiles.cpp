// Speed and memory of loading and saving subtitle files, headless, and the plain
// operations they are compared with. One measurement per run, so that the peak
// memory printed belongs to it; compare.py runs the rounds and prints the ratios.
//
//   bench_subfiles generate srt|sub|vtt|ass ENTRIES OUT   write a test file
//   bench_subfiles load FILE                      LoadSubtitleFile into the table
//   bench_subfiles read FILE                      the readers alone, no table
//   bench_subfiles read-whole FILE                the WebVTT or ASS reader alone: the file read whole, its entries
//   bench_subfiles detect FILE                    the first MiB read and its encoding found
//   bench_subfiles save FILE OUT srt|sub          load (not timed), then SaveSubtitleFile
//   bench_subfiles convert FILE LABEL             load (not timed), then the table converted
//                                                 to the encoding of the menu's LABEL
//   bench_subfiles fgets FILE                     fgets with a 4096-byte buffer
//   bench_subfiles write FILE OUT                 write(2) of FILE's bytes, fsync, close
//
// Each prints one line of key=value pairs: seconds, bytes, entries, peak_kb (the
// process's own high-water mark, which an exec does not carry over from the
// parent as getrusage would) and base_kb (the resident size when the timed part
// began, so that peak_kb - base_kb is what the operation itself needed).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_dialog.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "formats/ass.h"
#include "formats/file_text.h"
#include "formats/microdvd.h"
#include "formats/reading.h"
#include "formats/subrip.h"
#include "formats/subtitle_format.h"
#include "formats/webvtt.h"
#include "headless/headless_host.h"
#include "subfiles/opening.h"
#include "subfiles/saving.h"
#include "ui/resources.h"
#include "ui/shell.h"
#include "winapi/window.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A "Name:   N kB" line of /proc/self/status.
long StatusKb(const char* name) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  const std::size_t n = std::strlen(name);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
      kb = std::atol(line + n + 1);
      break;
    }
  }
  std::fclose(f);
  return kb;
}

long PeakKb() { return StatusKb("VmHWM"); }

long g_baseKb = 0;
// Marks the start of the timed part; returns the clock.
Clock::time_point Start() {
  g_baseKb = StatusKb("VmRSS");
  return Clock::now();
}

long long FileSize(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  long long n = std::ftell(f);
  std::fclose(f);
  return n;
}

void Report(const char* what, double seconds, long long bytes, long long entries) {
  std::printf("op=%s seconds=%.6f bytes=%lld entries=%lld peak_kb=%ld base_kb=%ld\n", what, seconds, bytes, entries,
              PeakKb(), g_baseKb);
}

// Texts of the generated files: ASCII and Japanese (UTF-8), one or two lines.
const char* const kTexts[] = {
    "I always wanted to leave my country",
    "\xE3\x81\x93\xE3\x82\x8C\xE3\x81\xAF\xE5\xAD\x97\xE5\xB9\x95\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE3"
    "\x81\xA7\xE3\x81\x99",  // これは字幕のテストです
    "and go somewhere else.",
    "Who are you?|\xE3\x81\x82\xE3\x81\xAA\xE3\x81\x9F\xE3\x81\xAF\xE8\xAA\xB0\xEF\xBC\x9F",  // あなたは誰？
};

int Generate(const std::string& kind, long long count, const char* out) {
  FILE* f = std::fopen(out, "wb");
  if (!f) return 1;
  for (long long i = 0; i < count; ++i) {
    const char* text = kTexts[i % 4];
    // Times below 100 hours, as in real files.
    long long startMs = i * 2500 % 360000000, endMs = startMs + 2000;
    if (kind == "ass") {
      std::string t = text;
      for (std::size_t p; (p = t.find('|')) != std::string::npos;) t.replace(p, 1, "\\N");
      auto stamp = [](long long ms, char* buf) {
        std::snprintf(buf, 32, "%lld:%02lld:%02lld.%02lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                      ms % 1000 / 10);
      };
      char a[32], b[32];
      stamp(startMs, a);
      stamp(endMs, b);
      if (i == 0) {
        std::fputs(
            "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[Events]\r\n"
            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n",
            f);
      }
      std::fprintf(f, "Dialogue: 0,%s,%s,Default,,0,0,0,,%s\r\n", a, b, t.c_str());
    } else if (kind == "vtt") {
      std::string t = text;
      for (std::size_t p; (p = t.find('|')) != std::string::npos;) t.replace(p, 1, "\r\n");
      auto stamp = [](long long ms, char* buf) {
        std::snprintf(buf, 32, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
      };
      char a[32], b[32];
      stamp(startMs, a);
      stamp(endMs, b);
      if (i == 0) std::fputs("WEBVTT\r\n\r\n", f);
      std::fprintf(f, "%s --> %s\r\n%s\r\n\r\n", a, b, t.c_str());
    } else if (kind == "srt") {
      std::string t = text;
      for (std::size_t p; (p = t.find('|')) != std::string::npos;) t.replace(p, 1, "\r\n");
      auto stamp = [](long long ms, char* buf) {
        std::snprintf(buf, 32, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
      };
      char a[32], b[32];
      stamp(startMs, a);
      stamp(endMs, b);
      std::fprintf(f, "%lld\r\n%s --> %s\r\n%s\r\n\r\n", i + 1, a, b, t.c_str());
    } else {
      std::fprintf(f, "{%lld}{%lld}%s\r\n", startMs * 24 / 1000, endMs * 24 / 1000, text);
    }
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

struct Dialog {
  plat::HeadlessHost host;
  plat::Window dlg = nullptr;
  Dialog() {
    ui::SetInstanceHandle(ui::ProgramInstance());
    dlg = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
  }
  ~Dialog() { plat::DestroyDialog(dlg); }
};

void CountEntry(void* context, const subfiles::EntryTexts&) { ++*static_cast<long long*>(context); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: see the head of bench_subfiles.cpp\n");
    return 2;
  }
  const std::string op = argv[1];
  const char* file = argv[2];
  if (op == "generate" && argc == 5) return Generate(argv[2], std::atoll(argv[3]), argv[4]);

  if (op == "fgets") {
    auto t0 = Start();
    FILE* f = std::fopen(file, "r");
    if (!f) return 1;
    char line[4096];
    long long lines = 0;
    while (std::fgets(line, sizeof line, f)) ++lines;
    std::fclose(f);
    Report("fgets", Since(t0), FileSize(file), lines);
    return 0;
  }
  if (op == "write" && argc == 4) {
    std::vector<char> bytes(static_cast<std::size_t>(FileSize(file)));
    FILE* f = std::fopen(file, "rb");
    if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 1;
    std::fclose(f);
    auto t0 = Start();
    int fd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 1;
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t n = std::min<std::size_t>(65536, bytes.size() - at);
      if (::write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) return 1;
      at += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) return 1;
    Report("write", Since(t0), static_cast<long long>(bytes.size()), 0);
    return 0;
  }
  if (op == "read") {
    const subfiles::SubtitleFormat* format = subfiles::DetectFileFormat(file);
    auto t0 = Start();
    subfiles::TextReader r;
    if (format == nullptr || !subfiles::OpenTextReader(&r, file)) return 1;
    long long entries = 0;
    subfiles::ReadOutcome out =
        subfiles::ReadEntries(&r, *format, 23976, subfiles::CharRules::Utf8, CountEntry, &entries);
    subfiles::CloseTextReader(&r);
    Report("read", Since(t0), FileSize(file), entries);
    return out.complete ? 0 : 1;
  }
  if (op == "read-whole") {
    auto t0 = Start();
    std::string bytes(static_cast<std::size_t>(FileSize(file)), '\0');
    FILE* f = std::fopen(file, "rb");
    if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 1;
    std::fclose(f);
    const double read = Since(t0);
    long long entries = 0;
    subfiles::ReadOutcome out =
        subfiles::ass::IsScriptStart(bytes)
            ? subfiles::ass::ReadEntries(bytes, subfiles::CharRules::Utf8, CountEntry, &entries)
            : subfiles::webvtt::ReadEntries(bytes, subfiles::CharRules::Utf8, CountEntry, &entries);
    Report("read-whole", Since(t0), FileSize(file), entries);
    std::printf("file_read_seconds=%f\n", read);
    return out.complete ? 0 : 1;
  }
  if (op == "detect") {
    auto t0 = Clock::now();
    subfiles::FileText text;
    if (!subfiles::ReadFileText(file, true, subfiles::StandardEncodings()[0], &text)) return 1;
    Report("detect", Since(t0), static_cast<long long>(text.head.size()), 0);
    std::printf("encoding=%s\n", text.encoding.label.c_str());
    return 0;
  }
  if (op == "load") {
    Dialog d;
    auto t0 = Start();
    subfiles::LoadSubtitleFile(d.dlg, file);
    double s = Since(t0);
    Report("load", s, FileSize(file), entries::GetEntryCount(d.dlg));
    return 0;
  }
  if (op == "save" && argc == 5) {
    Dialog d;
    subfiles::LoadSubtitleFile(d.dlg, file);
    entries::SettingsOf(d.dlg).outputFormat =
        std::strcmp(argv[4], "srt") == 0 ? &subfiles::subrip::kFormat : &subfiles::microdvd::kFormat;
    auto t0 = Start();
    subfiles::SaveSubtitleFile(d.dlg, argv[3]);
    double s = Since(t0);
    Report("save", s, FileSize(argv[3]), entries::GetEntryCount(d.dlg));
    return 0;
  }
  if (op == "convert" && argc == 4) {
    Dialog d;
    subfiles::LoadSubtitleFile(d.dlg, file);
    const subfiles::Encoding* to = nullptr;
    for (const subfiles::Encoding& e : subfiles::StandardEncodings()) {
      if (e.label == argv[3]) to = &e;
    }
    if (to == nullptr) return 2;
    auto t0 = Start();
    entries::ConvertTableEncoding(d.dlg, *to);
    double s = Since(t0);
    Report("convert", s, FileSize(file), entries::GetEntryCount(d.dlg));
    return 0;
  }
  std::fprintf(stderr, "unknown operation\n");
  return 2;
}
