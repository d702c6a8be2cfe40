#include "subfiles/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace subfiles {

namespace {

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

}  // namespace

bool BeginReplaceFile(const std::string& path, ReplaceFile* f) {
  *f = ReplaceFile{};
  if (path.empty()) return false;
  std::string target = FollowLinks(path);
  if (target.empty()) return false;

  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    // A file without any write permission counts as read-only even for a user whom
    // the system would let write it (root), like a read-only attribute.
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) return false;
    ::close(probe);
  } else if (errno != ENOENT) {
    return false;
  }

  // ".name.XXXXXX" beside the target; a long name is shortened so that the temporary
  // name stays within the file system's limit.
  std::string name = NameOf(target);
  if (name.size() > 200) name.resize(200);
  std::string temp = FolderOf(target) + "/." + name + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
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

bool CommitReplaceFile(ReplaceFile* f) {
  bool ok = ::fsync(f->fd) == 0;
  if (::close(f->fd) != 0) ok = false;
  f->fd = -1;
  if (ok && ::rename(f->temp.c_str(), f->target.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(f->temp.c_str());
    return false;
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
