// DivXMux.exe --kind mp4 on clips made with ffmpeg: H.264 and AAC in MP4 with the
// index at the front, every picture of the source at its time, and the picture
// changed only while a subtitle is shown, probed with ffprobe and compared with the
// source by ffmpeg's PSNR.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "system/process.h"
#include "tests/muxrun/mux_test_util.h"

namespace {

using muxtest::ReadFile;
using muxtest::WriteFile;

muxtest::TempDir* g_dir = nullptr;

std::string Path(const std::string& name) { return *g_dir / name; }

plat::ProcessOutcome Exec(const std::vector<std::string>& argv) { return plat::RunProcessBlocking(argv); }

std::string Output(const std::string& cmd) { return muxtest::CommandOutput(cmd); }

std::string Probe(const std::string& file, const std::string& args) {
  return Output("ffprobe -v error " + args + " -of csv=p=0 '" + file + "'");
}

// The pictures a file's video decodes to.
long FramesOf(const std::string& file) {
  return std::atol(Probe(file, "-select_streams v:0 -count_frames -show_entries stream=nb_read_frames").c_str());
}

// From the video's first picture to the end of its last, in seconds.
double VideoSpan(const std::string& file) {
  const double last = std::atof(
      Output("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,duration_time -of csv=p=0 '" + file +
             "' | sort -t, -k1 -g | tail -n 1 | awk -F, '{ print $1 + $2 }'")
          .c_str());
  const double start = std::atof(Probe(file, "-select_streams v:0 -show_entries stream=start_time").c_str());
  return last - start;
}

// The top-level boxes of an MP4 file, in order ("ftyp moov mdat ").
std::string TopBoxes(const std::string& bytes) {
  std::string names;
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    std::uint64_t size = (std::uint64_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | b[i];
    }
    names += bytes.substr(at + 4, 4) + " ";
    if (size < 8 || size > bytes.size() - at) break;
    at += size;
  }
  return names;
}

// Each picture's PSNR (all planes) against the same picture of the source, in order,
// both counted from their first picture (a source in Matroska with MP3 sound starts
// its video a few milliseconds late; the MP4 starts at 0).
std::vector<double> PsnrOf(const std::string& file, const std::string& source) {
  const std::string stats = file + ".psnr";
  Exec({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", file, "-i", source, "-lavfi",
        "[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr=stats_file=" + stats, "-f", "null", "-"});
  std::vector<double> values;
  const std::string text = ReadFile(stats);
  for (std::size_t at = text.find("psnr_avg:"); at != std::string::npos; at = text.find("psnr_avg:", at + 1)) {
    const char* v = text.c_str() + at + 9;
    values.push_back(std::strncmp(v, "inf", 3) == 0 ? 99.0 : std::atof(v));
  }
  std::remove(stats.c_str());
  return values;
}

// One subtitle from 1.0 to 2.0 seconds: pictures 25 to 49 at 25 a second.
const char kSubs[] = "1\r\n00:00:01,000 --> 00:00:02,000\r\n日本語の字幕\r\nSecond line\r\n";

class MuxerMp4 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_dir = new muxtest::TempDir;
    ASSERT_FALSE(g_dir->path().empty());
    WriteFile(Path("subs.srt"), kSubs);
    // Three seconds of moving pictures with AAC sound in MP4, and with MP3 sound in
    // Matroska (sound MP4 does not carry as it is).
    const std::pair<const char*, const char*> sources[] = {{"aac.mp4", "aac"}, {"mp3.mkv", "libmp3lame"}};
    for (const auto& [name, audio] : sources) {
      ASSERT_EQ(Exec({"/usr/bin/ffmpeg",
                      "-nostdin",
                      "-v",
                      "error",
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      "testsrc2=size=320x240:rate=25",
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=sample_rate=48000",
                      "-t",
                      "3",
                      "-c:v",
                      "libx264",
                      "-preset",
                      "veryfast",
                      "-crf",
                      "10",
                      "-pix_fmt",
                      "yuv420p",
                      "-c:a",
                      audio,
                      Path(name)})
                    .exitStatus,
                0)
          << name;
    }
  }
  static void TearDownTestSuite() {
    delete g_dir;
    g_dir = nullptr;
  }
};

TEST_F(MuxerMp4, SubtitlesAreBurnedIntoH264AndAac) {
  const struct {
    const char* source;
    const char* out;
    bool audioCopied;
  } cases[] = {
      {"aac.mp4", "from aac.mp4", true},
      {"mp3.mkv", "from mp3.mp4", false},
  };
  for (const auto& c : cases) {
    const std::string source = Path(c.source), out = Path(c.out);
    plat::ProcessOutcome o = Exec({DIVXMUX_PATH, "-v", source, "-s", Path("subs.srt"), "-o", out, "--kind", "mp4"});
    ASSERT_EQ(o.exitStatus, 0) << c.source << ": " << o.lastErrorLine;
    EXPECT_EQ(Probe(out, "-show_entries format=format_name"), "\"mov,mp4,m4a,3gp,3g2,mj2\"\n") << c.source;
    EXPECT_EQ(Probe(out, "-show_entries stream=codec_name"), "h264\naac\n") << c.source;
    EXPECT_EQ(Probe(out, "-show_entries stream=width,height,pix_fmt -select_streams v:0"), "320,240,yuv420p\n");
    EXPECT_EQ(FramesOf(out), FramesOf(source)) << c.source;
    EXPECT_NEAR(VideoSpan(out), VideoSpan(source), 0.001) << c.source;
    // The sound as long as the source's, within two AAC frames (sound coded anew
    // starts at 0 with the encoder's priming, as in AVI, and fills its last frame).
    const double soundOut = std::atof(Probe(out, "-select_streams a:0 -show_entries stream=duration").c_str());
    EXPECT_NEAR(soundOut, 3.0, 0.05) << c.source;
    plat::ProcessOutcome decode =
        Exec({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", out, "-f", "null", "-"});
    EXPECT_EQ(decode.exitStatus, 0) << c.source << ": " << decode.lastErrorLine;
    EXPECT_EQ(TopBoxes(ReadFile(out)).rfind("ftyp moov ", 0), 0u) << c.source << ": " << TopBoxes(ReadFile(out));
    if (c.audioCopied) {
      const std::string hashes = " -map 0:a -c copy -f framemd5 - | grep -v '^#' | awk -F, '{ print $5 $6 }'";
      EXPECT_EQ(Output("/usr/bin/ffmpeg -nostdin -v error -i '" + out + "'" + hashes),
                Output("/usr/bin/ffmpeg -nostdin -v error -i '" + source + "'" + hashes))
          << c.source << ": the AAC packets are the source's";
    }
    // Every picture is the source's as closely as CRF 20 codes it, but those the
    // subtitle is shown on, which differ from it by the subtitle's lines.
    const std::vector<double> psnr = PsnrOf(out, source);
    ASSERT_EQ(psnr.size(), 75u) << c.source;
    for (std::size_t i = 0; i < psnr.size(); ++i) {
      if (i >= 25 && i < 50) {
        EXPECT_LT(psnr[i], 30.0) << c.source << ": picture " << i << " has the subtitle";
      } else {
        EXPECT_GT(psnr[i], 35.0) << c.source << ": picture " << i << " has no subtitle";
      }
    }
  }
}

// The rate factor asked for is the one coded with, at preset medium: a coarser one,
// a smaller file.
TEST_F(MuxerMp4, TheRateFactorSetsTheQuality) {
  long sizes[2] = {};
  const char* crfs[2] = {"10", "40"};
  for (int i = 0; i < 2; ++i) {
    const std::string out = Path(std::string("crf") + crfs[i] + ".mp4");
    plat::ProcessOutcome o = Exec(
        {DIVXMUX_PATH, "-v", Path("aac.mp4"), "-s", Path("subs.srt"), "-o", out, "--kind", "mp4", "--crf", crfs[i]});
    ASSERT_EQ(o.exitStatus, 0) << o.lastErrorLine;
    sizes[i] = static_cast<long>(ReadFile(out).size());
    // x264 writes its settings into the stream: the rate factor, and preset medium's
    // lookahead and subpixel search.
    const std::string bytes = ReadFile(out);
    for (const std::string& setting :
         {std::string("crf=") + crfs[i] + ".0", std::string("rc_lookahead=40"), std::string("subme=7")}) {
      EXPECT_NE(bytes.find(setting), std::string::npos) << setting;
    }
  }
  EXPECT_GT(sizes[0], 3 * sizes[1]) << sizes[0] << " " << sizes[1];
}

}  // namespace
