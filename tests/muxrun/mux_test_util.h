// Small helpers for the muxer-run tests: a temporary folder, files and stand-in
// programs in it.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace muxtest {

inline void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A shell script that stands in for a program (not runnable with mode 0644).
inline void WriteScript(const std::string& path, const std::string& body, mode_t mode = 0755) {
  WriteFile(path, "#!/bin/sh\n" + body, mode);
}

// A shell command's standard output.
inline std::string CommandOutput(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Where a stream of a file ends, in seconds: its last packet's time and duration
// ("v:0" the first video, "a" the audio); -1 plus nothing when it has no packet.
inline double StreamEndOf(const std::string& file, const std::string& stream) {
  const std::string cmd = "ffprobe -v error -select_streams " + stream +
                          " -show_entries packet=pts_time,duration_time -of csv=p=0 '" + file +
                          "' 2>/dev/null | tail -n 1";
  double at = -1, length = 0;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    if (fscanf(p, "%lf,%lf", &at, &length) != 2) at = -1;
    pclose(p);
  }
  return at + length;
}

// The process exists and has not ended: a zombie that nobody reaps has ended too.
inline bool Running(int pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// A temporary folder (its name holds a space), removed with what it holds.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/kirvo mux-XXXXXX";
    if (mkdtemp(tmpl)) path_ = tmpl;
  }
  ~TempDir() {
    if (path_.empty()) return;
    nftw(
        path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes a folder the current directory for a scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) old_ = buf;
    ok_ = chdir(dir.c_str()) == 0;
  }
  ~ScopedCwd() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) std::abort();
  }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

}  // namespace muxtest
