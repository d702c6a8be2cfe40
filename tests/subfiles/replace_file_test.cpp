// Replacing a file: the target is the old file or the new one, whole, whatever
// moment a kill comes; an unnamed temporary file leaves nothing behind, and what a
// named one leaves goes at the next save of that name, and only that.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/text_stream.h"
#include "subfiles/replace_file.h"
#include "tests/subfiles/support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 1u << 20;

// The child of the kill tests. With KIRVO_TEST_SAVE_UNTIL_KILLED naming a target,
// this program does nothing else: it saves there, over and over, files of blocks of
// one letter ('a', 'b', ... in turn; KIRVO_TEST_BLOCKS blocks each), telling the
// parent through the descriptor KIRVO_TEST_READY_FD when the first save is halfway
// written; with KIRVO_TEST_ONCE it then waits there to be killed. KIRVO_TEST_NAMED
// asks for named temporary files.
const bool g_child = [] {
  const char* target = std::getenv("KIRVO_TEST_SAVE_UNTIL_KILLED");
  if (!target) return false;
  subfiles::UseUnnamedTemporaryFiles(std::getenv("KIRVO_TEST_NAMED") == nullptr);
  int ready = std::atoi(std::getenv("KIRVO_TEST_READY_FD"));
  const int blocks = std::atoi(std::getenv("KIRVO_TEST_BLOCKS"));
  const bool once = std::getenv("KIRVO_TEST_ONCE") != nullptr;
  for (char letter = 'a';; letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1)) {
    subfiles::ReplaceFile f;
    if (!subfiles::BeginReplaceFile(target, &f)) ::_exit(2);
    const std::string block(kBlock, letter);
    for (int i = 0; i < blocks; ++i) {
      if (!subfiles::WriteAll(f.fd, block.data(), block.size())) ::_exit(3);
      if (ready >= 0 && i == blocks / 2) {
        if (::write(ready, "r", 1) != 1) ::_exit(4);
        ::close(ready);
        ready = -1;
        if (once)
          for (;;) ::pause();
      }
    }
    if (!subfiles::CommitReplaceFile(&f)) ::_exit(5);
  }
}();

struct Child {
  pid_t pid = -1;
  int ready = -1;  // read end: a byte once the first save is halfway
};

Child StartSaving(const std::string& target, int blocks, bool named, bool once) {
  Child c;
  int fds[2];
  if (::pipe(fds) != 0) return c;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("KIRVO_TEST_SAVE_UNTIL_KILLED=" + target);
  env.push_back("KIRVO_TEST_READY_FD=" + std::to_string(fds[1]));
  env.push_back("KIRVO_TEST_BLOCKS=" + std::to_string(blocks));
  if (named) env.push_back("KIRVO_TEST_NAMED=1");
  if (once) env.push_back("KIRVO_TEST_ONCE=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char name[] = "replace-file-child";
  char* argv[] = {name, nullptr};
  if (::posix_spawn(&c.pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) c.pid = -1;
  ::close(fds[1]);
  c.ready = fds[0];
  return c;
}

bool WaitReady(const Child& c) {
  char b = 0;
  const bool ok = ::read(c.ready, &b, 1) == 1;
  ::close(c.ready);
  return ok;
}

void Kill(const Child& c) {
  ::kill(c.pid, SIGKILL);
  int status = 0;
  ::waitpid(c.pid, &status, 0);
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The file is one of the child's saves, whole: blocks of one letter, all of them.
bool IsWholeSave(const std::string& bytes, int blocks) {
  if (bytes.size() != kBlock * static_cast<std::size_t>(blocks)) return false;
  return bytes.find_first_not_of(bytes[0]) == std::string::npos && bytes[0] >= 'a' && bytes[0] <= 'z';
}

bool Save(const std::string& target, const std::string& bytes) {
  subfiles::ReplaceFile f;
  if (!subfiles::BeginReplaceFile(target, &f)) return false;
  if (!subfiles::WriteAll(f.fd, bytes.data(), bytes.size())) {
    subfiles::AbortReplaceFile(&f);
    return false;
  }
  return subfiles::CommitReplaceFile(&f);
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  void TearDown() override { subfiles::UseUnnamedTemporaryFiles(true); }
  subfiles_test::TempDir dir;
};

// Killed halfway through a large save: the old file stays as it was, and the
// unnamed temporary file leaves nothing, nor does it for a file not there before.
// A named one (a file system without unnamed files) leaves its ".name.XXXXXX",
// which the next save of that name removes.
TEST_F(ReplaceFileTest, AKilledSaveLeavesNothingBehind) {
  const struct {
    const char* what;
    bool named;
    bool existed;
  } cases[] = {
      {"unnamed, over a file", false, true},
      {"unnamed, a new file", false, false},
      {"named, over a file", true, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path folder = dir.path() / ("case" + std::to_string(++n));
    fs::create_directory(folder);
    const std::string target = (folder / "movie.srt").string();
    if (c.existed) subfiles_test::WriteFile(target, "old\r\n");
    const Child child = StartSaving(target, 64, c.named, true);
    ASSERT_GT(child.pid, 0) << c.what;
    ASSERT_TRUE(WaitReady(child)) << c.what;
    Kill(child);
    const std::vector<std::string> left = Names(folder);
    if (c.named) {
      ASSERT_EQ(left.size(), 2u) << c.what;
      EXPECT_EQ(left[0].substr(0, 11), ".movie.srt.") << c.what;
      EXPECT_EQ(left[0].size(), 17u) << c.what;
      EXPECT_GE(fs::file_size(folder / left[0]), 32 * kBlock) << c.what;
      subfiles::UseUnnamedTemporaryFiles(false);
      ASSERT_TRUE(Save(target, "new\r\n")) << c.what;
      subfiles::UseUnnamedTemporaryFiles(true);
      EXPECT_EQ(Names(folder), std::vector<std::string>{"movie.srt"}) << c.what;
      EXPECT_EQ(subfiles_test::ReadFile(target), "new\r\n") << c.what;
    } else {
      EXPECT_EQ(left, c.existed ? std::vector<std::string>{"movie.srt"} : std::vector<std::string>{}) << c.what;
      if (c.existed) {
        EXPECT_EQ(subfiles_test::ReadFile(target), "old\r\n") << c.what;
      }
    }
  }
}

// Saves one after another, killed at moments spread over them: each time the target
// is one save whole, and after the next save in that folder nothing else is there.
TEST_F(ReplaceFileTest, AKillAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
  for (const bool named : {false, true}) {
    const fs::path folder = dir.path() / (named ? "named" : "unnamed");
    fs::create_directory(folder);
    const std::string target = (folder / "movie.srt").string();
    subfiles_test::WriteFile(target, std::string(kBlock * 4, 'z'));
    for (int kill = 0; kill < 12; ++kill) {
      const Child child = StartSaving(target, 4, named, false);
      ASSERT_GT(child.pid, 0);
      ASSERT_TRUE(WaitReady(child));
      const struct timespec pause = {0, 1000000L * (kill * 7 % 40)};
      ::nanosleep(&pause, nullptr);
      Kill(child);
      EXPECT_TRUE(IsWholeSave(subfiles_test::ReadFile(target), 4)) << (named ? "named, " : "unnamed, ") << kill;
    }
    subfiles::UseUnnamedTemporaryFiles(!named);
    ASSERT_TRUE(Save(target, "last\r\n"));
    subfiles::UseUnnamedTemporaryFiles(true);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"movie.srt"}) << named;
  }
}

// The next save removes only what a save of that name left: our exact pattern, a
// regular file of ours with no other name, that no process has open.
TEST_F(ReplaceFileTest, OnlyOurOwnLeftoversAreRemoved) {
  const fs::path folder = dir.path();
  const std::string target = (folder / "movie.srt").string();
  subfiles_test::WriteFile(target, "old\r\n");
  for (const char* name : {".movie.srt.Ab12Cd", ".movie.srt.zzzzzz", ".movie.srt.Ab12C", ".movie.srt.Ab12Cde",
                           ".movie.srt.Ab-2Cd", ".movie.srt.Ab12Cd.bak", ".other.srt.Ab12Cd", "movie.srt.Ab12Cd",
                           ".movie.srt.Open00", ".movie.srt.Linked", "elsewhere", ".movie.srt.Theirs"})
    subfiles_test::WriteFile(folder / name, "x");
  fs::create_symlink(folder / "elsewhere", folder / ".movie.srt.Symlnk");
  fs::create_hard_link(folder / ".movie.srt.Linked", folder / "second-name");
  const int open = ::open((folder / ".movie.srt.Open00").c_str(), O_RDONLY);
  ASSERT_GE(open, 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((folder / ".movie.srt.Theirs").c_str(), 4242, 4242), 0);
  } else {
    std::printf("not root: another user's file cannot be made, that case is left out\n");
    fs::remove(folder / ".movie.srt.Theirs");
  }
  for (const bool named : {false, true}) {
    subfiles::UseUnnamedTemporaryFiles(!named);
    ASSERT_TRUE(Save(target, "new\r\n"));
    EXPECT_FALSE(fs::exists(folder / ".movie.srt.Ab12Cd")) << named;
    EXPECT_FALSE(fs::exists(folder / ".movie.srt.zzzzzz")) << named;
    for (const char* kept :
         {".movie.srt.Ab12C", ".movie.srt.Ab12Cde", ".movie.srt.Ab-2Cd", ".movie.srt.Ab12Cd.bak", ".other.srt.Ab12Cd",
          "movie.srt.Ab12Cd", ".movie.srt.Open00", ".movie.srt.Linked", ".movie.srt.Symlnk", "elsewhere"})
      EXPECT_TRUE(fs::exists(fs::symlink_status(folder / kept))) << kept << (named ? " named" : " unnamed");
    if (root) {
      EXPECT_TRUE(fs::exists(folder / ".movie.srt.Theirs"));
    }
  }
  ::close(open);
  ASSERT_TRUE(Save(target, "again\r\n"));
  EXPECT_FALSE(fs::exists(folder / ".movie.srt.Open00"));  // no longer in use
  EXPECT_EQ(subfiles_test::ReadFile(target), "again\r\n");
}

// The new file takes the old one's permissions, or those a new file gets; through
// an unnamed temporary file as through a named one.
TEST_F(ReplaceFileTest, TheTargetKeepsItsPermissions) {
  const mode_t mask = ::umask(022);
  for (const bool named : {false, true}) {
    subfiles::UseUnnamedTemporaryFiles(!named);
    const std::string kept = dir.File(named ? "kept-named" : "kept");
    subfiles_test::WriteFile(kept, "old");
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(Save(kept, "new"));
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(subfiles_test::ReadFile(kept), "new");
    const std::string fresh = dir.File(named ? "fresh-named" : "fresh");
    ASSERT_TRUE(Save(fresh, "new"));
    EXPECT_EQ(fs::status(fresh).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  }
  ::umask(mask);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"fresh", "fresh-named", "kept", "kept-named"}));
}

}  // namespace
