// Child processes started with posix_spawn, their standard error read line by line
// for progress and the reason of a failure; and the file checks.
#include "system/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace plat {
namespace {

// A line longer than this keeps only its first part: a child writing without line
// ends cannot make us hold its whole output.
constexpr std::size_t kMaxLine = 4096;

// "progress N" with N a whole number (spaces around it allowed); -1 otherwise.
int ProgressValue(const std::string& line) {
  static const char kWord[] = "progress ";
  if (line.compare(0, sizeof kWord - 1, kWord) != 0) return -1;
  std::size_t i = sizeof kWord - 1;
  while (i < line.size() && line[i] == ' ') ++i;
  std::size_t digits = i;
  long v = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    if (v < 1000) v = v * 10 + (line[i] - '0');
    ++i;
  }
  if (i == digits) return -1;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i != line.size()) return -1;
  return v > 100 ? 100 : static_cast<int>(v);
}

// One whole line of standard error: a progress report, or a candidate for the
// line that says why the child failed.
void TakeLine(ChildProcess* child, std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  int p = ProgressValue(line);
  if (p >= 0) {
    child->percent = p;
    return;
  }
  if (line.find_first_not_of(" \t") != std::string::npos) child->lastErrorLine = std::move(line);
}

void Feed(ChildProcess* child, const char* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char c = data[i];
    if (c == '\n') {
      TakeLine(child, std::move(child->pending));
      child->pending.clear();
    } else if (child->pending.size() < kMaxLine) {
      child->pending.push_back(c);
    }
  }
}

void CloseErrors(ChildProcess* child) {
  if (child->errorFd >= 0) {
    close(child->errorFd);
    child->errorFd = -1;
  }
  if (!child->pending.empty()) {
    TakeLine(child, std::move(child->pending));
    child->pending.clear();
  }
}

int StatusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

}  // namespace

bool StartChildProcess(const std::vector<std::string>& argv, ChildProcess* child) {
  child->pid = -1;
  child->errorFd = -1;
  child->pending.clear();
  child->lastErrorLine.clear();
  child->percent = -1;
  if (argv.empty() || argv[0].empty()) return false;

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input from /dev/null: the child must not wait on our terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = -1;
  // argv[0] is a path (no search of PATH); the arguments go as they are, no shell.
  int err = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return false;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  child->pid = pid;
  child->errorFd = fds[0];
  return true;
}

bool ReadChildErrors(ChildProcess* child) {
  if (child->errorFd < 0) return false;
  char buf[4096];
  for (;;) {
    ssize_t n = read(child->errorFd, buf, sizeof buf);
    if (n > 0) {
      Feed(child, buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // The end (or an error, which ends it the same way).
    CloseErrors(child);
    return false;
  }
}

ProcessOutcome WaitChildProcess(ChildProcess* child) {
  ProcessOutcome outcome;
  if (child->pid <= 0) {
    CloseErrors(child);
    return outcome;
  }
  outcome.started = true;
  // Read standard error to its end, watching for the child's end meanwhile: a
  // grandchild that keeps the pipe open must not keep us waiting.
  int status = 0;
  bool reaped = false;
  while (child->errorFd >= 0) {
    pollfd p{child->errorFd, POLLIN, 0};
    int r = poll(&p, 1, 100);
    if (r < 0 && errno != EINTR) break;
    if (!ReadChildErrors(child)) break;
    pid_t w = waitpid(child->pid, &status, WNOHANG);
    if (w == child->pid) {
      reaped = true;
      ReadChildErrors(child);  // what it wrote just before its end
      break;
    }
    if (w < 0 && errno != EINTR) break;  // not ours to wait for (already reaped)
  }
  CloseErrors(child);
  if (!reaped) {
    pid_t w;
    do {
      w = waitpid(child->pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    if (w != child->pid) status = -1;
  }
  outcome.exitStatus = status == -1 ? -1 : StatusOf(status);
  outcome.lastErrorLine = child->lastErrorLine;
  child->pid = -1;
  return outcome;
}

ProcessOutcome RunProcessBlocking(const std::vector<std::string>& argv) {
  ChildProcess child;
  if (!StartChildProcess(argv, &child)) return ProcessOutcome{};
  return WaitChildProcess(&child);
}

void AskChildToEnd(const ChildProcess& child) {
  if (child.pid > 0) kill(child.pid, SIGTERM);
}

void KillChild(const ChildProcess& child) {
  // Not yet collected, so the id cannot belong to another process meanwhile.
  if (child.pid > 0) kill(child.pid, SIGKILL);
}

bool ChildHasEnded(const ChildProcess& child) {
  if (child.pid <= 0) return true;
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
    return info.si_pid == child.pid;
  }
  return errno != EINTR;  // not ours to wait for: it has ended as far as we can tell
}

ProcessOutcome CollectStoppedChild(ChildProcess* child, bool stopAsked) {
  ProcessOutcome outcome = WaitChildProcess(child);
  outcome.cancelled = stopAsked && outcome.exitStatus != 0;
  return outcome;
}

ProcessOutcome RunProcessStoppable(const std::vector<std::string>& argv,
                                   const std::function<bool(const ChildProcess&)>& stopWanted) {
  ChildProcess child;
  if (!StartChildProcess(argv, &child)) return ProcessOutcome{};
  constexpr auto kStep = std::chrono::milliseconds(50);
  bool stopping = false;
  auto killAt = std::chrono::steady_clock::time_point::max();
  while (!ChildHasEnded(child)) {
    ReadChildErrors(&child);  // keeps the pipe from filling up
    if (!stopping && stopWanted(child)) {
      stopping = true;
      AskChildToEnd(child);
      killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopGraceMs);
    }
    if (std::chrono::steady_clock::now() >= killAt) {
      KillChild(child);
      killAt = std::chrono::steady_clock::time_point::max();
    }
    std::this_thread::sleep_for(kStep);
  }
  return CollectStoppedChild(&child, stopping);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ProgramDirectory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string CurrentDirectory() {
  // Any length the file system allows; empty when it cannot be read (a removed
  // folder, for one).
  std::string buf(256, '\0');
  for (;;) {
    if (getcwd(buf.data(), buf.size())) {
      buf.resize(std::strlen(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE || buf.size() > (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
}

}  // namespace plat
