// Child processes: an argument vector with no shell, standard error through a pipe
// with its progress lines and its last line, the exit status; and the file tests.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "system/process.h"
#include "tests/muxrun/mux_test_util.h"

namespace {

using muxtest::ReadFile;
using muxtest::WriteScript;

class ProcessTest : public ::testing::Test {
 protected:
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = dir / name;
    WriteScript(path, body);
    return path;
  }
  muxtest::TempDir dir;
};

TEST_F(ProcessTest, ArgumentsReachTheChildAsTheyAre) {
  // The first argument names the output file and is shifted away; the others are written one to a
  // line in brackets, so that an empty argument still shows, as [].
  std::string prog = Script("args", "out=$1; shift\nfor a; do printf '[%s]\\n' \"$a\"; done > \"$out\"\n");
  // A shell would split "a b" in two, expand $HOME and *, drop the empty argument and take ;ls as
  // a second command.
  const std::vector<std::string> args = {"a b", "'q'", "\"dq\"",      "$HOME",  "*",
                                         "",    ";ls", "back\\slash", "日本語", "-o"};
  std::vector<std::string> argv = {prog, dir / "args.txt"};
  argv.insert(argv.end(), args.begin(), args.end());
  plat::ProcessOutcome o = plat::RunProcessBlocking(argv);
  EXPECT_TRUE(o.started);
  EXPECT_EQ(o.exitStatus, 0);
  std::string expected;
  for (const std::string& a : args) expected += "[" + a + "]\n";
  EXPECT_EQ(ReadFile(dir / "args.txt"), expected);
}

TEST_F(ProcessTest, ProgressLinesAndTheLastLineOfStandardError) {
  // A percent of -1 means that no valid progress line came, a status of -1 that a signal ended the
  // child. In the first case 5, 50 and 70 leave 70, and "the reason" stays the last line, since
  // neither blank lines nor later progress lines replace it. A malformed progress line counts as
  // ordinary text.
  struct Case {
    const char* name;
    std::string body;
    int percent;
    std::string last;
    int status;
  } cases[] = {
      {"ProgressAndReason",
       "echo 'progress 5' >&2\necho 'progress 50' >&2\necho 'a warning' >&2\necho '' >&2\necho '   ' >&2\n"
       "echo 'the reason' >&2\necho 'progress 70' >&2\nexit 2\n",
       70, "the reason", 2},
      {"NotProgress", "echo 'progress 1x' >&2\necho 'progress' >&2\n", -1, "progress", 0},
      {"ClampedAndSpaced", "echo 'progress  250 ' >&2\n", 100, "", 0},
      {"NoFinalLineEnd", "printf 'first\\nlast words' >&2\n", -1, "last words", 0},
      {"CrLf", "printf 'windows line\\r\\n' >&2\nexit 9\n", -1, "windows line", 9},
      {"StandardOutputIsNotRead", "echo 'to stdout'\n", -1, "", 0},
      {"StandardInputIsEmpty", "cat\nexit 4\n", -1, "", 4},
      {"KilledBySignal", "echo 'progress 10' >&2\nkill -9 $$\n", 10, "", -1},
  };
  for (const Case& c : cases) {
    plat::ChildProcess child;
    ASSERT_TRUE(plat::StartChildProcess({Script(c.name, c.body)}, &child)) << c.name;
    // Nothing has read the pipe so far, so the wait itself must take in standard error; the
    // percentage is therefore checked only afterwards.
    plat::ProcessOutcome o = plat::WaitChildProcess(&child);
    EXPECT_TRUE(o.started) << c.name;
    EXPECT_EQ(o.exitStatus, c.status) << c.name;
    EXPECT_EQ(o.lastErrorLine, c.last) << c.name;
    EXPECT_EQ(child.percent, c.percent) << c.name;
    EXPECT_EQ(child.errorFd, -1) << c.name;
  }
}

TEST_F(ProcessTest, AVeryLongLineIsKeptInPart) {
  // 100000 bytes are more than a Linux pipe holds by default (65536), so the child can finish only
  // if the parent reads while it runs, and goes on reading past the 4096 characters it keeps.
  plat::ProcessOutcome o =
      plat::RunProcessBlocking({Script("long", "head -c 100000 /dev/zero | tr '\\0' x >&2\necho >&2\n")});
  EXPECT_EQ(o.exitStatus, 0);
  EXPECT_EQ(o.lastErrorLine, std::string(4096, 'x'));
}

TEST_F(ProcessTest, AProgramThatCannotStart) {
  // Mode 0644 lacks the execute bit, so this script exists but cannot be run.
  WriteScript(dir / "plain", "exit 0\n", 0644);
  for (const std::string& prog : {dir / "missing", dir / "plain", dir.path(), std::string()}) {
    plat::ChildProcess child;
    EXPECT_FALSE(plat::StartChildProcess({prog}, &child)) << prog;
    EXPECT_EQ(child.pid, -1);
    plat::ProcessOutcome o = plat::RunProcessBlocking({prog});
    EXPECT_FALSE(o.started) << prog;
    EXPECT_EQ(o.exitStatus, -1);
  }
  EXPECT_FALSE(plat::RunProcessBlocking({}).started);
}

TEST_F(ProcessTest, TheEndOfTheChildEndsTheWaitThoughAGrandchildHoldsThePipe) {
  // With SIGCHLD ignored the system reaps the child itself: its status is lost, but
  // the grandchild holding the pipe still does not keep us waiting.
  const struct {
    const char* name;
    bool ignoreChildSignal;
    int status;
  } cases[] = {{"waited", false, 3}, {"reaped", true, -1}};
  for (const auto& c : cases) {
    // The background sleep inherits standard error and holds the pipe's write end open for up to
    // 30 seconds after the script exits; a wait for end of file would last as long.
    std::string prog = Script(c.name, "sleep 30 &\necho $! > \"$0.pid\"\necho 'gone' >&2\nexit 3\n");
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    if (c.ignoreChildSignal) sigaction(SIGCHLD, &ignore, &old);
    plat::ProcessOutcome o = plat::RunProcessBlocking({prog});
    // Put back before the checks, because the signal setting belongs to the whole process and a
    // failed ASSERT leaves the test at once.
    if (c.ignoreChildSignal) sigaction(SIGCHLD, &old, nullptr);
    EXPECT_TRUE(o.started) << c.name;
    EXPECT_EQ(o.exitStatus, c.status) << c.name;
    EXPECT_EQ(o.lastErrorLine, "gone") << c.name;
    int pid = std::atoi(ReadFile(prog + ".pid").c_str());
    // atoi gives 0 for empty text, and kill with 0 would signal the test's own process group.
    ASSERT_GT(pid, 0) << c.name;
    EXPECT_TRUE(muxtest::Running(pid)) << c.name;  // the wait did not wait for it
    kill(pid, SIGKILL);
  }
}

TEST_F(ProcessTest, ReadingStandardErrorWhileTheChildRuns) {
  // The child waits for a file that the test makes once it has seen the first line.
  std::string go = dir / "go";
  // The child cannot get past 40 until the file exists, so the check for exactly 40 does not
  // depend on timing.
  std::string prog = Script("wait", "echo 'progress 40' >&2\nwhile [ ! -e '" + go +
                                        "' ]; do sleep 0.01; done\n"
                                        "echo 'progress 90' >&2\n");
  plat::ChildProcess child;
  ASSERT_TRUE(plat::StartChildProcess({prog}, &child));
  while (child.percent < 0) ASSERT_TRUE(plat::ReadChildErrors(&child));
  EXPECT_EQ(child.percent, 40);
  muxtest::WriteFile(go, "");
  while (plat::ReadChildErrors(&child)) {
  }
  EXPECT_EQ(child.percent, 90);
  EXPECT_EQ(plat::WaitChildProcess(&child).exitStatus, 0);
}

TEST_F(ProcessTest, FilesFoldersAndTheCurrentDirectory) {
  muxtest::WriteFile(dir / "f", "x");
  EXPECT_TRUE(plat::FileExists(dir / "f"));
  EXPECT_FALSE(plat::FileExists(dir.path()));
  EXPECT_FALSE(plat::FileExists(dir / "missing"));
  EXPECT_FALSE(plat::FileExists(""));
  EXPECT_TRUE(plat::IsDirectory(dir.path()));
  EXPECT_FALSE(plat::IsDirectory(dir / "f"));
  EXPECT_FALSE(plat::IsDirectory(""));

  // A deep folder: the current directory comes back whole, however long.
  std::string deep = dir.path();
  // Forty levels of 61 characters add 2440 to the path, while each name stays under the usual
  // limit of 255; i % 26 returns to 'a' after 'z'.
  for (int i = 0; i < 40; ++i) {
    deep += "/" + std::string(60, static_cast<char>('a' + i % 26));
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  // realpath resolves links in the path, as the system does when it reports the current directory;
  // given nullptr it allocates the result, hence the free below.
  char* real = realpath(deep.c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  {
    muxtest::ScopedCwd cwd(deep);
    ASSERT_TRUE(cwd.ok());
    EXPECT_EQ(plat::CurrentDirectory(), real);
  }
  std::free(real);
}

}  // namespace
