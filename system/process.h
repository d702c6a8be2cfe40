// Child processes: started with posix_spawn and an argument vector (no shell), with
// standard error read through a pipe so that the caller sees progress lines and the
// last line of a failure.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat {

// What a child process did, as a run reports it.
struct ProcessOutcome {
  bool started = false;       // false: the program could not be started
  int exitStatus = -1;        // the exit status when it exited normally, else -1
  std::string lastErrorLine;  // the last non-empty line it wrote to standard error
  bool cancelled = false;     // the user stopped it, and it was ended before finishing
};

struct ChildProcess {
  int pid = -1;
  int errorFd = -1;     // read end of the child's standard error, non-blocking
  std::string pending;  // bytes of an unfinished line
  std::string lastErrorLine;
  int percent = -1;  // the last "progress N" seen
};

// Starts argv[0]; false when it cannot be started (child.pid stays -1).
bool StartChildProcess(const std::vector<std::string>& argv, ChildProcess* child);
// Reads what standard error holds now; returns false at its end.
bool ReadChildErrors(ChildProcess* child);
// Waits for the end (reading standard error to its end) and fills the outcome.
ProcessOutcome WaitChildProcess(ChildProcess* child);
// Starts and waits, blocking: what the headless host does.
ProcessOutcome RunProcessBlocking(const std::vector<std::string>& argv);

// Stopping a child at the user's word: SIGTERM first (the muxer removes its
// temporary file and exits), SIGKILL when it has not ended this long after.
constexpr int kStopGraceMs = 2000;
void AskChildToEnd(const ChildProcess& child);  // SIGTERM
void KillChild(const ChildProcess& child);      // SIGKILL
// Whether the child has ended; it stays to be collected by WaitChildProcess.
bool ChildHasEnded(const ChildProcess& child);
// Starts and waits, blocking, asking stopWanted (with the child's progress so far)
// every 50 ms; when it says yes the child is stopped as above.
ProcessOutcome RunProcessStoppable(const std::vector<std::string>& argv,
                                   const std::function<bool(const ChildProcess&)>& stopWanted);
// Collects a child that the user may have asked to stop. A child that still
// finished with status 0 (the stop came as it was done) has done its work: the
// outcome says cancelled only when the stop ended it.
ProcessOutcome CollectStoppedChild(ChildProcess* child, bool stopAsked);

// Files.
bool FileExists(const std::string& path);  // a file, not a folder
bool IsDirectory(const std::string& path);
std::string CurrentDirectory();
// The folder of the running program's executable; empty when it cannot be read.
std::string ProgramDirectory();

}  // namespace plat
