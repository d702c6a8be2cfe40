// Reading, setting aside and writing the settings file.
#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace settings {
namespace {

constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;

// lstat also sees a link whose target is gone, so SetAside counts that name as taken too.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Makes every folder of the path's parent.
bool MakeParents(const std::string& path) {
  // Starts at 1 to skip the root's slash. The last part, the file itself, has no slash after it
  // and is not made: /a/b/c.ini makes /a and /a/b.
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    const std::string dir = path.substr(0, i);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Tries .damaged, then .damaged2 and on up to .damaged999. An empty return means the rename
// failed, and LoadSettingsFile takes the reason from errno.
std::string SetAside(const std::string& path) {
  std::string target = path + ".damaged";
  for (int n = 2; Exists(target) && n < 1000; ++n) target = path + ".damaged" + std::to_string(n);
  if (std::rename(path.c_str(), target.c_str()) != 0) return "";
  return target;
}

}  // namespace

// A relative XDG_CONFIG_HOME is passed over for HOME. An empty return is no error to
// LoadSettingsFile, which starts with empty settings, but SaveSettingsFile refuses it.
std::string SettingsFilePath() {
  if (const char* file = std::getenv("KIRVO_SETTINGS_FILE"); file && *file) return file;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    return "";
  }
  return base + "/kirvo-ridaziz/settings.ini";
}

LoadResult LoadSettingsFile(const std::string& path) {
  LoadResult r;
  if (path.empty()) return r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // No file yet is the ordinary first run: empty settings and no error.
    if (errno != ENOENT) r.error = std::strerror(errno);
    return r;
  }
  std::string text;
  bool tooLarge = false;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.error = std::strerror(errno);
      ::close(fd);
      return r;
    }
    if (n == 0) break;
    // Checked before the append, so the text never grows past the limit; a file of exactly 1 MiB
    // still passes.
    if (text.size() + static_cast<std::size_t>(n) > kMaxSettingsBytes) {
      tooLarge = true;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::optional<Ini> ini = tooLarge ? std::nullopt : ReadIni(text);
  if (ini) {
    r.ini = std::move(*ini);
    return r;
  }
  r.setAside = SetAside(path);
  if (r.setAside.empty()) r.error = std::strerror(errno);
  return r;
}

bool SaveSettingsFile(const std::string& path, const Ini& ini, std::string* error) {
  auto fail = [error](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  if (path.empty()) {
    if (error) *error = "no folder for the settings (neither XDG_CONFIG_HOME nor HOME is set)";
    return false;
  }
  if (!MakeParents(path)) return fail("cannot make the settings folder");
  // In the same folder, so the rename stays within one file system and replaces the old file in
  // one step.
  const std::string temp = path + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot write the settings");
  const std::string text = ini.Write();
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return fail("cannot write the settings");
    }
    done += static_cast<std::size_t>(n);
  }
  // Synced before the rename, so the settings' name does not come to stand for text not yet on the
  // disk.
  const bool synced = ::fsync(fd) == 0;
  // close comes first in the condition, so the descriptor is released even when the sync failed.
  if (::close(fd) != 0 || !synced) {
    ::unlink(temp.c_str());
    return fail("cannot write the settings");
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return fail("cannot replace the settings");
  }
  return true;
}

}  // namespace settings
