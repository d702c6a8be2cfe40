/*
 * Makes small media files with ffmpeg on first use, and reads frame times and pixels back through
 * ffprobe and ffmpeg as a reference for playback tests. ClipPath returns a file that already
 * exists as it is; otherwise it runs the clip's recipe into a temporary file and renames that. A
 * changed recipe therefore takes effect only once the old file is deleted. Recipe and file name
 * come from two separate switches, so a new clip needs a case in both.
 */
#include "clips.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "system/process.h"

namespace kr_test {

namespace {

// The list ends before the output path, which the caller must append last. With -v error, ffmpeg's
// standard error holds only errors, so its last line can serve as the reason in a failure message.
std::vector<std::string> FfmpegArgs(Clip clip) {
  std::vector<std::string> a = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
  auto add = [&](std::initializer_list<const char*> more) { a.insert(a.end(), more.begin(), more.end()); };
  // The 5 s clips: the test pattern with a tone.
  auto addPatternWithTone = [&] {
    add({"-f", "lavfi", "-i", "testsrc=duration=5:size=320x240:rate=25", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=5", "-shortest"});
  };
  switch (clip) {
    case Clip::AviMpeg4Mp3:
      addPatternWithTone();
      add({"-c:v", "mpeg4", "-c:a", "libmp3lame", "-f", "avi"});
      break;
    case Clip::Mp4H264Aac:
    case Clip::MkvH264Aac:
      addPatternWithTone();
      // The container is named with -f because the temporary output, such as pattern.mp4.part123,
      // has no extension from which ffmpeg could tell it.
      add({"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f",
           clip == Clip::Mp4H264Aac ? "mp4" : "matroska"});
      break;
    case Clip::Mp4Long:
      add({"-f", "lavfi", "-i", "testsrc=duration=30:size=160x120:rate=10", "-c:v", "libx264", "-preset", "ultrafast",
           "-pix_fmt", "yuv420p", "-f", "mp4"});
      break;
    case Clip::NtscMp4:
      add({"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=30000/1001", "-c:v", "libx264", "-preset",
           "ultrafast", "-pix_fmt", "yuv420p", "-f", "mp4"});
      break;
    case Clip::AudioOnly:
      add({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "libmp3lame", "-f", "mp3"});
      break;
    case Clip::PlainAvi:
      add({"-f", "lavfi", "-i", "color=c=0x405878:size=320x240:rate=25:duration=4", "-c:v", "mpeg4", "-q:v", "2", "-f",
           "avi"});
      break;
    case Clip::StillImage:
      // This source has no duration and would go on without end; -frames:v 1 stops it after one
      // picture.
      add({"-f", "lavfi", "-i", "testsrc=size=64x64:rate=1", "-frames:v", "1", "-f", "image2", "-c:v", "png"});
      break;
  }
  return a;
}

// The name decides which existing file is reused, so two clips must not share one.
const char* ClipName(Clip clip) {
  switch (clip) {
    case Clip::AviMpeg4Mp3:
      return "pattern.avi";
    case Clip::Mp4H264Aac:
      return "pattern.mp4";
    case Clip::MkvH264Aac:
      return "pattern.mkv";
    case Clip::Mp4Long:
      return "long.mp4";
    case Clip::AudioOnly:
      return "tone.mp3";
    case Clip::StillImage:
      return "still.png";
    case Clip::PlainAvi:
      return "plain.avi";
    case Clip::NtscMp4:
      return "ntsc.mp4";
  }
  return "clip";
}

}  // namespace

std::string ClipPath(Clip clip) {
  std::filesystem::path dir = KR_PREVIEW_CLIP_DIR;
  std::filesystem::create_directories(dir);
  std::filesystem::path path = dir / ClipName(clip);
  if (std::filesystem::exists(path)) return path.string();
  // Made under a private name and renamed, so test processes running side by side
  // never see half a clip.
  std::filesystem::path temp = dir / (std::string(ClipName(clip)) + ".part" + std::to_string(getpid()));
  std::vector<std::string> args = FfmpegArgs(clip);
  args.push_back(temp.string());
  plat::ProcessOutcome outcome = plat::RunProcessBlocking(args);
  bool made = outcome.exitStatus == 0;
  // An EXPECT, since ASSERT needs a function returning void. After a failure the caller still gets
  // the path, though no file was put there.
  EXPECT_TRUE(made) << "ffmpeg could not make " << path << ": " << outcome.lastErrorLine;
  if (made) std::filesystem::rename(temp, path);
  return path.string();
}

std::vector<long long> FrameTimesMs(const std::string& path) {
  std::vector<long long> times;
  std::string command =
      "/usr/bin/ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 '" + path + "'";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return times;
  char line[64];
  while (std::fgets(line, sizeof line, out)) {
    double seconds = std::atof(line);
    // Rounded, not cut: 0.066733 s becomes 67, not 66.
    times.push_back(std::llround(seconds * 1000.0));
  }
  pclose(out);
  return times;
}

std::vector<unsigned char> FrameAt(const std::string& path, long long ms, int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  char seconds[32];
  // The padding to three digits matters: 2040 ms must become 2.040, not 2.40.
  std::snprintf(seconds, sizeof seconds, "%lld.%03lld", ms / 1000, ms % 1000);
  std::string command = std::string("/usr/bin/ffmpeg -nostdin -v error -ss ") + seconds + " -i '" + path +
                        "' -frames:v 1 -f rawvideo -pix_fmt bgr0 -";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return {};
  std::size_t got = std::fread(pixels.data(), 1, pixels.size(), out);
  pclose(out);
  // A short read means that no whole frame came. A larger picture would still fill the buffer, so
  // width and height must be the video's own.
  if (got != pixels.size()) pixels.clear();
  return pixels;
}

std::string ScratchDir() {
  static std::atomic<int> counter{0};
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
  for (char& c : name) {
    // Names of parameterised tests contain slashes, which would otherwise make nested directories.
    if (c == '/') c = '_';
  }
  std::filesystem::path dir = std::filesystem::path(KR_PREVIEW_CLIP_DIR) / "scratch" /
                              (name + "." + std::to_string(getpid()) + "." + std::to_string(counter++));
  // Process numbers come round again, so an earlier run may have left a directory of this name.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

bool CopyFile(const std::string& from, const std::string& to) {
  // With an error code passed in, a failed copy is reported through the result instead of an
  // exception.
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace kr_test
