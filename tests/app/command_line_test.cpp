// The editor's command line: kirvo run with options, and no display to open a window on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

struct EditorRun {
  // Stays -1 when the folder or the process could not be made, or when a signal ended the editor,
  // so such a run matches no expected status.
  int status = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the editor with args, without a display: an answer that needed a window fails.
EditorRun RunEditor(const std::vector<std::string>& args) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char folder[] = "/tmp/kirvo-cli-XXXXXX";
  if (!mkdtemp(folder)) return {};
  const std::string out = std::string(folder) + "/out", err = std::string(folder) + "/err";
  const pid_t pid = fork();
  // The child's output goes to files, not pipes: the parent can wait for the exit first and read
  // afterwards, and no full pipe can block the child.
  if (pid == 0) {
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    // Unset after the fork, so the test process keeps its own environment.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(v);
    std::vector<char*> argv{const_cast<char*>(KIRVO_EDITOR_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, and 127 differs from the 0 and 2 expected below.
    _exit(127);
  }
  EditorRun r;
  int status = 0;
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
  // A wrong option wins over help even when it comes second: "--help -x" gives status 2 and
  // nothing on standard output.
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
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // The cases compare the output with UsageText() itself; this pins part of its wording.
  EXPECT_NE(usage.find("Usage: kirvo [FILE]"), std::string::npos);
}

TEST(CommandLine, FilesAndTheEndOfOptions) {
  using A = app::CommandLine::Action;
  struct Case {
    std::vector<const char*> argv;
    A action;
    std::vector<std::string> files;
  };
  // A lone "-" is a file name, and after "--" so is "--help". Help wins over an earlier
  // "--version".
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

}  // namespace
