#include "subfiles/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace subfiles {

namespace {

bool g_unnamedFiles = true;

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from path to the file they end at (which need not exist
// yet); empty when the links loop or cannot be read.
std::string FollowLinks(const std::string& path) {
  std::string p = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return std::string();
    std::string link(buf.data(), static_cast<std::size_t>(n));
    if (link.empty()) return std::string();
    p = link[0] == '/' ? link : FolderOf(p) + "/" + link;
  }
  return std::string();
}

mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// ".name." of the temporary files of a target, a long name shortened so that the
// whole temporary name stays within the file system's limit; six characters of
// mkstemp's alphabet follow it.
std::string TempHead(const std::string& target) {
  std::string name = NameOf(target);
  if (name.size() > 200) name.resize(200);
  return "." + name + ".";
}
constexpr std::size_t kTempTail = 6;

bool IsTempTail(std::string_view s) {
  if (s.size() != kTempTail) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId&) const = default;
};

// Whether any process that /proc lets us see has one of the files open.
std::vector<bool> OpenInSomeProcess(const std::vector<FileId>& files) {
  std::vector<bool> open(files.size(), false);
  DIR* proc = ::opendir("/proc");
  if (!proc) {
    open.assign(files.size(), true);  // nothing can be told: every file may be in use
    return open;
  }
  while (const struct dirent* p = ::readdir(proc)) {
    if (p->d_name[0] < '0' || p->d_name[0] > '9') continue;
    const std::string fdFolder = std::string("/proc/") + p->d_name + "/fd";
    DIR* fds = ::opendir(fdFolder.c_str());
    if (!fds) continue;  // another user's process, or one that just ended
    while (const struct dirent* e = ::readdir(fds)) {
      if (e->d_name[0] == '.') continue;
      struct stat st;
      if (::fstatat(::dirfd(fds), e->d_name, &st, 0) != 0) continue;
      for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i] == FileId{st.st_dev, st.st_ino}) open[i] = true;
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return open;
}

// What saves of this target that were cut short (a kill, a power cut) left in its
// folder: the temporary files of our exact pattern ".name.XXXXXX", regular, ours,
// with no other name, that no process has open (a save of the same name running in
// another editor keeps its file).
void RemoveLeftovers(const std::string& folder, const std::string& head) {
  std::vector<std::string> names;
  std::vector<FileId> ids;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const struct dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (!name.starts_with(head) || !IsTempTail(name.substr(head.size()))) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) continue;
    names.emplace_back(name);
    ids.push_back(FileId{st.st_dev, st.st_ino});
  }
  ::closedir(dir);
  if (names.empty()) return;
  const std::vector<bool> open = OpenInSomeProcess(ids);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!open[i]) ::unlink((folder + "/" + names[i]).c_str());
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in the folder; -1 where the file system or the kernel has none,
// or /proc, through which it is linked at the end, cannot reach it.
int OpenUnnamed(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const int again = ::open(ProcPath(fd).c_str(), O_WRONLY | O_CLOEXEC);
  if (again < 0) {
    ::close(fd);
    return -1;
  }
  ::close(again);
  return fd;
}

// A name from head that is likely free: six characters of mkstemp's alphabet.
std::string FreshTempName(const std::string& folder, const std::string& head) {
  static std::uint64_t counter = 0;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                    (static_cast<std::uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = folder + "/" + head;
  for (std::size_t i = 0; i < kTempTail; ++i) {
    name.push_back(kAlphabet[x % 62u]);
    x /= 62u;
  }
  return name;
}

// Gives the unnamed file its target's name. A free name is linked straight; over an
// existing file the new one is linked under a fresh temporary name that is then
// renamed over it, in one step. A kill between that link and the rename is the one
// moment that leaves something behind: the temporary name with the whole new file,
// the old file still in place, removed by the next save of that name.
bool LinkIntoPlace(int fd, const std::string& target) {
  const std::string from = ProcPath(fd);
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) return false;
  const std::string folder = FolderOf(target);
  const std::string head = TempHead(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = FreshTempName(folder, head);
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;  // taken: another name
      return false;
    }
    if (::rename(temp.c_str(), target.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
  }
  return false;
}

// The file that the target names before the commit, held open so that the name's
// move to the new file does not wait while the system gives the old one's storage
// back: that happens when this is let go, on a thread of its own where one starts.
int HoldOldFile(const std::string& target) { return ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

void LetGoOfOldFile(int fd) {
  if (fd < 0) return;
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

}  // namespace

void UseUnnamedTemporaryFiles(bool use) { g_unnamedFiles = use; }

bool BeginReplaceFile(const std::string& path, ReplaceFile* f) {
  *f = ReplaceFile{};
  errno = ENOENT;
  if (path.empty()) return false;
  std::string target = FollowLinks(path);
  if (target.empty()) {
    errno = ELOOP;
    return false;
  }

  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    // A file without any write permission counts as read-only even for a user whom
    // the system would let write it (root), like a read-only attribute.
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? EACCES : EINVAL;
      return false;
    }
    int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) return false;
    ::close(probe);
  } else if (errno != ENOENT) {
    return false;
  }

  const std::string folder = FolderOf(target);
  const std::string head = TempHead(target);
  RemoveLeftovers(folder, head);
  std::string temp;
  int fd = g_unnamedFiles ? OpenUnnamed(folder) : -1;
  if (fd < 0) {
    temp = folder + "/" + head + "XXXXXX";
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
  }
  if (exists) {
    // Ownership is kept where the system allows it; the permissions always are.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Not permitted for another user's file: the new file is ours.
    }
    (void)::fchmod(fd, st.st_mode & 07777);
  } else {
    (void)::fchmod(fd, 0666 & ~CurrentUmask());
  }
  f->target = target;
  f->temp = temp;
  f->fd = fd;
  return true;
}

// Whatever moment a kill comes, the target is the old file or the new one, whole.
// Before the data is durable and named, an unnamed file leaves nothing; a named one
// leaves its ".name.XXXXXX", which the next save of that name removes.
bool CommitReplaceFile(ReplaceFile* f) {
  const int old = HoldOldFile(f->target);
  struct LetGo {
    int fd;
    ~LetGo() { LetGoOfOldFile(fd); }
  } letGo{old};
  bool ok = ::fsync(f->fd) == 0;
  if (f->temp.empty()) {
    // The data is durable once fsync succeeded, so the close after the link cannot
    // make the placed file wrong; a file never linked goes with its descriptor.
    if (ok) ok = LinkIntoPlace(f->fd, f->target);
    const int why = errno;
    ::close(f->fd);
    f->fd = -1;
    if (!ok) {
      errno = why;
      return false;
    }
  } else {
    if (::close(f->fd) != 0) ok = false;
    f->fd = -1;
    if (ok && ::rename(f->temp.c_str(), f->target.c_str()) != 0) ok = false;
    if (!ok) {
      const int why = errno;
      ::unlink(f->temp.c_str());
      errno = why;
      return false;
    }
  }
  // Make the rename itself durable; the file is in place whatever this gives.
  int dir = ::open(FolderOf(f->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return true;
}

void AbortReplaceFile(ReplaceFile* f) {
  if (f->fd >= 0) ::close(f->fd);
  f->fd = -1;
  if (!f->temp.empty()) ::unlink(f->temp.c_str());
}

}  // namespace subfiles
