// The muxer run through the main dialog on the headless host, with stand-in
// muxers written as shell scripts into a temporary current directory.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mux/muxer_run.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "tests/mux/mux_test_util.h"
#include "tests/support/main_fixture.h"

namespace {

using muxtest::ReadFile;
using muxtest::WriteFile;
using muxtest::WriteScript;

// Runs the make-video command of the main dialog and checks its choosers, the argument list it
// starts the muxer with and the message box at the end. A test usually puts a DivXMux.exe into the
// temporary directory, queues the chooser answers with the video first and the subtitles second,
// then calls Run. The host records choosers, processes and boxes, and the checks read those
// records. The directory has to be current before Run, because the muxer is looked for there.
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
    // Ends the use of the directory as current one before the dialog is torn down and dir is
    // destroyed.
    cwd.reset();
    MainDialogTest::TearDown();
  }
  void Muxer(const std::string& body) { WriteScript(dir / "DivXMux.exe", body); }
  // The command counts as handled whether the muxing works or not; the result shows in the message
  // box alone.
  void Run() { EXPECT_EQ(Command(ids::kMenuMakeVideo), plat::kTrue); }
  // The reason must already be in the code page, as the first line is, so callers pass it through
  // plat::Lit or Utf8ToCodePage.
  static std::string Failed(const std::string& reason) {
    return std::string(plat::Lit("作成に失敗しました。")) + "\n" + reason;
  }
  // The run ended at its count-th chooser, an Open chooser of the dialog with these
  // filters, and nothing else happened.
  void ExpectCancelledChooser(std::size_t count, const std::vector<plat::FileFilter>& filters,
                              const std::string& defaultExtension) {
    // Guards the index count - 1 below. A failure leaves this helper but not the test that called
    // it.
    ASSERT_EQ(host.choosers.size(), count);
    ExpectChooserRequest(count - 1, plat::ChooserKind::Open, filters, defaultExtension, kFlags);
    EXPECT_TRUE(host.messageBoxes.empty());
    EXPECT_TRUE(host.processes.empty());
  }

  muxtest::TempDir dir;
  // Optional because it can be made only once SetUp has checked that the directory exists.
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
  // The boxes are not cleared between the runs, so 2 means one more message.
  EXPECT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_TRUE(host.choosers.empty());
}

TEST_F(MuxerRunTest, CancelInTheVideoChooserEndsQuietly) {
  // A muxer has to be there, or the run would end with the missing-file message before any chooser
  // opens.
  Muxer("exit 0\n");
  // An empty answer stands for Cancel.
  host.AnswerChooser(std::nullopt);
  Run();
  ExpectCancelledChooser(1, {{"AVI (*.avi)", "*.avi"}, {"DivX (*.divx)", "*.divx"}}, "*.avi");
}

TEST_F(MuxerRunTest, CancelInTheSubtitleChooserEndsQuietly) {
  Muxer("exit 0\n");
  host.AnswerChooser(std::string("/videos/a.avi"));
  host.AnswerChooser(std::nullopt);
  Run();
  ExpectCancelledChooser(2, {{"SubRip (*.srt)", "*.srt"}}, "*.srt");
}

TEST_F(MuxerRunTest, PathsWithBlanksArriveWholeAndSuccessIsReported) {
  Muxer(std::string(kEchoArgs) + "exit 0\n");
  // A shell would split or expand the blanks, quotes, dollar sign, semicolon and star. Each path
  // must reach the muxer as one unchanged argument.
  const std::string video = "/my videos/holiday 'best' $HOME;*.divx";
  const std::string subs = "/my subs/holiday \"ja\".srt";
  // The second run shows that the output name stays out.avi and is not numbered on.
  for (int run = 0; run < 2; ++run) {
    host.AnswerChooser(video);
    host.AnswerChooser(subs);
    Run();
  }
  const std::vector<std::string> argv = {dir / "DivXMux.exe", "-v", video, "-s", subs, "-o", dir / "out.avi"};
  ASSERT_EQ(host.processes.size(), 2u);
  EXPECT_EQ(host.processes[0], argv);
  EXPECT_EQ(host.processes[1], argv);  // the same output the second time
  // The script rewrites args.txt on each run, so this is the second run's list. Its loop goes over
  // the arguments after the program name, so the list begins with -v.
  EXPECT_EQ(ReadFile(dir / "args.txt"),
            "[-v]\n[" + video + "]\n[-s]\n[" + subs + "]\n[-o]\n[" + (dir / "out.avi") + "]\n");
  ASSERT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_EQ(host.messageBoxes[1].text, plat::Lit("作成完了。"));
  EXPECT_EQ(host.messageBoxes[1].caption, plat::Lit("ﾒｯｾｰｼﾞ"));
  EXPECT_EQ(host.messageBoxes[1].owner, dlg);
}

TEST_F(MuxerRunTest, AFailureIsReportedWithItsReason) {
  struct Case {
    const char* name;
    std::string body;
    mode_t mode;
    // The expected reason comes from the way the script ends: its message from between two
    // progress lines on standard error, the exit status 3 when it printed nothing, the signal when
    // it kills itself, or the failed start when mode 0644 leaves it not executable.
    std::string message;
  } cases[] = {
      {"ReasonOnStandardError",
       "echo 'progress 30' >&2\necho '動画ファイルに映像がありません: /v.avi' >&2\necho 'progress 31' >&2\nexit 1\n", 0755,
       Failed(plat::Utf8ToCodePage("動画ファイルに映像がありません: /v.avi"))},
      {"StatusWithoutAReason", "exit 3\n", 0755, Failed(std::string(plat::Lit("終了コード ")) + "3")},
      {"KilledBySignal", "kill -9 $$\n", 0755, Failed(plat::Lit("DivXMux.exe が異常終了しました。"))},
      {"CannotStart", "exit 0\n", 0644, Failed(plat::Lit("DivXMux.exe を起動できませんでした。"))},
  };
  for (const Case& c : cases) {
    WriteScript(dir / "DivXMux.exe", c.body, c.mode);
    // Drops the previous case's box, so that index 0 is this case's message.
    host.messageBoxes.clear();
    host.AnswerChooser(std::string("/v.avi"));
    host.AnswerChooser(std::string("/s.srt"));
    Run();
    ASSERT_EQ(host.messageBoxes.size(), 1u) << c.name;
    EXPECT_EQ(host.messageBoxes[0].text, c.message) << c.name;
    EXPECT_EQ(host.messageBoxes[0].caption, plat::Lit("ﾒｯｾｰｼﾞ")) << c.name;
  }
}

TEST_F(MuxerRunTest, TheRealMuxerWritesOutAvi) {
  // The link gives the built muxer the name the run looks for, inside the temporary directory.
  ASSERT_EQ(symlink(DIVXMUX_PATH, (dir / "DivXMux.exe").c_str()), 0);
  // Makes a clip of one second at 10 frames a second, with video and no sound.
  plat::ProcessOutcome made = plat::RunProcessBlocking(
      {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10", "-t", "1",
       "-c:v", "mpeg4", dir / "my clip.avi"});
  ASSERT_EQ(made.exitStatus, 0);
  // The subtitle lies from 0.2 to 0.8 seconds, inside the one-second clip.
  WriteFile(dir / "my subs.srt", "1\r\n00:00:00,200 --> 00:00:00,800\r\n字幕\r\n\r\n");
  host.AnswerChooser(dir / "my clip.avi");
  host.AnswerChooser(dir / "my subs.srt");
  Run();
  EXPECT_EQ(LastBox().text, plat::Lit("作成完了。"));
  EXPECT_TRUE(plat::FileExists(dir / "out.avi"));
  // An AVI file is a RIFF file, so its first four bytes show that more than an empty file was
  // written.
  EXPECT_EQ(ReadFile(dir / "out.avi").substr(0, 4), "RIFF");
}

}  // namespace
