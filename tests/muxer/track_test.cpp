// DivXMux.exe --kind mkv-track and mp4-track on a clip made with ffmpeg: the
// source's streams copied packet for packet, its chapters and tags kept, and the
// subtitles as a track of their own, probed with ffprobe and read back with ffmpeg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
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

// ffprobe's compact lines for what a file holds, one a stream or chapter.
std::string Probe(const std::string& file, const std::string& entries) {
  return Output("ffprobe -v error " + entries + " -of compact=nk=0 '" + file + "'");
}

// The hashes of one stream's packets ("v:0", "a:1"), times and all.
std::string PacketHashes(const std::string& file, const std::string& stream) {
  return Output("/usr/bin/ffmpeg -nostdin -v error -i '" + file + "' -map 0:" + stream +
                " -c copy -f framemd5 - | grep -v '^#'");
}

// From the video's first picture to the end of its last, in seconds.
double VideoSpan(const std::string& file) {
  const std::string q = "ffprobe -v error -select_streams v:0 ";
  const double last =
      std::atof(Output(q + "-show_entries packet=pts_time -of csv=p=0 '" + file + "' | sort -g | tail -n 1").c_str());
  const double start = std::atof(Output(q + "-show_entries stream=start_time -of csv=p=0 '" + file + "'").c_str());
  return last - start + 0.04;  // a picture's time at 25 a second
}

// A file's subtitle stream read back as SubRip by ffmpeg, each cue's times moved
// to count from the video's first picture.
std::string CuesOf(const std::string& file, int subtitleStream) {
  const std::string srt = file + ".back.srt";
  plat::ProcessOutcome o = Exec({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file, "-map",
                                 "0:s:" + std::to_string(subtitleStream), srt});
  if (o.exitStatus != 0) return "ffmpeg failed: " + o.lastErrorLine;
  double start = 0;
  std::sscanf(
      Output("ffprobe -v error -select_streams v:0 -show_entries stream=start_time -of csv=p=0 '" + file + "'").c_str(),
      "%lf", &start);
  const long shift = std::lround(start * 1000);
  std::string in = ReadFile(srt), out;
  unlink(srt.c_str());
  std::size_t at = 0;
  while (at < in.size()) {
    std::size_t end = in.find('\n', at);
    if (end == std::string::npos) end = in.size();
    std::string line = in.substr(at, end - at);
    at = end + 1;
    int h1, m1, s1, ms1, h2, m2, s2, ms2;
    if (std::sscanf(line.c_str(), "%d:%d:%d,%d --> %d:%d:%d,%d", &h1, &m1, &s1, &ms1, &h2, &m2, &s2, &ms2) == 8) {
      const long a = ((h1 * 60L + m1) * 60 + s1) * 1000 + ms1 - shift;
      const long b = ((h2 * 60L + m2) * 60 + s2) * 1000 + ms2 - shift;
      line = std::to_string(a) + " " + std::to_string(b);
    }
    // (ffmpeg writes a cue's lines apart with CR LF.)
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\n";
  }
  return out;
}

// The rows, out of time order in the file (the track has them in order); one in
// italics, one on two lines.
const char kSubs[] =
    "1\r\n00:00:02,000 --> 00:00:02,600\r\n日本語の字幕\r\n二行目です\r\n\r\n"
    "2\r\n00:00:00,500 --> 00:00:01,200\r\n<i>Hello</i>, world\r\n";
// The same rows as ffmpeg reads them back, in milliseconds from the first picture.
const char kCues[] =
    "1\n500 1200\n<i>Hello</i>, world\n\n"
    "2\n2000 2600\n日本語の字幕\n二行目です\n\n";

class MuxerTrack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_dir = new muxtest::TempDir;
    ASSERT_FALSE(g_dir->path().empty());
    WriteFile(Path("chapters.txt"),
              ";FFMETADATA1\ntitle=Source film\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=First\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\ntitle=Second\n");
    WriteFile(Path("eng.srt"), "1\n00:00:01,000 --> 00:00:02,000\nEnglish line\n");
    WriteFile(Path("subs.srt"), kSubs);
    // H.264 with B-frames, two sounds, a subtitle stream of its own and chapters.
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
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=frequency=880:sample_rate=44100",
                    "-i",
                    Path("eng.srt"),
                    "-i",
                    Path("chapters.txt"),
                    "-map",
                    "0",
                    "-map",
                    "1",
                    "-map",
                    "2",
                    "-map",
                    "3",
                    "-map_metadata",
                    "4",
                    "-map_chapters",
                    "4",
                    "-t",
                    "3",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "veryfast",
                    "-pix_fmt",
                    "yuv420p",
                    "-c:a:0",
                    "aac",
                    "-c:a:1",
                    "libmp3lame",
                    "-c:s",
                    "srt",
                    "-metadata:s:s:0",
                    "language=eng",
                    Path("source.mkv")})
                  .exitStatus,
              0);
  }
  static void TearDownTestSuite() {
    delete g_dir;
    g_dir = nullptr;
  }
};

TEST_F(MuxerTrack, StreamsAreCopiedAndTheSubtitlesAddedAsATrack) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    const char* out;
    std::string codecs;     // the streams written, in order
    int trackIndex;         // of the subtitles' stream among the subtitle streams
    std::string trackTags;  // its language and name as ffprobe shows them
    std::string warning;
  } cases[] = {
      {"Matroska",
       {"--kind", "mkv-track"},
       "made.mkv",
       "h264 aac mp3 subrip subrip ",
       1,
       "tag:language=jpn|tag:title=subs",
       ""},
      {"MatroskaTitledInEnglish",
       {"--kind", "mkv-track", "--lang", "eng", "--title", "English"},
       "english.mkv",
       "h264 aac mp3 subrip subrip ",
       1,
       "tag:language=eng|tag:title=English",
       ""},
      // MP4 holds no SubRip stream: the source's is left out, and said so; its
      // chapters come as MP4's chapter track, after the streams.
      {"Mp4",
       {"--kind", "mp4-track", "--title", "日本語"},
       "made.mp4",
       "h264 aac mp3 mov_text bin_data ",
       0,
       "tag:language=jpn|tag:handler_name=日本語",
       "警告: MP4 に入らない 1 本のストリームを省きました"},
  };
  const std::string source = Path("source.mkv");
  const std::string sourceVideo =
      Probe(source, "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames");
  for (const auto& c : cases) {
    const std::string out = Path(c.out);
    std::vector<std::string> argv = {DIVXMUX_PATH, "-v", source, "-s", Path("subs.srt"), "-o", out};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    plat::ProcessOutcome o = Exec(argv);
    ASSERT_EQ(o.exitStatus, 0) << c.name << ": " << o.lastErrorLine;
    EXPECT_EQ(o.lastErrorLine, c.warning) << c.name;

    std::string codecs;
    for (char ch : Output("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + out + "'")) {
      codecs += ch == '\n' ? ' ' : ch;
    }
    EXPECT_EQ(codecs, c.codecs) << c.name;
    const std::string track = Probe(out, "-select_streams s:" + std::to_string(c.trackIndex) +
                                             " -show_entries stream_tags=language,title,handler_name");
    EXPECT_NE(track.find(c.trackTags), std::string::npos) << c.name << ": " << track;

    // Video and sound copied packet for packet: the same pictures, the same times.
    EXPECT_EQ(Probe(out, "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames"), sourceVideo)
        << c.name;
    for (const char* stream : {"v:0", "a:0", "a:1"}) {
      const std::string in = PacketHashes(source, stream), made = PacketHashes(out, stream);
      ASSERT_FALSE(in.empty()) << c.name << " " << stream;
      // The data's hashes, not the times (each container counts time in its own
      // units) nor side data (Matroska's padding to drop at the end of the sound,
      // which MP4 keeps in its edit list).
      auto hashes = [](const std::string& lines) {
        std::string h;
        std::size_t at = 0;
        while (at < lines.size()) {
          std::size_t end = lines.find('\n', at);
          if (end == std::string::npos) end = lines.size();
          std::string line = lines.substr(at, end - at);
          for (int field = 0; field < 5 && line.find(',') != std::string::npos; ++field)
            line.erase(0, line.find(',') + 1);
          h += line.substr(0, line.find(',')) + "\n";
          at = end + 1;
        }
        return h;
      };
      EXPECT_EQ(hashes(made), hashes(in)) << c.name << " " << stream;
    }
    EXPECT_NEAR(VideoSpan(out), VideoSpan(source), 0.002) << c.name;

    EXPECT_EQ(CuesOf(out, c.trackIndex), kCues) << c.name;
    EXPECT_EQ(Probe(out, "-show_chapters -show_entries chapter_tags=title:chapter=start_time,end_time"),
              "chapter|start_time=0.000000|end_time=1.500000|tag:title=First\n"
              "chapter|start_time=1.500000|end_time=3.000000|tag:title=Second\n")
        << c.name;
    EXPECT_NE(Probe(out, "-show_entries format_tags=title").find("Source film"), std::string::npos) << c.name;
    plat::ProcessOutcome decoded = Exec({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", out, "-map",
                                         "0:v", "-map", "0:a", "-f", "null", "-"});
    EXPECT_EQ(decoded.exitStatus, 0) << c.name << ": " << decoded.lastErrorLine;
    EXPECT_EQ(decoded.lastErrorLine, "") << c.name;
  }
  // The source's own subtitles in Matroska, as they were.
  EXPECT_NE(CuesOf(Path("made.mkv"), 0).find("English line"), std::string::npos);
}

// MP4 with its index (moov) before the pictures (mdat), as players that stream it
// need.
TEST_F(MuxerTrack, Mp4HasItsIndexAtTheFront) {
  ASSERT_EQ(Exec({DIVXMUX_PATH, "-v", Path("source.mkv"), "-s", Path("subs.srt"), "-o", Path("front.mp4"), "--kind",
                  "mp4-track"})
                .exitStatus,
            0);
  const std::string bytes = ReadFile(Path("front.mp4"));
  const std::size_t moov = bytes.find("moov"), mdat = bytes.find("mdat");
  ASSERT_NE(moov, std::string::npos);
  ASSERT_NE(mdat, std::string::npos);
  EXPECT_LT(moov, mdat);
}

// A recording's clock starts at 11.4 s: the file made starts at 0, as ffmpeg's copy
// does (MP4 would otherwise open with an 11-second wait), the cues still 0.5 s
// after the first picture.
TEST_F(MuxerTrack, ASourceThatStartsLateStartsAtZero) {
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
                  "sine",
                  "-t",
                  "3",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "ultrafast",
                  "-pix_fmt",
                  "yuv420p",
                  "-c:a",
                  "aac",
                  "-output_ts_offset",
                  "10",
                  Path("late.ts")})
                .exitStatus,
            0);
  for (const char* kind : {"mkv-track", "mp4-track"}) {
    const std::string out = Path(std::string("late.") + (kind[1] == 'k' ? "mkv" : "mp4"));
    ASSERT_EQ(Exec({DIVXMUX_PATH, "-v", Path("late.ts"), "-s", Path("subs.srt"), "-o", out, "--kind", kind}).exitStatus,
              0)
        << kind;
    const double start = std::atof(
        Output("ffprobe -v error -select_streams v:0 -show_entries stream=start_time -of csv=p=0 '" + out + "'")
            .c_str());
    EXPECT_LT(start, 0.1) << kind;
    const std::string first =
        Output("ffprobe -v error -select_streams s:0 -show_entries packet=pts_time,size -of csv=p=0 '" + out +
               "' | awk -F, '$2 > 2 { print $1; exit }'");
    EXPECT_NEAR(std::atof(first.c_str()), start + 0.5, 0.002) << kind;
  }
}

TEST_F(MuxerTrack, BadOptionsEndWithTheUsage) {
  const std::string v = Path("source.mkv"), s = Path("subs.srt"), o = Path("never.mkv");
  const struct {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {
      {"UnknownKind", {"--kind", "webm"}},
      {"KindTwice", {"--kind", "mkv-track", "--kind", "mp4-track"}},
      {"UpperCaseLanguage", {"--kind", "mkv-track", "--lang", "JPN"}},
      {"TwoLetterLanguage", {"--kind", "mkv-track", "--lang", "ja"}},
      {"LanguageOfTheAvi", {"--lang", "jpn"}},
      {"TitleOfTheAvi", {"--kind", "avi", "--title", "x"}},
      {"QuantiserOfATrack", {"--kind", "mkv-track", "-q", "3"}},
      {"QuantiserOutOfRange", {"-q", "32"}},
      {"KindWithoutValue", {"--kind"}},
      {"QuantiserOfTheMp4", {"--kind", "mp4", "-q", "3"}},
      {"LanguageOfTheMp4", {"--kind", "mp4", "--lang", "jpn"}},
      {"RateFactorOfTheAvi", {"--crf", "20"}},
      {"RateFactorOfATrack", {"--kind", "mp4-track", "--crf", "20"}},
      {"RateFactorOutOfRange", {"--kind", "mp4", "--crf", "52"}},
      {"NegativeRateFactor", {"--kind", "mp4", "--crf", "-1"}},
      {"RateFactorTwice", {"--kind", "mp4", "--crf", "20", "--crf", "22"}},
      {"RateFactorNotANumber", {"--kind", "mp4", "--crf", "20.5"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {DIVXMUX_PATH, "-v", v, "-s", s, "-o", o};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    plat::ProcessOutcome o2 = Exec(argv);
    EXPECT_EQ(o2.exitStatus, 2) << c.name;
    EXPECT_EQ(o2.lastErrorLine.rfind("使い方: DivXMux.exe", 0), 0u) << c.name << ": " << o2.lastErrorLine;
    for (const char* kind : {"avi", "mp4|", "mkv-track", "mp4-track", "--crf"}) {
      EXPECT_NE(o2.lastErrorLine.find(kind), std::string::npos) << c.name << ": the usage lists " << kind;
    }
    EXPECT_NE(o2.lastErrorLine.find("--lang"), std::string::npos) << c.name;
    EXPECT_FALSE(plat::FileExists(o)) << c.name;
  }
}

// Each kind (the MP4 burned in too) refuses to write over its inputs, and a failure
// leaves no file.
TEST_F(MuxerTrack, TheOutputIsNeverAnInputAndAFailureLeavesNothing) {
  const std::string clip = ReadFile(Path("source.mkv"));
  WriteFile(Path("bad.srt"), "\n1\n-00:00:01,000 --> 00:00:02,000\nx\n\n");
  for (const char* kind : {"mkv-track", "mp4-track", "mp4"}) {
    const struct {
      const char* name;
      std::string subs, out;
      int status;
    } cases[] = {
        {"TheVideo", Path("subs.srt"), Path("source.mkv"), 7},
        {"TheSubtitles", Path("subs.srt"), Path("subs.srt"), 7},
        {"BadSubtitles", Path("bad.srt"), Path("out of bad.mkv"), 4},
        {"NoFolder", Path("subs.srt"), Path("no such folder/out.mkv"), 5},
    };
    for (const auto& c : cases) {
      plat::ProcessOutcome o =
          Exec({DIVXMUX_PATH, "-v", Path("source.mkv"), "-s", c.subs, "-o", c.out, "--kind", kind});
      EXPECT_EQ(o.exitStatus, c.status) << kind << " " << c.name << ": " << o.lastErrorLine;
    }
    EXPECT_EQ(ReadFile(Path("source.mkv")), clip) << kind;
    EXPECT_EQ(ReadFile(Path("subs.srt")), kSubs) << kind;
    EXPECT_FALSE(plat::FileExists(Path("out of bad.mkv"))) << kind;
  }
  std::string names = Output("ls -A '" + g_dir->path() + "'");
  EXPECT_EQ(names.find("\n."), std::string::npos) << "a temporary file was left: " << names;
  EXPECT_NE(names.rfind(".", 0), 0u) << names;
}

}  // namespace
