#include "muxer/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace muxer {
namespace {

// The temporary file, removed when a signal ends the program.
char g_tempPath[4096];
// Set once the work is done and the output is being put in place.
volatile sig_atomic_t g_finishing = 0;

void RemoveTempAndDie(int sig) {
  if (g_finishing) return;
  if (g_tempPath[0]) unlink(g_tempPath);
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallCleanup() {
  struct sigaction sa {};
  sa.sa_handler = RemoveTempAndDie;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &sa, nullptr);
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in the output's folder, with the usual permissions (the umask
// applies); false where the file system or the kernel has no unnamed files, or
// /proc cannot reach it.
bool OpenUnnamed(const std::string& folder, OutputFile* file) {
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const std::string path = ProcPath(fd);
  int again = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (again < 0) {
    close(fd);
    return false;
  }
  close(again);
  file->fd = fd;
  file->writePath = path;
  return true;
}

// A fresh file named from the template temp, its name kept in g_tempPath so that a
// signal removes it; -1 (and no name kept) when none can be made.
int MakeTempFile(const std::string& temp) {
  std::memcpy(g_tempPath, temp.c_str(), temp.size() + 1);
  const int fd = mkstemp(g_tempPath);
  if (fd < 0) g_tempPath[0] = 0;
  return fd;
}

// A temporary file beside the output, removed on failure and on signals.
bool OpenNamed(const std::string& temp, OutputFile* file) {
  const int fd = MakeTempFile(temp);
  if (fd < 0) return false;
  // mkstemp makes the file private; the finished file gets the usual permissions.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  file->writePath = g_tempPath;
  return true;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

OutputFileOpen OpenOutputFile(const std::string& target, OutputFile* file) {
  const std::string folder = FolderOf(target);
  file->target = target;
  file->temp = folder + "/." + NameOf(target) + ".XXXXXX";
  if (file->temp.size() >= sizeof g_tempPath) return OutputFileOpen::kNameTooLong;
  InstallCleanup();
  if (!OpenUnnamed(folder, file) && !OpenNamed(file->temp, file)) return OutputFileOpen::kCannotWrite;
  return OutputFileOpen::kOpened;
}

void DiscardOutputFile() {
  if (g_tempPath[0]) unlink(g_tempPath);
}

// An unnamed file is linked straight in when the name is free; otherwise it is
// linked under a temporary name (the only moment a kill could leave one behind) and
// renamed over the old file.
bool PutInPlace(OutputFile* file) {
  g_finishing = 1;
  if (file->fd < 0) {
    if (rename(g_tempPath, file->target.c_str()) != 0) return false;
    g_tempPath[0] = 0;
    return true;
  }
  const std::string from = ProcPath(file->fd);
  const char* out = file->target.c_str();
  bool placed = linkat(AT_FDCWD, from.c_str(), AT_FDCWD, out, AT_SYMLINK_FOLLOW) == 0;
  for (unsigned attempt = 0; !placed && errno == EEXIST && attempt < 100; ++attempt) {
    const int fd = MakeTempFile(file->temp);  // a free name, taken over by the link below
    if (fd < 0) break;
    close(fd);
    unlink(g_tempPath);
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, g_tempPath, AT_SYMLINK_FOLLOW) == 0) {
      placed = rename(g_tempPath, out) == 0;
      if (!placed) unlink(g_tempPath);
      g_tempPath[0] = 0;
      break;
    }
    g_tempPath[0] = 0;
    errno = EEXIST;  // taken in between: another name
  }
  close(file->fd);
  file->fd = -1;
  return placed;
}

}  // namespace muxer
