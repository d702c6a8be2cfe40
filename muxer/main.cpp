// DivXMux.exe -v VIDEO -s SUBS.srt -o OUT [-q QUANTISER]
//
// Writes OUT as an AVI file with the SubRip subtitles burned into the picture
// (MPEG-4 Visual, FourCC XVID, at QUANTISER, default 3; audio copied when AVI holds
// it, else MP3). A source that is already MPEG-4 Visual as this program's encoder
// writes it, at QUANTISER or coarser, has the pictures of each group before the first
// one a subtitle is shown on copied as they are rather than coded again. Progress
// goes to standard error as lines "progress N"; a failure ends with a non-zero status
// and one line on standard error saying why (UTF-8); a video made from a damaged
// source ends with one line "警告: …" that says how many damaged frames were left
// out and, when it came out shorter than the source says it is, both lengths
// (the editor shows that line with its completion message). OUT appears only
// when it is complete: the file is written as an unnamed file in the same folder
// (O_TMPFILE), which not even SIGKILL can leave behind, and given its name at the
// end; where the file system refuses unnamed files, under a temporary name renamed
// at the end. OUT is never one of the inputs, and every path is a file name, never
// a URL. VIDEO is read alone: a text file, or any kind of file that names other
// files for FFmpeg to read (playlists, concatenation scripts, image sequences), is
// refused before any other file is opened.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/log.h>
}

#include "muxer/subrip.h"
#include "muxer/transcode.h"
#include "system/memory_room.h"

namespace {

using muxer::Status;

// The temporary file, removed when a signal ends the program.
char g_tempPath[4096];
// Set once the work is done and the output is being put in place: a stop that comes
// now is too late to save anything, so the program finishes instead of leaving a
// whole output behind a run that reports being stopped.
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

// A path inside the one-line message: control bytes would break the line.
std::string Shown(const std::string& path) {
  std::string s;
  for (char c : path) s.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
  return s;
}

int Die(int status, const std::string& message) {
  if (g_tempPath[0]) unlink(g_tempPath);
  std::fprintf(stderr, "%s\n", message.c_str());
  return status;
}

// Opens an input without waiting (a FIFO or a device would hold the open until a
// writer came) and refuses anything but a regular file before reading a byte.
int OpenInput(const std::string& path, struct stat* st, int* err) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    *err = EINVAL;
    close(fd);
    return -1;
  }
  return fd;
}

// The file's bytes, as many as it had when opened; EFBIG, before a byte is read,
// when they do not fit in memory with what the reading makes of them: the text
// they hold (decoded from UTF-16, half as much again) and its entries.
bool ReadWholeFile(const std::string& path, struct stat* st, std::string* out, int* err) {
  int fd = OpenInput(path, st, err);
  if (fd < 0) return false;
  constexpr std::uint64_t kMemoryPerByte = 4;
  const auto size = static_cast<std::uint64_t>(st->st_size);
  if (size > SIZE_MAX / kMemoryPerByte || !subfiles::FitsInMemory(size * kMemoryPerByte)) {
    *err = EFBIG;
    close(fd);
    return false;
  }
  out->resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  while (got < out->size()) {
    ssize_t n = read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out->resize(got);
  close(fd);
  return true;
}

// True when a file's first bytes are text: every video container is binary, and a
// text file FFmpeg would open (an HLS, DASH or IMF list, an ffconcat script, an SDP
// description) names further files or the network. Only the raw YUV4MPEG stream
// starts with a line of text, and it is binary after it.
bool LooksLikeText(int fd) {
  unsigned char head[4096];
  ssize_t n;
  do n = pread(fd, head, sizeof head, 0);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  const std::string_view bytes(reinterpret_cast<const char*>(head), static_cast<std::size_t>(n));
  if (bytes.starts_with("YUV4MPEG2 ")) return false;
  for (unsigned char c : bytes) {
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7f) return false;
  }
  return true;
}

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

// The real path of a file that may not exist yet: its folder resolved, its name as
// it stands; empty when the folder cannot be resolved.
std::string ResolvedPath(const std::string& path) {
  char* folder = realpath(FolderOf(path).c_str(), nullptr);
  if (!folder) return std::string();
  std::string resolved = folder;
  std::free(folder);
  return (resolved == "/" ? resolved : resolved + "/") + NameOf(path);
}

// Whether writing the output would replace an input: the same file after every
// link is followed (any name of it, hard links included), or, for an output that
// does not exist yet, the same resolved path.
bool SameFile(const std::string& output, const std::string& input, const struct stat& inputStat) {
  struct stat st {};
  if (stat(output.c_str(), &st) == 0) return st.st_dev == inputStat.st_dev && st.st_ino == inputStat.st_ino;
  std::string resolved = ResolvedPath(output);
  char* in = realpath(input.c_str(), nullptr);
  bool same = in && !resolved.empty() && resolved == in;
  std::free(in);
  return same;
}

// The file being written: an unnamed one (fd >= 0, reached through /proc by FFmpeg
// and by linkat), or a named temporary one in g_tempPath.
struct OutputFile {
  int fd = -1;
  std::string writePath;  // the name FFmpeg writes to
};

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

// Gives the finished file its name, replacing any file of that name in one step.
// An unnamed file is linked straight in when the name is free; otherwise it is
// linked under a temporary name (the only moment a kill could leave one behind) and
// renamed over the old file.
bool PutInPlace(OutputFile* file, const std::string& temp, const std::string& out) {
  if (file->fd < 0) {
    if (rename(g_tempPath, out.c_str()) != 0) return false;
    g_tempPath[0] = 0;
    return true;
  }
  const std::string from = ProcPath(file->fd);
  bool placed = linkat(AT_FDCWD, from.c_str(), AT_FDCWD, out.c_str(), AT_SYMLINK_FOLLOW) == 0;
  for (unsigned attempt = 0; !placed && errno == EEXIST && attempt < 100; ++attempt) {
    const int fd = MakeTempFile(temp);  // a free name, taken over by the link below
    if (fd < 0) break;
    close(fd);
    unlink(g_tempPath);
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, g_tempPath, AT_SYMLINK_FOLLOW) == 0) {
      placed = rename(g_tempPath, out.c_str()) == 0;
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

// What a video made from a damaged source lacks, on one line (the editor shows the
// muxer's last line): the frames left out or used as the decoder patched them up,
// and the lengths when the video is shorter than the source says it is by more
// than its last frames' rounding (two frames, a tenth of a second at least, so
// that the two lengths shown differ).
std::string Warning(const muxer::TranscodeResult& r) {
  std::string parts;
  auto add = [&parts](const std::string& part) { parts += (parts.empty() ? "" : "。") + part; };
  if (r.damagedFrames > 0) add(std::to_string(r.damagedFrames) + " 個の壊れたフレームを飛ばしました");
  if (r.patchedFrames > 0) add(std::to_string(r.patchedFrames) + " 個の壊れたフレームは補われたまま使いました");
  const std::int64_t slack = std::max<std::int64_t>(100000, 2 * r.frameUs);
  if (r.declaredUs > 0 && r.madeUs < r.declaredUs - slack) {
    char lengths[96];
    std::snprintf(lengths, sizeof lengths, "（%.1f 秒 / %.1f 秒）", static_cast<double>(r.madeUs) / 1e6,
                  static_cast<double>(r.declaredUs) / 1e6);
    add(std::string("元の動画より短くなりました") + lengths);
  }
  return parts.empty() ? parts : "警告: " + parts;
}

const char kUsage[] = "使い方: DivXMux.exe -v 動画ファイル -s 字幕ファイル.srt -o 出力ファイル.avi";

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(getenv("DIVXMUX_DEBUG") ? AV_LOG_INFO : AV_LOG_QUIET);
  setvbuf(stderr, nullptr, _IOLBF, 0);

  std::string video, subs, out;
  bool haveV = false, haveS = false, haveO = false;
  int quality = 3;
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    if (i + 1 >= argc) return Die(muxer::kUsage, kUsage);
    std::string value = argv[++i];
    if (opt == "-v" && !haveV) {
      video = value;
      haveV = true;
    } else if (opt == "-s" && !haveS) {
      subs = value;
      haveS = true;
    } else if (opt == "-o" && !haveO) {
      out = value;
      haveO = true;
    } else if (opt == "-q") {
      char* end = nullptr;
      long q = std::strtol(value.c_str(), &end, 10);
      if (!end || *end || q < 1 || q > 31) return Die(muxer::kUsage, kUsage);
      quality = static_cast<int>(q);
    } else {
      return Die(muxer::kUsage, kUsage);
    }
  }
  if (!haveV || !haveS || !haveO || video.empty() || subs.empty() || out.empty()) return Die(muxer::kUsage, kUsage);

  // The video: a regular file, looked at before FFmpeg opens it.
  struct stat videoStat {}, subsStat {}, st {};
  int err = 0;
  int videoFd = OpenInput(video, &videoStat, &err);
  if (videoFd < 0) {
    return Die(muxer::kBadVideo, (err == ENOENT ? "動画ファイルがありません: " : "動画ファイルを開けません: ") + Shown(video));
  }
  const bool text = LooksLikeText(videoFd);
  close(videoFd);
  if (text) return Die(muxer::kBadVideo, "動画ファイルを開けません: " + Shown(video));
  muxer::Transcoder transcoder;
  muxer::TranscodeResult r = transcoder.Open(video);
  if (r.status != muxer::kOk) return Die(r.status, r.message + ": " + Shown(video));

  // The subtitles.
  std::string bytes;
  if (!ReadWholeFile(subs, &subsStat, &bytes, &err)) {
    if (err == EFBIG) return Die(muxer::kBadSubtitles, std::string(subfiles::kTooLargeMessage) + ": " + Shown(subs));
    return Die(muxer::kBadSubtitles,
               (err == ENOENT ? "字幕ファイルがありません: " : "字幕ファイルを読めません: ") + Shown(subs));
  }
  muxer::SubRipResult srt;
  try {
    srt = muxer::ParseSubRip(bytes);
  } catch (const std::bad_alloc&) {
    return Die(muxer::kBadSubtitles, std::string(subfiles::kTooLargeMessage) + ": " + Shown(subs));
  }
  if (!srt.ok) {
    if (srt.failedLine == 0) return Die(muxer::kBadSubtitles, "字幕ファイルに字幕がありません: " + Shown(subs));
    return Die(muxer::kBadSubtitles, "字幕ファイルの " + std::to_string(srt.failedLine) +
                                         " 行目が SubRip の形式ではありません: " + Shown(subs));
  }

  // The output: never one of the inputs, which it would replace.
  if (SameFile(out, video, videoStat)) return Die(muxer::kSameFile, "出力ファイルが動画ファイルと同じです: " + Shown(out));
  if (SameFile(out, subs, subsStat)) return Die(muxer::kSameFile, "出力ファイルが字幕ファイルと同じです: " + Shown(out));
  // A temporary file beside it, made now so that a folder that cannot be written is
  // found before any work.
  if (stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return Die(muxer::kBadOutput, "出力先がフォルダです: " + Shown(out));
  }
  std::string folder = FolderOf(out);
  const std::string temp = folder + "/." + NameOf(out) + ".XXXXXX";
  if (temp.size() >= sizeof g_tempPath) return Die(muxer::kBadOutput, "出力ファイルの名前が長すぎます: " + Shown(out));
  InstallCleanup();
  OutputFile file;
  if (!OpenUnnamed(folder, &file) && !OpenNamed(temp, &file)) {
    return Die(muxer::kBadOutput, "出力ファイルを書けません: " + Shown(out));
  }

  muxer::TranscodeJob job;
  job.entries = std::move(srt.entries);
  job.output = file.writePath;
  job.quality = quality;
  job.progress = [](int p) { std::fprintf(stderr, "progress %d\n", p); };
  r = transcoder.Run(job);
  if (r.status != muxer::kOk) return Die(r.status, r.message);
  g_finishing = 1;
  if (!PutInPlace(&file, temp, out)) return Die(muxer::kBadOutput, "出力ファイルを書けません: " + Shown(out));
  const std::string warning = Warning(r);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  std::fprintf(stderr, "progress 100\n");
  return muxer::kOk;
}
