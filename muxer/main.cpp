// DivXMux.exe -v VIDEO -s SUBS.srt -o OUT [--kind avi|mp4|mkv-track|mp4-track]
//             [-q QUANTISER] [--crf CRF] [--lang CODE] [--title NAME]
//
// Writes OUT with the SubRip subtitles, as one of these kinds:
// - avi (the default): an AVI file with the subtitles burned into the picture
//   (MPEG-4 Visual, FourCC XVID, at QUANTISER, default 3; audio copied when AVI holds
//   it, else MP3). A source that is already MPEG-4 Visual as this program's encoder
//   writes it, at QUANTISER or coarser, has the pictures of each group before the
//   first one a subtitle is shown on copied as they are rather than coded again.
// - mp4: an MP4 file (its index at the front) with the subtitles burned into the
//   picture as for avi: H.264 (libx264, preset medium) at the constant rate factor
//   CRF, default 20; AAC sound copied, any other sound coded as AAC.
// - mkv-track, mp4-track: the source's streams copied packet for packet into
//   Matroska or MP4 (its index at the front), chapters and tags kept, with the
//   subtitles added as a track of their own (SubRip in Matroska, timed text in MP4)
//   tagged with the language CODE (ISO 639-2, default jpn) and NAME (default the
//   subtitle file's name). A stream the container cannot hold is left out and said so.
// Options that do not fit the kind, or values out of range, end with status 2 and
// the usage line.
// Progress goes to standard error as lines "progress N"; a failure ends with a
// non-zero status and one line on standard error saying why (UTF-8); a video made
// from a damaged source, or from subtitles some of which could not be read or were
// cut, ends with one line "警告: …" that says how many subtitles were passed over or
// cut, how many damaged frames were left out and, when it came out shorter than the
// source says it is, both lengths (the editor shows that line with its completion
// message). OUT appears only when it is complete: the file is written as an unnamed
// file in the same folder (O_TMPFILE), which not even SIGKILL can leave behind, and
// given its name at the end; where the file system refuses unnamed files, under a
// temporary name renamed at the end. OUT is never one of the inputs, and every path is a file name,
// never a URL. VIDEO is read alone: a text file, or any kind of file that names other
// files for FFmpeg to read (playlists, concatenation scripts, image sequences), is
// refused before any other file is opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/log.h>
}

#include "muxer/output_file.h"
#include "muxer/subrip.h"
#include "muxer/subtitle_track.h"
#include "muxer/transcode.h"
#include "system/memory_room.h"

namespace {

using muxer::Status;

// A path inside the one-line message: control bytes would break the line.
std::string Shown(const std::string& path) {
  std::string s;
  for (char c : path) s.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
  return s;
}

int Die(int status, const std::string& message) {
  muxer::DiscardOutputFile();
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

// The real path of a file that may not exist yet: its folder resolved, its name as
// it stands; empty when the folder cannot be resolved.
std::string ResolvedPath(const std::string& path) {
  char* folder = realpath(muxer::FolderOf(path).c_str(), nullptr);
  if (!folder) return std::string();
  std::string resolved = folder;
  std::free(folder);
  return (resolved == "/" ? resolved : resolved + "/") + muxer::NameOf(path);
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

// What the video lacks, on one line (the editor shows the muxer's last line): the
// subtitles that could not be read or were cut, the frames of a damaged source
// left out or used as the decoder patched them up, and the lengths when the video
// is shorter than the source says it is by more than its last frames' rounding
// (two frames, a tenth of a second at least, so that the two lengths shown differ).
// The subtitles passed over or cut, the start of every kind's warning.
std::string SubtitleWarning(const muxer::SubRipResult& srt) {
  std::string parts;
  if (srt.skipped > 0) {
    parts += std::to_string(srt.skipped) + " 個の字幕を読めませんでした（最初は " +
             std::to_string(srt.firstSkippedLine) + " 行目）";
  }
  if (srt.cut > 0) {
    parts +=
        (parts.empty() ? "" : "。") + std::to_string(srt.cut) + " 個の字幕が 2047 バイトを超えたため切り詰めました";
  }
  return parts;
}

std::string Warning(const muxer::SubRipResult& srt, const muxer::TranscodeResult& r) {
  std::string parts = SubtitleWarning(srt);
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

const char kUsage[] =
    "使い方: DivXMux.exe -v 動画ファイル -s 字幕ファイル.srt -o 出力ファイル [--kind avi|mp4|mkv-track|mp4-track] "
    "[-q 1-31 (avi)] [--crf 0-51 (mp4)] [--lang jpn (mkv-track, mp4-track)] [--title 名前 (mkv-track, mp4-track)]";

enum class Kind { Avi, Mp4, MkvTrack, Mp4Track };

bool KindNamed(const std::string& name, Kind* kind) {
  static const struct {
    const char* name;
    Kind kind;
  } kKinds[] = {{"avi", Kind::Avi}, {"mp4", Kind::Mp4}, {"mkv-track", Kind::MkvTrack}, {"mp4-track", Kind::Mp4Track}};
  for (const auto& k : kKinds) {
    if (name == k.name) {
      *kind = k.kind;
      return true;
    }
  }
  return false;
}

// A whole decimal number from lo to hi, nothing before or after it.
bool NumberIn(const std::string& text, long lo, long hi, int* value) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (errno || !end || *end || n < lo || n > hi) return false;
  *value = static_cast<int>(n);
  return true;
}

// The subtitle file's name without its folder and its last extension.
std::string StemOf(const std::string& path) {
  std::string name = muxer::NameOf(path);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// A track's warning: the subtitles passed over or cut, the source's streams the
// container could not hold, and a source that could not be read to its end.
std::string TrackWarning(const muxer::SubRipResult& srt, const muxer::TrackResult& r, const muxer::Outcome& outcome,
                         const char* container) {
  std::string parts = SubtitleWarning(srt);
  auto add = [&parts](const std::string& part) { parts += (parts.empty() ? "" : "。") + part; };
  if (r.streamsLeftOut > 0) {
    add(std::string(container) + " に入らない " + std::to_string(r.streamsLeftOut) + " 本のストリームを省きました");
  }
  if (outcome.damaged > 0) add("動画ファイルの壊れた所を飛ばしました（" + std::to_string(outcome.damaged) + " 箇所）");
  return parts.empty() ? parts : "警告: " + parts;
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(getenv("DIVXMUX_DEBUG") ? AV_LOG_INFO : AV_LOG_QUIET);
  setvbuf(stderr, nullptr, _IOLBF, 0);

  std::string video, subs, out, language = "jpn", title;
  bool haveV = false, haveS = false, haveO = false, haveKind = false, haveQ = false, haveCrf = false, haveLang = false,
       haveTitle = false;
  Kind kind = Kind::Avi;
  int quality = 3, crf = 20;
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
      if (!NumberIn(value, 1, 31, &quality)) return Die(muxer::kUsage, kUsage);
      haveQ = true;
    } else if (opt == "--crf" && !haveCrf) {
      if (!NumberIn(value, 0, 51, &crf)) return Die(muxer::kUsage, kUsage);
      haveCrf = true;
    } else if (opt == "--kind" && !haveKind) {
      if (!KindNamed(value, &kind)) return Die(muxer::kUsage, kUsage);
      haveKind = true;
    } else if (opt == "--lang" && !haveLang) {
      if (!muxer::IsLanguageCode(value)) return Die(muxer::kUsage, kUsage);
      language = value;
      haveLang = true;
    } else if (opt == "--title" && !haveTitle) {
      title = value;
      haveTitle = true;
    } else {
      return Die(muxer::kUsage, kUsage);
    }
  }
  if (!haveV || !haveS || !haveO || video.empty() || subs.empty() || out.empty()) return Die(muxer::kUsage, kUsage);
  const bool track = kind == Kind::MkvTrack || kind == Kind::Mp4Track;
  // An option of another kind would be ignored: refused, as a mistake in the call.
  if ((haveQ && kind != Kind::Avi) || (haveCrf && kind != Kind::Mp4) || ((haveLang || haveTitle) && !track)) {
    return Die(muxer::kUsage, kUsage);
  }
  if (!haveTitle) title = StemOf(subs);
  // A line break in the title would break a player's menu, as it would the message.
  title = Shown(title);

  // The video: a regular file, looked at before FFmpeg opens it.
  struct stat videoStat {
  }, subsStat{}, st{};
  int err = 0;
  int videoFd = OpenInput(video, &videoStat, &err);
  if (videoFd < 0) {
    return Die(muxer::kBadVideo,
               (err == ENOENT ? "動画ファイルがありません: " : "動画ファイルを開けません: ") + Shown(video));
  }
  const bool text = LooksLikeText(videoFd);
  close(videoFd);
  if (text) return Die(muxer::kBadVideo, "動画ファイルを開けません: " + Shown(video));
  muxer::Transcoder transcoder;
  muxer::Input input;  // the track kinds' source
  muxer::Outcome opened;
  if (track) {
    if (!muxer::OpenInput(video, &input, &opened)) return Die(opened.status, opened.message + ": " + Shown(video));
  } else if (muxer::TranscodeResult r = transcoder.Open(video); r.status != muxer::kOk) {
    return Die(r.status, r.message + ": " + Shown(video));
  }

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
  if (SameFile(out, video, videoStat))
    return Die(muxer::kSameFile, "出力ファイルが動画ファイルと同じです: " + Shown(out));
  if (SameFile(out, subs, subsStat))
    return Die(muxer::kSameFile, "出力ファイルが字幕ファイルと同じです: " + Shown(out));
  // A temporary file beside it, made now so that a folder that cannot be written is
  // found before any work.
  if (stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return Die(muxer::kBadOutput, "出力先がフォルダです: " + Shown(out));
  }
  muxer::OutputFile file;
  switch (muxer::OpenOutputFile(out, &file)) {
    case muxer::OutputFileOpen::kOpened:
      break;
    case muxer::OutputFileOpen::kNameTooLong:
      return Die(muxer::kBadOutput, "出力ファイルの名前が長すぎます: " + Shown(out));
    case muxer::OutputFileOpen::kCannotWrite:
      return Die(muxer::kBadOutput, "出力ファイルを書けません: " + Shown(out));
  }

  const auto progress = [](int p) { std::fprintf(stderr, "progress %d\n", p); };
  std::string warning;
  if (track) {
    muxer::TrackJob job;
    job.entries = std::move(srt.entries);
    job.output = file.writePath;
    job.container = kind == Kind::MkvTrack ? muxer::TrackContainer::Matroska : muxer::TrackContainer::Mp4;
    job.language = language;
    job.title = title;
    job.progress = progress;
    muxer::TrackResult made;
    muxer::Outcome outcome;
    if (!muxer::WriteWithSubtitleTrack(&input, job, &made, &outcome)) return Die(outcome.status, outcome.message);
    warning = TrackWarning(srt, made, outcome, kind == Kind::MkvTrack ? "Matroska" : "MP4");
  } else {
    muxer::TranscodeJob job;
    job.entries = std::move(srt.entries);
    job.output = file.writePath;
    job.kind = kind == Kind::Mp4 ? muxer::OutputKind::Mp4 : muxer::OutputKind::Avi;
    job.quality = quality;
    job.crf = crf;
    job.progress = progress;
    const muxer::TranscodeResult r = transcoder.Run(job);
    if (r.status != muxer::kOk) return Die(r.status, r.message);
    warning = Warning(srt, r);
  }
  if (!muxer::PutInPlace(&file)) return Die(muxer::kBadOutput, "出力ファイルを書けません: " + Shown(out));
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  std::fprintf(stderr, "progress 100\n");
  return muxer::kOk;
}
