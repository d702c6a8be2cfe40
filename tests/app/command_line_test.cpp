// The editor's command line: kirvo run with options, and no display to open a window on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// Runs the editor program as a child process and compares its exit status, standard output and
// standard error with expected text; one test calls the argument parser directly instead.
// RunEditor gives each run a fresh folder for the two captured streams and reads them back once
// the child has ended. TempFile supplies the input files of the check and convert tests, and since
// messages name those files, the expected text is put together at run time. A status still at -1
// means that the child was not started or did not exit normally.
struct EditorRun {
  int status = -1;
  std::string out, err;
};

// Binary mode keeps CR and LF as written, which the convert tests compare byte for byte. A file
// that cannot be opened gives an empty string, the same as an empty file.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the editor with args, without a display: an answer that needed a window fails.
EditorRun RunEditor(const std::vector<std::string>& args) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array. A folder for
  // each run keeps tests running side by side from sharing output files.
  char folder[] = "/tmp/kirvo-cli-XXXXXX";
  if (!mkdtemp(folder)) return {};
  const std::string out = std::string(folder) + "/out", err = std::string(folder) + "/err";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    // QT_QPA_PLATFORM goes too: a value such as offscreen would let a window open with no display
    // and hide the failure.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(v);
    std::vector<char*> argv{const_cast<char*>(KIRVO_EDITOR_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, and 127 differs from the 0, 1 and 2 that the tests expect.
    _exit(127);
  }
  EditorRun r;
  int status = 0;
  // A child ended by a signal leaves status at -1, so a crash cannot pass for an expected exit
  // status.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = Slurp(out);
  r.err = Slurp(err);
  // rmdir removes only an empty folder, so both files go first.
  std::remove(out.c_str());
  std::remove(err.c_str());
  rmdir(folder);
  return r;
}

TEST(CommandLine, HelpVersionAndWrongOptionsAnswerWithoutAWindow) {
  const std::string usage = app::UsageText();
  const std::string version = "Kirvo Ridaziz 1.08\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // err: the start of standard error
  };
  // Help is given even after a file name, but an unknown option wins over a --help before it: the
  // last case expects status 2 and the usage on standard error.
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"a.srt", "--help"}, 0, usage, ""},
      {{"--version"}, 0, version, ""},
      {{"--bogus"}, 2, "", "kirvo: unknown option: --bogus\n" + usage},
      {{"--help", "-x"}, 2, "", "kirvo: unknown option: -x\n" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const EditorRun r = RunEditor(c.args);
    EXPECT_EQ(r.status, c.status);
    // Both streams are compared whole, so usage sent to the wrong one fails, as does an extra
    // line.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // The cases take their usage from the same function as this test, so a changed text would still
  // match there; this pins one line of it.
  EXPECT_NE(usage.find("Usage: kirvo [FILE]..."), std::string::npos);
}

TEST(CommandLine, FilesAndTheEndOfOptions) {
  using A = app::CommandLine::Action;
  struct Case {
    std::vector<const char*> argv;
    A action;
    std::vector<std::string> files;
  };
  // A lone "-" counts as a file, and after "--" even "--help" does. The first case expects no
  // files, so the program's own name must not be listed.
  const Case cases[] = {
      {{"kirvo"}, A::Run, {}},
      {{"kirvo", "a.srt", "b.sub"}, A::Run, {"a.srt", "b.sub"}},
      {{"kirvo", "-"}, A::Run, {"-"}},
      {{"kirvo", "--", "--help", "-x.srt"}, A::Run, {"--help", "-x.srt"}},
      {{"kirvo", "--version", "--help"}, A::Help, {}},
  };
  for (const Case& c : cases) {
    const app::CommandLine line = app::ReadCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(line.action, c.action) << c.argv.back();
    EXPECT_EQ(line.files, c.files) << c.argv.back();
  }
}

// A file of the test's own, removed with its folder.
struct TempFile {
  std::string folder, path;
  TempFile(const std::string& name, const std::string& bytes) {
    char f[] = "/tmp/kirvo-check-XXXXXX";
    if (mkdtemp(f)) folder = f;
    path = folder + "/" + name;
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before an editor is started on it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The folder goes only if nothing else is left in it, so a test that writes an output beside the
  // input removes that output first.
  ~TempFile() {
    std::remove(path.c_str());
    rmdir(folder.c_str());
  }
};

TEST(CommandLine, CheckListsTheReadingProblemsWithoutAWindow) {
  // Row 1 is read at 8 characters a second; row 2 ends 10 ms before row 3; row 3
  // is empty; row 4 passes.
  const TempFile file("a.srt",
                      "1\r\n00:00:01,000 --> 00:00:02,000\r\n一二三四五六七八\r\n\r\n"
                      "2\r\n00:00:05,000 --> 00:00:06,000\r\nabc\r\n\r\n"
                      "3\r\n00:00:06,010 --> 00:00:08,000\r\n<i> </i>\r\n\r\n"
                      "4\r\n00:00:09,000 --> 00:00:11,000\r\nok\r\n\r\n");
  const EditorRun ja = RunEditor({"check", file.path, "--rules", "ja"});
  // Status 1 says that problems were found; a file without any gives 0 and a refused command line
  // gives 2.
  EXPECT_EQ(ja.status, 1);
  // Each line starts with the path and the row. Row 1 has eight characters in one second, hence
  // 8.0; row 2 ends at 6.000 and row 3 starts at 6.010, hence 10 ms; row 3 holds only tags and a
  // space, which counts as empty.
  EXPECT_EQ(ja.out, file.path + ":1: 読む速さ: 8.0文字/秒 (基準 4.0文字/秒)\n" + file.path +
                        ":2: 間隔が狭い: 10ms (基準 67ms)\n" + file.path + ":3: 空の字幕\n");
  EXPECT_EQ(ja.err, "");
  // English reads every letter as one, 17 a second, and at 25 frames a second the
  // least gap is 80 ms.
  const EditorRun en = RunEditor({"check", "--fps", "25", "--rules", "en", file.path});
  EXPECT_EQ(en.status, 1);
  // Row 1's eight letters a second stay under 17, so its line is gone. The 10 ms gap is now held
  // against 80 ms, two frames of 40 ms. The file name comes last here, after the options.
  EXPECT_EQ(en.out, file.path + ":2: 間隔が狭い: 10ms (基準 80ms)\n" + file.path + ":3: 空の字幕\n");

  const TempFile clean("b.srt", "1\r\n00:00:01,000 --> 00:00:03,000\r\nfine\r\n\r\n");
  const EditorRun ok = RunEditor({"check", clean.path, "--rules", "ja"});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "");
  // A block that cannot be read is passed over, and said.
  const TempFile part("d.srt", "1\r\n00:00:01,000 --> 00:00:03,000\r\nfine\r\n\r\n\r\n2\r\n-00:00:04,000 --> x\r\n");
  const EditorRun passed = RunEditor({"check", part.path, "--rules", "ja"});
  // An unreadable block is not a reading problem: the status stays 0 and the notice goes to
  // standard error, leaving the list of problems empty.
  EXPECT_EQ(passed.status, 0);
  EXPECT_EQ(passed.out, "");
  EXPECT_EQ(passed.err,
            "kirvo check: " + part.path + ": 1 blocks could not be read (the first at line 6) and are not checked\n");
}

TEST(CommandLine, CheckRefusesBadArgumentsWithItsUsage) {
  const TempFile clean("b.srt", "1\r\n00:00:01,000 --> 00:00:03,000\r\nfine\r\n\r\n");
  const TempFile words("c.txt", "just words\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;  // the first line of standard error
  };
  // Unlike convert, check answers 2 for a missing or unrecognised file as well, since 1 already
  // means that problems were found.
  const Case cases[] = {
      {{"check"}, "kirvo check: no file named"},
      {{"check", clean.path, "--rules"}, "kirvo check: --rules needs a value"},
      {{"check", clean.path, "--rules", "fr"}, "kirvo check: unknown rules: fr (ja, en or own)"},
      {{"check", clean.path, "--fps", "fast"}, "kirvo check: not a frame rate: fast"},
      {{"check", clean.path, "--bogus"}, "kirvo check: unknown option: --bogus"},
      {{"check", clean.path, clean.path}, "kirvo check: one file only"},
      {{"check", "/nonexistent/x.srt"}, "kirvo check: /nonexistent/x.srt: No such file or directory"},
      {{"check", words.path}, "kirvo check: " + words.path + ": not a MicroDVD or SubRip file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const EditorRun r = RunEditor(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Only the first line is compared, as the usage follows it on the same stream; the next check
    // looks for that.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    EXPECT_NE(r.err.find("Usage: kirvo check FILE"), std::string::npos);
  }
  // The editor's own usage lists the subcommand.
  EXPECT_NE(app::UsageText().find("Usage: kirvo check FILE"), std::string::npos);
}

// kirvo convert: every format in, every format out, through the editor's readers
// and writers; the file's encoding and line ends kept.
TEST(CommandLine, ConvertWritesTheFormatOutsExtensionNames) {
  // The same two subtitles are written out in each format below, so one text serves as the input
  // of one case and the expected output of another.
  const std::string srt =
      "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\nWorld\r\n\r\n2\r\n00:00:03,000 --> "
      "00:00:04,000\r\n<i>x</i>\r\n\r\n";
  const std::string vtt =
      "WEBVTT\r\n\r\n00:00:01.000 --> 00:00:02.500\r\nHello\r\nWorld\r\n\r\n00:00:03.000 --> "
      "00:00:04.000\r\n<i>x</i>\r\n";
  // ASS times have hundredths, so 2,500 becomes 2.50, and a line break inside a subtitle is
  // written \N.
  const std::string assEvents =
      "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hello\\NWorld\r\n"
      "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,<i>x</i>\r\n";
  // Frames at 30 a second: 1.0 s is 30, 2.5 s is 75, 3 s is 90 and 4 s is 120. All are whole, so
  // the way back to SubRip gives the same times.
  const std::string sub = "{30}{75}Hello|World\r\n{90}{120}<i>x</i>\r\n";
  const TempFile inSrt("in.srt", srt), inVtt("in.vtt", vtt), inSub("in.sub", sub);
  const TempFile inAss("in.ass",
                       "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[Events]\r\n"
                       "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n" +
                           assEvents);
  struct Case {
    // A pointer, because a copied TempFile would remove the file when the copy is destroyed.
    const TempFile* in;
    const char* out;
    std::vector<std::string> options;
    std::string bytes;  // the whole file, or (for ASS) its end
  };
  // The two MicroDVD cases name the frame rate that ties frames to times. In the last case
  // --format decides, as .txt names no subtitle format.
  const Case cases[] = {
      {&inSrt, "a.vtt", {}, vtt},
      {&inVtt, "b.srt", {}, srt},
      {&inAss, "c.srt", {}, srt},
      {&inSrt, "d.ass", {}, assEvents},
      {&inSrt, "e.sub", {"--fps", "30"}, sub},
      {&inSub, "f.srt", {"--fps", "30"}, srt},
      {&inSrt, "g.txt", {"--format", "vtt"}, vtt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string out = c.in->folder + "/" + c.out;
    std::vector<std::string> args = {"convert", c.in->path, out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const EditorRun r = RunEditor(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string written = Slurp(out);
    // An ASS file also gets header sections that the input does not have, so only its first line
    // and its closing events are checked.
    if (std::string(c.out).ends_with(".ass")) {
      EXPECT_TRUE(written.starts_with("[Script Info]\r\n")) << written;
      EXPECT_TRUE(written.ends_with(c.bytes)) << written;
    } else {
      EXPECT_EQ(written, c.bytes);
    }
    std::remove(out.c_str());
  }
  // LF line ends and a CP932 text stay as they were; a block passed over is said.
  const TempFile cp932("j.srt", "1\n00:00:01,000 --> 00:00:02,000\n\x93\xfa\x96\x7b\x8c\xea\n\n\n2\nbad\n");
  const std::string out = cp932.folder + "/j.vtt";
  const EditorRun r = RunEditor({"convert", cp932.path, out, "--encoding", "CP932"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "kirvo convert: " + cp932.path + ": 1 個の字幕を読めませんでした（最初は 6 行目）\n");
  // The text bytes equal those of the input, so the output was not turned into UTF-8, and the
  // added WEBVTT header takes the input's LF line ends.
  EXPECT_EQ(Slurp(out), "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n\x93\xfa\x96\x7b\x8c\xea\n");
  std::remove(out.c_str());
}

TEST(CommandLine, ConvertRefusesBadArgumentsAndSaysWhatIsWrongWithAFile) {
  const TempFile clean("b.srt", "1\r\n00:00:01,000 --> 00:00:03,000\r\nfine\r\n\r\n");
  const TempFile words("c.txt", "just words\n");
  const std::string out = clean.folder + "/o.srt";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Mistakes in the command line itself: status 2, with the usage after the message. An unknown
  // extension of OUT and an unknown --format value have messages of their own.
  const Case usage[] = {
      {{"convert"}, "kirvo convert: IN and OUT are needed"},
      {{"convert", clean.path}, "kirvo convert: IN and OUT are needed"},
      {{"convert", clean.path, out, out}, "kirvo convert: two files only"},
      {{"convert", clean.path, clean.folder + "/o.doc"},
       "kirvo convert: no format for " + clean.folder + "/o.doc: name it with --format"},
      {{"convert", clean.path, out, "--format", "doc"},
       "kirvo convert: unknown format: doc (srt, sub, vtt, ass or ssa)"},
      {{"convert", clean.path, out, "--fps"}, "kirvo convert: --fps needs a value"},
      {{"convert", clean.path, out, "--fps", "fast"}, "kirvo convert: not a frame rate: fast"},
      {{"convert", clean.path, out, "--encoding", "UTF-16"}, "kirvo convert: not an encoding the editor reads: UTF-16"},
      {{"convert", clean.path, out, "--bogus"}, "kirvo convert: unknown option: --bogus"},
  };
  for (const Case& c : usage) {
    SCOPED_TRACE(c.err);
    const EditorRun r = RunEditor(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    EXPECT_NE(r.err.find("Usage: kirvo convert IN OUT"), std::string::npos);
  }
  // The arguments are well formed here, but a file cannot be opened or recognised: status 1 and no
  // usage.
  const Case files[] = {
      {{"convert", "/nonexistent/x.srt", out}, "kirvo convert: /nonexistent/x.srt: ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。\n"},
      {{"convert", words.path, out}, "kirvo convert: " + words.path + ": 非対応ﾌｫｰﾏｯﾄです。\n"},
      {{"convert", clean.path, "/nonexistent/o.srt"}, "kirvo convert: /nonexistent/o.srt: ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。\n"},
  };
  for (const Case& c : files) {
    SCOPED_TRACE(c.err);
    const EditorRun r = RunEditor(c.args);
    EXPECT_EQ(r.status, 1);
    // Compared whole, unlike the cases above, so a usage text printed after the message would
    // fail.
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_NE(app::UsageText().find("Usage: kirvo convert IN OUT"), std::string::npos);
}

}  // namespace
