// The muxer run through the main dialog on the headless host, with stand-in
// muxers written as shell scripts into a temporary current directory.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "muxrun/muxer_run.h"
#include "system/process.h"
#include "tests/muxrun/mux_test_util.h"
#include "tests/support/main_fixture.h"

namespace {

using muxtest::ReadFile;
using muxtest::WriteFile;
using muxtest::WriteScript;

constexpr unsigned kFlags = plat::chooser::kNoNetworkButton | plat::chooser::kFileMustExist |
                            plat::chooser::kPathMustExist | plat::chooser::kHideReadOnly |
                            plat::chooser::kOverwritePrompt;

// Writes every argument in brackets, one a line, beside itself.
const char kEchoArgs[] = "for a; do printf '[%s]\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n";

class MuxerRunTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    ASSERT_FALSE(dir.path().empty());
    cwd.emplace(dir.path());
    ASSERT_TRUE(cwd->ok());
  }
  void TearDown() override {
    cwd.reset();
    MainDialogTest::TearDown();
  }
  void Muxer(const std::string& body) { WriteScript(dir / "DivXMux.exe", body); }
  void Run() { EXPECT_EQ(Command(ids::kMenuMakeVideo), plat::kTrue); }
  static std::string Failed(const std::string& reason) {
    return std::string(plat::Lit("作成に失敗しました。")) + "\n" + reason;
  }
  std::string Done() const {
    return std::string(plat::Lit("作成完了。")) + "\n" + plat::Utf8ToCodePage(dir / "out.avi");
  }
  // The run ended at its count-th chooser, an Open chooser of the dialog with these
  // filters, and nothing else happened.
  void ExpectCancelledChooser(std::size_t count, const std::vector<plat::FileFilter>& filters,
                              const std::string& defaultExtension, const char* title) {
    ASSERT_EQ(host.choosers.size(), count);
    ExpectChooserRequest(count - 1, plat::ChooserKind::Open, filters, defaultExtension, kFlags);
    EXPECT_EQ(host.choosers[count - 1].request.title, plat::Lit(title));
    EXPECT_TRUE(host.messageBoxes.empty());
    EXPECT_TRUE(host.processes.empty());
  }

  muxtest::TempDir dir;
  std::optional<muxtest::ScopedCwd> cwd;
};

TEST_F(MuxerRunTest, WithoutTheMuxerOnlyTheMessageShows) {
  Run();
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(host.messageBoxes[0].owner, dlg);
  EXPECT_EQ(host.messageBoxes[0].text, plat::Lit("DivXMux.exe がありません。"));
  EXPECT_EQ(host.messageBoxes[0].caption, plat::Lit("ﾒｯｾｰｼﾞ"));
  EXPECT_EQ(host.messageBoxes[0].flags, plat::kMbOk);
  EXPECT_TRUE(host.choosers.empty());
  EXPECT_TRUE(host.processes.empty());

  // A folder of that name is no muxer either.
  ASSERT_EQ(mkdir((dir / "DivXMux.exe").c_str(), 0755), 0);
  Run();
  EXPECT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_TRUE(host.choosers.empty());
}

TEST_F(MuxerRunTest, CancelInTheVideoChooserEndsQuietly) {
  Muxer("exit 0\n");
  host.AnswerChooser(std::nullopt);
  Run();
  ExpectCancelledChooser(1, mux::VideoFilters(), "*.avi", "動画を選択");
  // Every video first: the containers the muxer reads by their usual names, then
  // AVI and DivX alone, then every file.
  const std::vector<plat::FileFilter> filters = mux::VideoFilters();
  ASSERT_EQ(filters.size(), 4u);
  EXPECT_EQ(filters[0].label, plat::Lit("動画"));
  const std::string every = ";" + filters[0].pattern + ";";
  for (const char* ext :
       {"avi", "divx", "mp4", "m4v", "mov", "mkv", "webm", "mpg", "mpeg", "vob",  "ts",   "m2ts", "flv",
        "wmv", "asf",  "ogv", "3gp", "nut", "mxf", "dv",   "y4m", "ivf",  "h264", "hevc", "m2v"})
    EXPECT_NE(every.find(std::string(";*.") + ext + ";"), std::string::npos) << ext;
  EXPECT_EQ(filters[1].pattern, "*.avi");
  EXPECT_EQ(filters[2].pattern, "*.divx");
  EXPECT_EQ(filters[3].pattern, "*.*");
}

TEST_F(MuxerRunTest, CancelInTheSubtitleChooserEndsQuietly) {
  Muxer("exit 0\n");
  host.AnswerChooser(std::string("/videos/a.avi"));
  host.AnswerChooser(std::nullopt);
  Run();
  ExpectCancelledChooser(2, {{"SubRip (*.srt)", "*.srt"}}, "*.srt", "字幕ファイルを選択");
}

TEST_F(MuxerRunTest, PathsWithBlanksArriveWholeAndSuccessIsReported) {
  Muxer(std::string(kEchoArgs) + "exit 0\n");
  const std::string video = "/my videos/holiday 'best' $HOME;*.divx";
  const std::string subs = "/my subs/holiday \"ja\".srt";
  for (int run = 0; run < 2; ++run) {
    host.AnswerChooser(video);
    host.AnswerChooser(subs);
    Run();
  }
  const std::vector<std::string> argv = {dir / "DivXMux.exe", "-v", video, "-s", subs, "-o", dir / "out.avi"};
  ASSERT_EQ(host.processes.size(), 2u);
  EXPECT_EQ(host.processes[0], argv);
  EXPECT_EQ(host.processes[1], argv);  // the same output the second time
  EXPECT_EQ(ReadFile(dir / "args.txt"),
            "[-v]\n[" + video + "]\n[-s]\n[" + subs + "]\n[-o]\n[" + (dir / "out.avi") + "]\n");
  ASSERT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_EQ(host.messageBoxes[1].text, Done());
  EXPECT_EQ(host.messageBoxes[1].caption, plat::Lit("ﾒｯｾｰｼﾞ"));
  EXPECT_EQ(host.messageBoxes[1].owner, dlg);
}

TEST_F(MuxerRunTest, AFailureIsReportedWithItsReason) {
  struct Case {
    const char* name;
    std::string body;
    mode_t mode;
    std::string message;
  } cases[] = {
      {"ReasonOnStandardError",
       "echo 'progress 30' >&2\necho '動画ファイルに映像がありません: /v.avi' >&2\necho 'progress 31' >&2\nexit 1\n",
       0755, Failed(plat::Utf8ToCodePage("動画ファイルに映像がありません: /v.avi"))},
      {"StatusWithoutAReason", "exit 3\n", 0755, Failed(std::string(plat::Lit("終了コード ")) + "3")},
      {"KilledBySignal", "kill -9 $$\n", 0755, Failed(plat::Lit("DivXMux.exe が異常終了しました。"))},
      {"CannotStart", "exit 0\n", 0644, Failed(plat::Lit("DivXMux.exe を起動できませんでした。"))},
  };
  for (const Case& c : cases) {
    WriteScript(dir / "DivXMux.exe", c.body, c.mode);
    host.messageBoxes.clear();
    host.AnswerChooser(std::string("/v.avi"));
    host.AnswerChooser(std::string("/s.srt"));
    Run();
    ASSERT_EQ(host.messageBoxes.size(), 1u) << c.name;
    EXPECT_EQ(host.messageBoxes[0].text, c.message) << c.name;
    EXPECT_EQ(host.messageBoxes[0].caption, plat::Lit("ﾒｯｾｰｼﾞ")) << c.name;
  }
}

// What a video made from a damaged source lacks reaches the user with the
// completion, in the code page; a last line that is no warning does not.
TEST_F(MuxerRunTest, AWarningFollowsTheCompletion) {
  const std::string warning = "警告: 3 個の壊れたフレームを飛ばしました。元の動画より短くなりました（1.6 秒 / 2.0 秒）";
  const struct {
    const char* name;
    std::string lastLine;
    std::string shown;
  } cases[] = {
      {"Warning", warning, Done() + "\n" + plat::Utf8ToCodePage(warning)},
      {"OtherLine", "done", Done()},
  };
  for (const auto& c : cases) {
    Muxer("echo '" + c.lastLine + "' >&2\necho 'progress 100' >&2\nexit 0\n");
    host.AnswerChooser(std::string("/v.avi"));
    host.AnswerChooser(std::string("/s.srt"));
    Run();
    EXPECT_EQ(LastBox().text, c.shown) << c.name;
  }
}

TEST_F(MuxerRunTest, CancelStopsTheMuxerAndSaysSo) {
  // The stand-in works on a temporary file, which it removes when told to end.
  Muxer(
      "trap 'kill $! 2>/dev/null; rm -f .out.avi.part; exit 143' TERM\n"
      ": > .out.avi.part\necho 'progress 10' >&2\nsleep 30 &\nwait\n: > out.avi\n");
  host.cancelProcessAfterMs = 200;
  host.AnswerChooser(std::string("/v.avi"));
  host.AnswerChooser(std::string("/s.srt"));
  Run();
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(host.messageBoxes[0].text, plat::Lit("作成を中止しました。"));
  EXPECT_EQ(host.messageBoxes[0].caption, plat::Lit("ﾒｯｾｰｼﾞ"));
  EXPECT_EQ(host.messageBoxes[0].owner, dlg);
  EXPECT_FALSE(plat::FileExists(dir / ".out.avi.part"));
  EXPECT_FALSE(plat::FileExists(dir / "out.avi"));
}

// A muxer deaf to the cancel is killed; one that still finishes its work (the cancel
// came as it was done) has made the file, and the run says so.
TEST_F(MuxerRunTest, ACancelTheMuxerDoesNotHeedEndsAsTheMuxerDid) {
  struct Case {
    const char* name;
    const char* script;
    bool done;
  } cases[] = {
      {"Deaf", "trap '' TERM\necho 'progress 10' >&2\nexec sleep 30\n", false},
      {"FinishesAnyway",
       "trap '' TERM\necho 'progress 10' >&2\nsleep 0.3\n: > out.avi\necho 'progress 100' >&2\nexit 0\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Muxer(c.script);
    host.messageBoxes.clear();
    host.cancelProcessAfterMs = 0;
    host.cancelProcessAtPercent = 10;  // once the trap is set
    host.AnswerChooser(std::string("/v.avi"));
    host.AnswerChooser(std::string("/s.srt"));
    Run();
    EXPECT_EQ(LastBox().text, c.done ? Done() : std::string(plat::Lit("作成を中止しました。")));
    std::remove((dir / "out.avi").c_str());
  }
}

// The real muxer, on a clip made here, in the folder it writes out.avi to.
class RealMuxerRunTest : public MuxerRunTest {
 protected:
  void SetUp() override {
    MuxerRunTest::SetUp();
    ASSERT_EQ(symlink(DIVXMUX_PATH, (dir / "DivXMux.exe").c_str()), 0);
    WriteFile(dir / "my subs.srt", "1\r\n00:00:00,200 --> 00:00:00,800\r\n字幕\r\n\r\n");
  }
  // quantiser: 0 for the encoder's own rate control.
  void MakeClip(const std::string& name, const std::string& size, const std::string& seconds, int quantiser = 0) {
    std::vector<std::string> argv = {
        "/usr/bin/ffmpeg", "-nostdin", "-v",   "error", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25", "-t",
        seconds,           "-c:v",     "mpeg4"};
    if (quantiser > 0) argv.insert(argv.end(), {"-q:v", std::to_string(quantiser)});
    argv.push_back(dir / name);
    plat::ProcessOutcome made = plat::RunProcessBlocking(argv);
    ASSERT_EQ(made.exitStatus, 0);
  }
  void RunOn(const std::string& video) {
    host.AnswerChooser(dir / video);
    host.AnswerChooser(dir / "my subs.srt");
    Run();
  }
  // The folder holds these names and no others (no temporary file left).
  void ExpectFolderHolds(std::vector<std::string> names) {
    names.push_back("DivXMux.exe");
    names.push_back("my subs.srt");
    std::sort(names.begin(), names.end());
    std::vector<std::string> found;
    if (DIR* d = opendir(dir.path().c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") found.push_back(n);
      }
      closedir(d);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, names);
  }
};

TEST_F(RealMuxerRunTest, WritesOutAvi) {
  MakeClip("my clip.avi", "160x120", "1");
  RunOn("my clip.avi");
  EXPECT_EQ(LastBox().text, Done());
  EXPECT_EQ(ReadFile(dir / "out.avi").substr(0, 4), "RIFF");
}

// Videos of other containers than AVI, as the video chooser offers them.
TEST_F(RealMuxerRunTest, WritesOutAviFromOtherContainers) {
  for (const char* name : {"clip.mp4", "clip.mkv"}) {
    SCOPED_TRACE(name);
    MakeClip(name, "160x120", "1");
    RunOn(name);
    EXPECT_EQ(LastBox().text, Done());
    EXPECT_EQ(ReadFile(dir / "out.avi").substr(0, 4), "RIFF");
    std::remove((dir / "out.avi").c_str());
  }
}

// The video chosen is out.avi itself (by any name): the user is told so before any
// question about replacing it, and nothing runs.
TEST_F(RealMuxerRunTest, AVideoThatIsOutAviIsSaidBeforeTheReplaceQuestion) {
  MakeClip("out.avi", "160x120", "1");
  ASSERT_EQ(symlink("out.avi", (dir / "same.avi").c_str()), 0);
  const std::string before = ReadFile(dir / "out.avi");
  for (const char* name : {"out.avi", "same.avi"}) {
    SCOPED_TRACE(name);
    host.messageBoxes.clear();
    RunOn(name);
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    EXPECT_EQ(LastBox().text, plat::Lit("選んだ動画は出力先の out.avi そのものです。") + std::string("\n") +
                                  plat::Lit("out.avi の名前を変えるか、別のフォルダから実行してください。"));
    EXPECT_EQ(LastBox().flags, plat::kMbOk);
    EXPECT_TRUE(host.processes.empty());
  }
  EXPECT_EQ(ReadFile(dir / "out.avi"), before);
  ExpectFolderHolds({"out.avi", "same.avi"});
}

TEST_F(RealMuxerRunTest, CancelLeavesNoFileBehind) {
  // Long enough that the cancel, pressed once the muxer reports its first progress,
  // comes while it works; coded finer than the muxer's quantiser, so that every
  // picture is coded anew rather than copied.
  MakeClip("long.avi", "640x360", "120", 2);
  host.cancelProcessAfterMs = 0;
  host.cancelProcessAtPercent = 1;
  RunOn("long.avi");
  EXPECT_EQ(LastBox().text, plat::Lit("作成を中止しました。"));
  ExpectFolderHolds({"long.avi"});
}

// An out.avi of before is replaced only when the user says OK to the question, whose
// default is Cancel.
TEST_F(MuxerRunTest, AnExistingOutAviIsReplacedOnlyAfterAsking) {
  Muxer("printf new > \"$6\"\n");
  struct Case {
    int answer;
    std::string left;  // what out.avi holds afterwards
  } cases[] = {{plat::kIdCancel, "old"}, {plat::kIdOk, "new"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    WriteFile(dir / "out.avi", "old");
    host.messageBoxes.clear();
    host.processes.clear();
    host.AnswerChooser(std::string("/v.avi"));
    host.AnswerChooser(std::string("/s.srt"));
    host.AnswerMessageBox(c.answer);
    Run();
    ASSERT_GE(host.messageBoxes.size(), 1u);
    EXPECT_EQ(host.messageBoxes[0].text, plat::Lit("out.avi は既に存在します。上書きしますか？"));
    EXPECT_EQ(host.messageBoxes[0].caption, plat::Lit("ﾒｯｾｰｼﾞ"));
    EXPECT_EQ(host.messageBoxes[0].flags, plat::kMbOkCancel | plat::kMbDefCancel);
    EXPECT_EQ(host.messageBoxes[0].owner, dlg);
    EXPECT_EQ(host.choosers.size() % 2, 0u);  // asked after both choosers
    EXPECT_EQ(ReadFile(dir / "out.avi"), c.left);
    const bool ran = c.answer == plat::kIdOk;
    EXPECT_EQ(host.processes.size(), ran ? 1u : 0u);
    ASSERT_EQ(host.messageBoxes.size(), ran ? 2u : 1u);
    if (ran) {
      EXPECT_EQ(host.messageBoxes[1].text, Done());
    }
  }
}

// The muxer is looked for in the current directory, beside the editor, then in the
// install's libexec folder; the first place that has one wins.
TEST(FindMuxer, SearchesTheCurrentDirectoryThenBesideTheEditorThenLibexec) {
  muxtest::TempDir root;
  ASSERT_FALSE(root.path().empty());
  const std::string cwd = root / "work", bin = root / "bin", libexec = root / "libexec/kirvo-ridaziz";
  for (const std::string& d : {cwd, bin, root / "libexec", libexec}) ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
  const std::string inCwd = cwd + "/DivXMux.exe", inBin = bin + "/DivXMux.exe",
                    inLibexec = bin + "/../libexec/kirvo-ridaziz/DivXMux.exe";
  EXPECT_EQ(mux::FindMuxer(cwd, bin), "");
  EXPECT_EQ(mux::FindMuxer(cwd, ""), "");
  WriteScript(libexec + "/DivXMux.exe", "exit 0\n");
  EXPECT_EQ(mux::FindMuxer(cwd, bin), inLibexec);
  ASSERT_EQ(mkdir(inBin.c_str(), 0755), 0);  // a folder of that name is no muxer
  EXPECT_EQ(mux::FindMuxer(cwd, bin), inLibexec);
  ASSERT_EQ(rmdir(inBin.c_str()), 0);
  WriteScript(inBin, "exit 0\n");
  EXPECT_EQ(mux::FindMuxer(cwd, bin), inBin);
  WriteScript(inCwd, "exit 0\n");
  EXPECT_EQ(mux::FindMuxer(cwd, bin), inCwd);  // a user's own muxer wins
  EXPECT_EQ(mux::FindMuxer(cwd, ""), inCwd);
}

// "Beside the editor" is the folder of the running program's own file.
TEST(FindMuxer, TheProgramDirectoryIsTheExecutablesFolder) {
  EXPECT_EQ(plat::ProgramDirectory(), KIRVO_TEST_PROGRAM_DIR);
}

}  // namespace
