// DivXMux.exe on damaged sources: clips made with ffmpeg, then garbled with random
// bytes (at fixed seeds, past the header) or cut short at several points. Wherever
// ffmpeg still makes a video of the damaged file, the muxer makes one too, that
// plays, and says what it left out and when the video came out shorter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "system/process.h"
#include "tests/muxrun/mux_test_util.h"

namespace {

using muxtest::ReadFile;
using muxtest::WriteFile;

muxtest::TempDir* g_dir = nullptr;

std::string Path(const std::string& name) { return *g_dir / name; }

plat::ProcessOutcome Exec(std::vector<std::string> argv) { return plat::RunProcessBlocking(argv); }

plat::ProcessOutcome Ffmpeg(std::vector<std::string> args) {
  std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Exec(argv);
}

// One number ffprobe prints for a file (-1 when it prints none).
double ProbeNumber(const std::string& file, const std::string& what) {
  const std::string cmd = "ffprobe -v error " + what + " -of csv=p=0 '" + file + "' 2>/dev/null | head -n 1";
  double v = -1;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    if (fscanf(p, "%lf", &v) != 1) v = -1;
    pclose(p);
  }
  return v;
}

// Where a file's video ends, in seconds: its last packet's time and duration.
double VideoEndOf(const std::string& file) { return muxtest::StreamEndOf(file, "v:0"); }

// The video frames a decoder reads from the file (0 when it has none).
double VideoFramesOf(const std::string& file) {
  return ProbeNumber(file, "-select_streams v:0 -count_frames -show_entries stream=nb_read_frames");
}

// The lengths the muxer's warning states, the video's and the source's, in seconds:
// false when it states none.
bool ShorterStatement(const std::string& line, double* made, double* declared) {
  const std::string head = "元の動画より短くなりました（";
  const std::size_t at = line.find(head);
  if (at == std::string::npos) return false;
  return std::sscanf(line.c_str() + at + head.size(), "%lf 秒 / %lf 秒）", made, declared) == 2 && line.size() >= 3 &&
         line.compare(line.size() - std::string("秒）").size(), std::string::npos, "秒）") == 0;
}

// The count of damaged frames, left out or used as the decoder patched them up.
const char kDamaged[] = " 個の壊れたフレーム";

// The source clips, two seconds each: H.264 in AVI (one key picture, so damage
// spoils every picture after it), MPEG-4 Visual in AVI coded as the muxer codes
// (so that its groups without a subtitle are copied as they are, damage and all),
// and H.264 in Matroska; the MP3 sound is copied as it is into the output.
struct Clip {
  const char* name;
  std::vector<std::string> coding;
  const char* movieStart;  // the bytes after which the header ends
  bool copied;             // pictures of it reach the output as the source's bytes
};
const Clip kClips[] = {
    {"h264.avi", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}, "movi", false},
    {"mpeg4.avi", {"-c:v", "mpeg4", "-q:v", "4"}, "movi", true},
    {"h264.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}, "\x1f\x43\xb6\x75", false},
};
constexpr double kClipSeconds = 2.0;

class DamagedSource : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_dir = new muxtest::TempDir;
    ASSERT_FALSE(g_dir->path().empty());
    for (const Clip& c : kClips) {
      std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                                       "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                                       "-t", "2"};
      args.insert(args.end(), c.coding.begin(), c.coding.end());
      args.insert(args.end(), {"-c:a", "libmp3lame", "-b:a", "96k", Path(c.name)});
      ASSERT_EQ(Ffmpeg(args).exitStatus, 0) << c.name;
    }
    WriteFile(Path("subs.srt"), "1\r\n00:00:00,500 --> 00:00:01,200\r\nHello, world\r\n");
  }
  static void TearDownTestSuite() {
    delete g_dir;
    g_dir = nullptr;
  }
};

// 300 bytes at places past the header set to random values, the same for a seed on
// every machine (mt19937's sequence is fixed by the standard).
std::string Garbled(const std::string& whole, std::size_t from, std::uint32_t seed) {
  std::string bytes = whole;
  std::mt19937 random(seed);
  for (int i = 0; i < 300; ++i) {
    const std::size_t at = from + random() % (bytes.size() - from);
    bytes[at] = static_cast<char>(random() & 0xff);
  }
  return bytes;
}

struct Damage {
  std::string name;
  std::string bytes;
  bool garbled;  // random bytes, which spoil pictures (else cut short)
  bool copied;   // the clip's pictures may be copied, damaged ones too
};

// Runs the muxer and ffmpeg on one damaged file and checks what the muxer made.
void Check(const Damage& d) {
  const std::string input = Path(d.name), ours = Path("ours " + d.name + ".avi"),
                    theirs = Path("ffmpeg " + d.name + ".avi");
  WriteFile(input, d.bytes);
  // ffmpeg as the muxer works: the video coded anew, the sound copied.
  const bool ffmpegMakesVideo =
      Ffmpeg({"-i", input, "-map", "0:v:0", "-map", "0:a?", "-c:v", "mpeg4", "-c:a", "copy", theirs}).exitStatus == 0 &&
      VideoFramesOf(theirs) > 0;
  plat::ProcessOutcome o = Exec({DIVXMUX_PATH, "-v", input, "-s", Path("subs.srt"), "-o", ours});
  if (!ffmpegMakesVideo) {
    // No video to be had: a failure with its reason, or a video all the same.
    EXPECT_TRUE(o.exitStatus == 0 || !o.lastErrorLine.empty()) << d.name;
    return;
  }
  ASSERT_EQ(o.exitStatus, 0) << d.name << ": " << o.lastErrorLine;
  // It plays: pictures a decoder reads, and without an error where they were all
  // coded anew (the sound is the source's, copied as it is, damage and all).
  EXPECT_GT(VideoFramesOf(ours), 0) << d.name;
  std::vector<std::string> decode = {"-i", ours, "-map", "0:v", "-f", "null", "-"};
  if (!d.copied) decode.insert(decode.begin(), "-xerror");
  EXPECT_EQ(Ffmpeg(decode).exitStatus, 0) << d.name;
  // As long as ffmpeg's (whose times may run past the source's, from garbled
  // timestamps), bar a frame or two at a cut.
  const double made = VideoEndOf(ours);
  EXPECT_GE(made, std::min(VideoEndOf(theirs), kClipSeconds) - 0.15) << d.name;

  const std::string& line = o.lastErrorLine;
  EXPECT_EQ(line.rfind("警告: ", 0), 0u) << d.name << ": " << line;
  if (d.garbled) {
    EXPECT_NE(line.find(kDamaged), std::string::npos) << d.name << ": " << line;
  }
  double said = 0, declared = 0;
  const bool shorter = ShorterStatement(line, &said, &declared);
  if (made < kClipSeconds - 0.15) {
    ASSERT_TRUE(shorter) << d.name << ": " << line;
    EXPECT_NEAR(said, made, 0.1) << d.name;
    EXPECT_NEAR(declared, kClipSeconds, 0.1) << d.name;
  } else if (made > kClipSeconds - 0.05) {
    EXPECT_FALSE(shorter) << d.name << ": " << line;
  }
}

TEST_F(DamagedSource, RandomBytesStillMakeAVideoAndSayWhatWasDamaged) {
  const std::uint32_t seeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const Clip& c : kClips) {
    const std::string whole = ReadFile(Path(c.name));
    const std::size_t header = whole.find(c.movieStart);
    ASSERT_NE(header, std::string::npos) << c.name;
    for (std::uint32_t seed : seeds) {
      Check({std::string("seed ") + std::to_string(seed) + " " + c.name, Garbled(whole, header + 8, seed), true,
             c.copied});
    }
  }
}

TEST_F(DamagedSource, ACutShortSourceMakesAShorterVideoAndSaysSo) {
  // Points through the data, in hundredths of its length after the header.
  const int cuts[] = {5, 13, 22, 38, 56, 71, 80, 87};
  for (const Clip& c : kClips) {
    const std::string whole = ReadFile(Path(c.name));
    const std::size_t header = whole.find(c.movieStart);
    ASSERT_NE(header, std::string::npos) << c.name;
    for (int cut : cuts) {
      const std::size_t at = header + (whole.size() - header) * static_cast<std::size_t>(cut) / 100;
      Check({std::string("cut ") + std::to_string(cut) + " " + c.name, whole.substr(0, at), false, c.copied});
    }
  }
}

// The clips as they are: no warning at all.
TEST_F(DamagedSource, AWholeSourceHasNoWarning) {
  for (const Clip& c : kClips) {
    plat::ProcessOutcome o = Exec({DIVXMUX_PATH, "-v", Path(c.name), "-s", Path("subs.srt"), "-o", Path("whole.avi")});
    ASSERT_EQ(o.exitStatus, 0) << c.name << ": " << o.lastErrorLine;
    EXPECT_EQ(o.lastErrorLine, "") << c.name;
  }
}

}  // namespace
