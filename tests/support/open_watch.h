// Whether any process opened a file: inotify's open events on it, from the moment
// the watch is made. For tests that show a file is never read, not only that the
// reading failed.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace test_support {

class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // False when the watch could not be made.
  bool ok() const { return fd_ >= 0; }
  // True when the file was opened since the watch was made or last asked; the
  // events read are used up.
  bool Opened() {
    bool opened = false;
    alignas(inotify_event) char buf[4096];
    for (;;) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->mask & IN_OPEN) opened = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return opened;
  }

 private:
  int fd_ = -1;
};

}  // namespace test_support
