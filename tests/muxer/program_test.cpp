// DivXMux.exe on clips made with ffmpeg: what it writes, probed with ffprobe and
// decoded with ffmpeg, and how it fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "system/process.h"
#include "tests/muxrun/mux_test_util.h"
#include "tests/support/big_file.h"

namespace {

using muxtest::ReadFile;
using muxtest::WriteFile;

constexpr int kW = 320, kH = 240;

muxtest::TempDir* g_dir = nullptr;  // the suite's temporary folder

std::string Path(const std::string& name) { return *g_dir / name; }

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
  }
  return out;
}

plat::ProcessOutcome Exec(std::vector<std::string> argv) { return plat::RunProcessBlocking(argv); }

plat::ProcessOutcome Mux(const std::string& video, const std::string& subs, const std::string& out) {
  return Exec({DIVXMUX_PATH, "-v", video, "-s", subs, "-o", out});
}

using Stream = std::map<std::string, std::string>;

// ffprobe's "key=value" lines for a file: one map for each stream and one for its
// format.
std::vector<Stream> Probe(const std::string& file) {
  std::string cmd =
      "ffprobe -v error -count_frames -show_entries "
      "stream=codec_type,codec_name,codec_tag_string,width,height,nb_read_frames,r_frame_rate,"
      "sample_rate:format=format_name -of default=noprint_wrappers=0 '" +
      file + "'";
  std::vector<Stream> streams;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return streams;
  char line[512];
  Stream* cur = nullptr;
  while (fgets(line, sizeof line, p)) {
    std::string l = line;
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    if (l == "[STREAM]" || l == "[FORMAT]") {
      streams.emplace_back();
      cur = &streams.back();
    } else if (cur && l.find('=') != std::string::npos) {
      (*cur)[l.substr(0, l.find('='))] = l.substr(l.find('=') + 1);
    }
  }
  pclose(p);
  return streams;
}

Stream StreamOf(const std::vector<Stream>& probed, const std::string& type) {
  for (const Stream& s : probed) {
    if (auto it = s.find("codec_type"); it != s.end() && it->second == type) return s;
  }
  return {};
}

std::string FormatOf(const std::vector<Stream>& probed) {
  for (const Stream& s : probed) {
    if (auto it = s.find("format_name"); it != s.end()) return it->second;
  }
  return "";
}

// The video the muxer writes from the suite's clips: MPEG-4 Visual tagged XVID, at
// their size.
void ExpectXvidOfTheClipsSize(Stream v) {
  EXPECT_EQ(v["codec_name"], "mpeg4");
  EXPECT_EQ(v["codec_tag_string"], "XVID");
  EXPECT_EQ(v["width"], "320");
  EXPECT_EQ(v["height"], "240");
}

// The picture a file's video shows at each frame time of its rate, as 8-bit luma:
// empty slots and gaps in a source's timestamps show the picture before them.
std::vector<std::string> LumaFrames(const std::string& file) {
  std::string raw = file + ".gray";
  plat::ProcessOutcome o = Exec({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file, "-map", "0:v:0",
                                 "-fps_mode", "cfr", "-f", "rawvideo", "-pix_fmt", "gray", raw});
  std::vector<std::string> frames;
  if (o.exitStatus != 0) return frames;
  std::string all = ReadFile(raw);
  unlink(raw.c_str());
  const std::size_t n = static_cast<std::size_t>(kW) * kH;
  for (std::size_t at = 0; at + n <= all.size(); at += n) frames.push_back(all.substr(at, n));
  return frames;
}

// The pixel's luma differs between two frames by more than a coding error would.
bool Differs(const std::string& a, const std::string& b, int x, int y) {
  std::size_t i = static_cast<std::size_t>(y * kW + x);
  return std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i])) > 60;
}

// Pixels of the lower third that differ.
int ChangedBelow(const std::string& a, const std::string& b) {
  int n = 0;
  for (int y = kH * 2 / 3; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) n += Differs(a, b, x, y);
  }
  return n;
}

// Where a stream of a file ends, in seconds ("v" the video, "a" the audio).
double EndOf(const std::string& file, const char* stream) { return muxtest::StreamEndOf(file, stream); }

// Pixels above the lower third that differ.
int ChangedAbove(const std::string& a, const std::string& b) {
  int n = 0;
  for (int y = 0; y < kH * 2 / 3; ++y) {
    for (int x = 0; x < kW; ++x) n += Differs(a, b, x, y);
  }
  return n;
}

// The height of the lower half's rows that hold changed pixels, first to last.
int ChangedRowSpan(const std::string& a, const std::string& b) {
  int first = -1, last = -1;
  for (int y = kH / 2; y < kH; ++y) {
    int n = 0;
    for (int x = 0; x < kW; ++x) n += Differs(a, b, x, y);
    if (n > 2) {
      if (first < 0) first = y;
      last = y;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

// Frames at 25 per second: 0.5–1.2 s is frames 13–29, 2.0–2.6 s frames 50–64.
const char kSubs[] =
    "1\r\n00:00:00,500 --> 00:00:01,200\r\nHello, world\r\n\r\n"
    "2\r\n00:00:02,000 --> 00:00:02,600\r\n日本語の字幕\r\n二行目です\r\n";

class MuxerProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_dir = new muxtest::TempDir;
    ASSERT_FALSE(g_dir->path().empty());
    auto make = [](std::vector<std::string> args) {
      std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
      argv.insert(argv.end(), args.begin(), args.end());
      return Exec(argv).exitStatus;
    };
    const std::string size = "testsrc2=size=320x240:rate=25";
    ASSERT_EQ(make({"-f", "lavfi", "-i", size, "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "3",
                    "-c:v", "mpeg4", "-q:v", "2", "-c:a", "libmp3lame", "-b:a", "96k", Path("clip.avi")}),
              0);
    ASSERT_EQ(make({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000", "-t", "3", "-c:v", "libx264", "-preset", "ultrafast",
                    "-pix_fmt", "yuv420p", "-c:a", "aac", Path("clip.mp4")}),
              0);
    ASSERT_EQ(make({"-f", "lavfi", "-i", "sine=frequency=440", "-t", "1", "-c:a", "libmp3lame", Path("tone.mp3")}), 0);
    WriteFile(Path("subs.srt"), kSubs);
  }
  static void TearDownTestSuite() {
    delete g_dir;
    g_dir = nullptr;
  }
};

TEST_F(MuxerProgram, AviSourceGivesXvidAviWithItsSizeFramesAndCopiedAudio) {
  const std::string out = Path("from avi.avi");
  plat::ProcessOutcome o = Mux(Path("clip.avi"), Path("subs.srt"), out);
  ASSERT_TRUE(o.started);
  ASSERT_EQ(o.exitStatus, 0) << o.lastErrorLine;
  EXPECT_EQ(o.lastErrorLine, "");  // no warning for a sound source
  const std::vector<Stream> source = Probe(Path("clip.avi")), made = Probe(out);
  EXPECT_EQ(FormatOf(made), "avi");
  Stream src = StreamOf(source, "video");
  Stream v = StreamOf(made, "video");
  ExpectXvidOfTheClipsSize(v);
  EXPECT_EQ(v["r_frame_rate"], src["r_frame_rate"]);
  Stream a = StreamOf(made, "audio");
  EXPECT_EQ(a["codec_name"], "mp3");
  EXPECT_EQ(a["sample_rate"], "44100");
  EXPECT_EQ(a["nb_read_frames"], StreamOf(source, "audio")["nb_read_frames"]);  // copied, packet for packet

  // Seekable: a key frame at least every twelve frames.
  std::string cmd =
      "ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" + out + "' | grep -c K";
  FILE* p = popen(cmd.c_str(), "r");
  int keys = 0;
  ASSERT_EQ(fscanf(p, "%d", &keys), 1);
  pclose(p);
  EXPECT_GE(keys, std::stoi(v["nb_read_frames"]) / 12);

  // The text is drawn over the frames of its time, and only there.
  std::vector<std::string> before = LumaFrames(Path("clip.avi"));
  std::vector<std::string> after = LumaFrames(out);
  ASSERT_GE(before.size(), 75u);
  // A frame for each frame time of the source, its empty slot (ffmpeg's MPEG-4 in
  // AVI leaves the second one empty) filled.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(v["nb_read_frames"], std::to_string(after.size()));
  for (int f : {14, 20, 28, 51, 63}) EXPECT_GT(ChangedBelow(before[f], after[f]), 150) << "frame " << f;
  for (int f : {0, 10, 31, 40, 48, 66, 74}) EXPECT_LT(ChangedBelow(before[f], after[f]), 10) << "frame " << f;
  // The Japanese entry stands on two lines: twice the height of the one-line entry.
  const int one = ChangedRowSpan(before[20], after[20]);
  EXPECT_GT(one, kH / 30);
  EXPECT_GT(ChangedRowSpan(before[56], after[56]), one * 16 / 10);
}

TEST_F(MuxerProgram, Mp4SourceGetsItsAudioAsMp3) {
  const std::string out = Path("from mp4.avi");
  plat::ProcessOutcome o = Mux(Path("clip.mp4"), Path("subs.srt"), out);
  ASSERT_EQ(o.exitStatus, 0) << o.lastErrorLine;
  const std::vector<Stream> made = Probe(out);
  Stream src = StreamOf(Probe(Path("clip.mp4")), "video");
  Stream v = StreamOf(made, "video");
  ExpectXvidOfTheClipsSize(v);
  EXPECT_EQ(v["r_frame_rate"], "30000/1001");
  EXPECT_EQ(v["nb_read_frames"], src["nb_read_frames"]);
  Stream a = StreamOf(made, "audio");
  EXPECT_EQ(a["codec_name"], "mp3");
  EXPECT_EQ(a["sample_rate"], "48000");
}

TEST_F(MuxerProgram, ReportsProgressAndEndsWithAHundred) {
  plat::ChildProcess child;
  ASSERT_TRUE(plat::StartChildProcess(
      {DIVXMUX_PATH, "-v", Path("clip.avi"), "-s", Path("subs.srt"), "-o", Path("progress.avi")}, &child));
  std::vector<int> seen;
  while (plat::ReadChildErrors(&child)) {
    if (seen.empty() || child.percent != seen.back()) seen.push_back(child.percent);
    usleep(1000);
  }
  if (seen.empty() || child.percent != seen.back()) seen.push_back(child.percent);
  plat::ProcessOutcome o = plat::WaitChildProcess(&child);
  EXPECT_EQ(o.exitStatus, 0) << o.lastErrorLine;
  EXPECT_EQ(seen.back(), 100);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
}

TEST_F(MuxerProgram, Cp932SubtitlesRenderAsTheirUtf8Twins) {
  // The second entry in CP932: 日本語の字幕 / 二行目です.
  WriteFile(Path("sjis.srt"),
            "1\r\n00:00:00,500 --> 00:00:01,200\r\nHello, world\r\n\r\n"
            "2\r\n00:00:02,000 --> 00:00:02,600\r\n\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x8e\x9a\x96\x8b\r\n"
            "\x93\xf1\x8d\x73\x96\xda\x82\xc5\x82\xb7\r\n");
  ASSERT_EQ(Mux(Path("clip.avi"), Path("sjis.srt"), Path("sjis.avi")).exitStatus, 0);
  ASSERT_EQ(Mux(Path("clip.avi"), Path("subs.srt"), Path("utf8.avi")).exitStatus, 0);
  std::vector<std::string> a = LumaFrames(Path("sjis.avi"));
  std::vector<std::string> b = LumaFrames(Path("utf8.avi"));
  ASSERT_GE(a.size(), 75u);
  ASSERT_EQ(b.size(), a.size());
  EXPECT_EQ(a[56], b[56]);
  EXPECT_EQ(a[20], b[20]);
}

// The hashes of a file's video packets, one line each.
std::string VideoPacketHashes(const std::string& file) {
  std::string out;
  FILE* p = popen(("/usr/bin/ffmpeg -nostdin -v error -i '" + file + "' -map 0:v -c copy -f framemd5 -").c_str(), "r");
  if (!p) return out;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    if (line[0] != '#') out += line;
  }
  pclose(p);
  return out;
}

// Pinned to one core the groups of pictures are coded one after another on one
// encoder; on every core, side by side and in whatever order the threads take them.
// Several runs at once load the machine, as a busy desktop does: the same bytes
// every time.
TEST_F(MuxerProgram, TheSameInputGivesTheSameVideoWhateverTheThreadsDo) {
  ASSERT_EQ(Exec({"/usr/bin/taskset", "-c", "0", DIVXMUX_PATH, "-v", Path("clip.avi"), "-s", Path("subs.srt"), "-o",
                  Path("one core.avi")})
                .exitStatus,
            0);
  const std::string expected = VideoPacketHashes(Path("one core.avi"));
  ASSERT_NE(expected.find("0,"), std::string::npos) << "no video packets";
  constexpr int kRuns = 4;
  std::vector<plat::ChildProcess> runs(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    ASSERT_TRUE(plat::StartChildProcess(
        {DIVXMUX_PATH, "-v", Path("clip.avi"), "-s", Path("subs.srt"), "-o", Path("run" + std::to_string(i) + ".avi")},
        &runs[static_cast<std::size_t>(i)]));
  }
  for (int i = 0; i < kRuns; ++i) {
    plat::ChildProcess& child = runs[static_cast<std::size_t>(i)];
    EXPECT_EQ(plat::WaitChildProcess(&child).exitStatus, 0);
    EXPECT_EQ(VideoPacketHashes(Path("run" + std::to_string(i) + ".avi")), expected) << "run " << i;
  }
}

// The hash of each video packet of a file by its time (its frame slot).
std::map<long, std::string> VideoPacketsBySlot(const std::string& file) {
  std::map<long, std::string> out;
  std::string all = VideoPacketHashes(file);
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(at, end - at);
    at = end + 1;
    long stream = -1, dts = -1, pts = -1;
    if (std::sscanf(line.c_str(), "%ld, %ld, %ld", &stream, &dts, &pts) == 3 && line.rfind(',') != std::string::npos) {
      out[pts] = line.substr(line.rfind(',') + 2);
    }
  }
  return out;
}

// A source coded as the muxer's encoder codes has its pictures up to the first one
// a subtitle is shown on in each group copied packet for packet, and the others
// coded anew with the subtitle drawn; a source coded otherwise (finer than asked, or by an encoder
// whose headers differ) is coded anew throughout. Either way every picture is the
// source's, the file decodes without an error, and one core gives the same bytes
// as many.
TEST_F(MuxerProgram, PicturesBeforeASubtitleInTheirGroupAreCopiedWhenTheSourceIsCodedAlike) {
  // Groups of twelve at 25 a second: the entries (frames 13–29 and 50–64) touch
  // groups 1, 2, 4 and 5; the pictures before them in groups 1 and 4 are copied too.
  auto copied = [](long slot) { return slot <= 12 || (slot >= 36 && slot < 50) || slot >= 72; };
  const struct {
    const char* name;
    std::vector<std::string> coding;
    bool copies;
  } cases[] = {
      {"OneThread", {"-threads", "1", "-q:v", "4"}, true},
      {"ResyncMarkersOfSeveralThreads", {"-threads", "4", "-q:v", "4"}, true},
      {"AsAsked", {"-threads", "1", "-q:v", "3"}, true},
      {"FinerThanAsked", {"-threads", "1", "-q:v", "2"}, false},
      {"OtherHeaders", {"-threads", "1", "-q:v", "4", "-bitexact"}, false},
  };
  for (const auto& c : cases) {
    const std::string source = Path(std::string("coded ") + c.name + ".avi");
    std::vector<std::string> make = {"/usr/bin/ffmpeg",
                                     "-nostdin",
                                     "-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc2=size=320x240:rate=25",
                                     "-t",
                                     "4",
                                     "-c:v",
                                     "mpeg4"};
    make.insert(make.end(), c.coding.begin(), c.coding.end());
    make.push_back(source);
    ASSERT_EQ(Exec(make).exitStatus, 0) << c.name;
    const std::string out = Path(std::string("copied ") + c.name + ".avi");
    plat::ProcessOutcome o = Mux(source, Path("subs.srt"), out);
    ASSERT_EQ(o.exitStatus, 0) << c.name << ": " << o.lastErrorLine;

    const std::map<long, std::string> in = VideoPacketsBySlot(source), made = VideoPacketsBySlot(out);
    ASSERT_EQ(in.size(), 100u) << c.name;
    ASSERT_EQ(made.size(), in.size()) << c.name;
    for (const auto& [slot, hash] : made) {
      auto from = in.find(slot);
      ASSERT_NE(from, in.end()) << c.name << " slot " << slot;
      // (A picture coded anew at the source's own quantiser may come out the same.)
      const bool subtitled = (slot >= 13 && slot <= 29) || (slot >= 50 && slot <= 64);
      if (!c.copies || subtitled) {
        EXPECT_NE(hash, from->second) << c.name << " slot " << slot;
      } else if (copied(slot)) {
        EXPECT_EQ(hash, from->second) << c.name << " slot " << slot;
      }
    }
    std::vector<std::string> before = LumaFrames(source), after = LumaFrames(out);
    ASSERT_EQ(after.size(), before.size()) << c.name;
    for (int f : {14, 20, 28, 51, 63}) EXPECT_GT(ChangedBelow(before[f], after[f]), 150) << c.name << " frame " << f;
    for (int f : {0, 10, 31, 40, 47, 66, 80, 99}) {
      EXPECT_LT(ChangedBelow(before[f], after[f]) + ChangedAbove(before[f], after[f]), 10) << c.name << " frame " << f;
    }
    plat::ProcessOutcome decoded =
        Exec({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", out, "-f", "null", "-"});
    EXPECT_EQ(decoded.exitStatus, 0) << c.name << ": " << decoded.lastErrorLine;
    EXPECT_EQ(decoded.lastErrorLine, "") << c.name;

    const std::string pinned = Path(std::string("pinned ") + c.name + ".avi");
    ASSERT_EQ(Exec({"/usr/bin/taskset", "-c", "0", DIVXMUX_PATH, "-v", source, "-s", Path("subs.srt"), "-o", pinned})
                  .exitStatus,
              0);
    EXPECT_EQ(VideoPacketHashes(pinned), VideoPacketHashes(out)) << c.name;
  }
}

struct BadCase {
  const char* name;
  std::vector<std::string> args;  // with placeholders resolved in the test
  int status;
  std::string message;  // the start of the one line on standard error
};

TEST_F(MuxerProgram, BadInputFailsWithItsReasonAndLeavesNoFile) {
  WriteFile(Path("not video.avi"), "this is text, not a video\n");
  WriteFile(Path("bad.srt"), "\n1\n-00:00:01,000 --> 00:00:02,000\nx\n\n");
  WriteFile(Path("empty.srt"), "\r\n\r\n");
  // Larger than memory, a good block first: refused before it is read.
  ASSERT_TRUE(testsupport::MakeSparseFile(Path("huge.srt"), "1\n00:00:01,000 --> 00:00:02,000\nok\n\n"));
  mkdir(Path("a folder").c_str(), 0755);
  const std::string clip = Path("clip.avi"), subs = Path("subs.srt");
  const BadCase cases[] = {
      {"MissingVideo", {"-v", Path("missing.avi"), "-s", subs, "-o", Path("o1.avi")}, 3, "動画ファイルがありません"},
      {"TextAsVideo", {"-v", Path("not video.avi"), "-s", subs, "-o", Path("o2.avi")}, 3, "動画ファイルを開けません"},
      {"AudioOnly", {"-v", Path("tone.mp3"), "-s", subs, "-o", Path("o3.avi")}, 3, "動画ファイルに映像がありません"},
      {"VideoIsFolder", {"-v", Path("a folder"), "-s", subs, "-o", Path("o4.avi")}, 3, "動画ファイルを開けません"},
      {"MissingSubtitles",
       {"-v", clip, "-s", Path("missing.srt"), "-o", Path("o5.avi")},
       4,
       "字幕ファイルがありません"},
      {"BadBlock",
       {"-v", clip, "-s", Path("bad.srt"), "-o", Path("o6.avi")},
       4,
       "字幕ファイルの 2 行目が SubRip の形式ではありません"},
      {"NoEntries", {"-v", clip, "-s", Path("empty.srt"), "-o", Path("o7.avi")}, 4, "字幕ファイルに字幕がありません"},
      {"SubtitlesLargerThanMemory",
       {"-v", clip, "-s", Path("huge.srt"), "-o", Path("o0.avi")},
       4,
       "ﾌｧｲﾙが大きすぎます。"},
      {"OutputFolderMissing",
       {"-v", clip, "-s", subs, "-o", Path("no such folder/o8.avi")},
       5,
       "出力ファイルを書けません"},
      {"OutputIsFolder", {"-v", clip, "-s", subs, "-o", Path("a folder")}, 5, "出力先がフォルダです"},
      {"NoOutputArgument", {"-v", clip, "-s", subs}, 2, "使い方"},
      {"UnknownOption", {"-v", clip, "-s", subs, "-o", Path("o9.avi"), "-x", "1"}, 2, "使い方"},
  };
  for (const BadCase& c : cases) {
    std::vector<std::string> argv = {DIVXMUX_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    plat::ProcessOutcome o = Exec(argv);
    EXPECT_EQ(o.exitStatus, c.status) << c.name;
    EXPECT_EQ(o.lastErrorLine.rfind(c.message, 0), 0u) << c.name << ": " << o.lastErrorLine;
  }
  for (const std::string& n : Names(g_dir->path())) {
    EXPECT_NE(n[0], '.') << "a temporary file was left: " << n;
    EXPECT_EQ(n.rfind("o", 0) == 0 && n.size() == 6, false) << "an output was written: " << n;
  }
  rmdir(Path("a folder").c_str());
  unlink(Path("huge.srt").c_str());
}

TEST_F(MuxerProgram, FailureLeavesAnExistingOutputAsItWas) {
  WriteFile(Path("keep.avi"), "old contents");
  WriteFile(Path("bad2.srt"), "x\n");
  plat::ProcessOutcome o = Mux(Path("clip.avi"), Path("bad2.srt"), Path("keep.avi"));
  EXPECT_EQ(o.exitStatus, 4);
  EXPECT_EQ(ReadFile(Path("keep.avi")), "old contents");
  // And a success replaces it whole, with the usual permissions.
  ASSERT_EQ(Mux(Path("clip.avi"), Path("subs.srt"), Path("keep.avi")).exitStatus, 0);
  EXPECT_EQ(FormatOf(Probe(Path("keep.avi"))), "avi");
  struct stat st;
  ASSERT_EQ(stat(Path("keep.avi").c_str(), &st), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// The output is written where no name points at it until it is complete: a run
// killed part way, with no chance to clean up, leaves nothing in the output's folder.
TEST_F(MuxerProgram, ARunKilledPartWayLeavesNoFileBehind) {
  ASSERT_EQ(Exec({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=320x240:rate=25", "-t", "40", "-c:v", "mpeg4", "-q:v", "2", Path("long.avi")})
                .exitStatus,
            0);
  const std::string folder = Path("killed");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  plat::ChildProcess child;
  ASSERT_TRUE(plat::StartChildProcess(
      {DIVXMUX_PATH, "-v", Path("long.avi"), "-s", Path("subs.srt"), "-o", folder + "/out.avi"}, &child));
  while (plat::ReadChildErrors(&child) && child.percent < 5) usleep(1000);
  ASSERT_GE(child.percent, 5) << child.lastErrorLine;
  ASSERT_LT(child.percent, 100) << "the run ended before it could be killed";
  ASSERT_EQ(kill(child.pid, SIGKILL), 0);
  plat::ProcessOutcome o = plat::WaitChildProcess(&child);
  EXPECT_EQ(o.exitStatus, -1);  // killed, not exited
  EXPECT_EQ(Names(folder), std::vector<std::string>{});
  rmdir(folder.c_str());
  unlink(Path("long.avi").c_str());
}

// Sources whose timestamps leave frame times empty: a recording with a gap, and an
// AVI with empty "repeat the picture" slots. The output shows at each time the
// source's picture of that time, with the subtitle of that time, and its video
// lasts as long as its audio.
TEST_F(MuxerProgram, FramesFollowTheVideosOwnClock) {
  struct Case {
    const char* name;
    std::vector<std::string> make;
    int subtitledFrom, subtitledTo;  // frames of the entry at 3.2–3.8 s
    double frameSeconds;
  } cases[] = {
      {"gap.mp4",
       {"-f",        "lavfi",
        "-i",        "testsrc2=size=320x240:rate=25:duration=5",
        "-f",        "lavfi",
        "-i",        "sine=d=5",
        "-vf",       "select='not(between(t,1,3))'",
        "-fps_mode", "vfr",
        "-c:v",      "libx264",
        "-preset",   "ultrafast",
        "-pix_fmt",  "yuv420p",
        "-c:a",      "aac"},
       80,
       94,
       0.04},
      {"drops.avi",
       {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001,select='not(eq(mod(n\\,10)\\,5))'", "-f", "lavfi",
        "-i", "sine", "-t", "6", "-fps_mode", "passthrough", "-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "libmp3lame"},
       96,
       113,
       1001.0 / 30000},
  };
  WriteFile(Path("gap.srt"), "1\r\n00:00:03,200 --> 00:00:03,800\r\nIn the gap\r\n");
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), c.make.begin(), c.make.end());
    argv.push_back(Path(c.name));
    ASSERT_EQ(Exec(argv).exitStatus, 0) << c.name;
    const std::string out = Path(std::string("from ") + c.name);
    plat::ProcessOutcome o = Mux(Path(c.name), Path("gap.srt"), out);
    ASSERT_EQ(o.exitStatus, 0) << c.name << ": " << o.lastErrorLine;

    // The audio may run on by the MP3 encoder's last, padded frame.
    EXPECT_NEAR(EndOf(out, "v"), EndOf(out, "a"), c.frameSeconds + 1152.0 / 44100) << c.name;
    std::vector<std::string> before = LumaFrames(Path(c.name)), after = LumaFrames(out);
    ASSERT_EQ(after.size(), before.size()) << c.name;
    ASSERT_GT(after.size(), static_cast<std::size_t>(c.subtitledTo + 30)) << c.name;
    for (std::size_t f = 0; f < after.size(); ++f) {
      // The source's picture of this time, within a frame (ffmpeg's own filling of
      // the source's empty slots may take the next picture early).
      std::size_t k = f;
      for (std::size_t n : {f - 1, f + 1}) {
        if (n < before.size() && ChangedAbove(before[n], after[f]) < ChangedAbove(before[k], after[f])) k = n;
      }
      EXPECT_LT(ChangedAbove(before[k], after[f]), 40) << c.name << " frame " << f;
      const int i = static_cast<int>(f);
      if (i >= c.subtitledFrom && i <= c.subtitledTo) {
        EXPECT_GT(ChangedBelow(before[k], after[f]), 150) << c.name << " frame " << f;
      } else if (i < c.subtitledFrom - 1 || i > c.subtitledTo + 1) {
        EXPECT_LT(ChangedBelow(before[k], after[f]), 10) << c.name << " frame " << f;
      }
    }
  }
}

TEST_F(MuxerProgram, AnOutputNeverReplacesAnInput) {
  const std::string clip = ReadFile(Path("clip.avi"));
  WriteFile(Path("in.avi"), clip);
  WriteFile(Path("in.srt"), kSubs);
  unlink(Path("link.avi").c_str());
  unlink(Path("hard.srt").c_str());
  ASSERT_EQ(symlink("in.avi", Path("link.avi").c_str()), 0);
  ASSERT_EQ(link(Path("in.srt").c_str(), Path("hard.srt").c_str()), 0);
  mkdir(Path("sub").c_str(), 0755);
  const struct {
    const char* name;
    std::string out;
    const char* message;
  } cases[] = {
      {"TheVideo", Path("in.avi"), "出力ファイルが動画ファイルと同じです"},
      {"TheSubtitles", Path("in.srt"), "出力ファイルが字幕ファイルと同じです"},
      {"ALinkToTheVideo", Path("link.avi"), "出力ファイルが動画ファイルと同じです"},
      {"AHardLinkOfTheSubtitles", Path("hard.srt"), "出力ファイルが字幕ファイルと同じです"},
      {"TheVideoByAnotherPath", Path("sub/../in.avi"), "出力ファイルが動画ファイルと同じです"},
  };
  for (const auto& c : cases) {
    plat::ProcessOutcome o = Mux(Path("in.avi"), Path("in.srt"), c.out);
    EXPECT_EQ(o.exitStatus, 7) << c.name;
    EXPECT_EQ(o.lastErrorLine, std::string(c.message) + ": " + c.out) << c.name;
    EXPECT_EQ(ReadFile(Path("in.avi")), clip) << c.name;
    EXPECT_EQ(ReadFile(Path("in.srt")), kSubs) << c.name;
  }
  for (const std::string& n : Names(g_dir->path())) EXPECT_NE(n[0], '.') << "a temporary file was left: " << n;
  rmdir(Path("sub").c_str());
}

// Every input is a regular file, opened without waiting, and every path names a
// file as it stands: no URL, protocol, pipe, device or list of files.
TEST_F(MuxerProgram, PathsAreRegularFilesAndNeverUrls) {
  const std::string clip = Path("clip.avi"), subs = Path("subs.srt");
  unlink(Path("fifo.srt").c_str());
  unlink(Path("fifo.avi").c_str());
  ASSERT_EQ(mkfifo(Path("fifo.srt").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(Path("fifo.avi").c_str(), 0644), 0);
  ASSERT_EQ(Exec({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240",
                  "-frames:v", "1", Path("still.png")})
                .exitStatus,
            0);
  ASSERT_EQ(Exec({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240",
                  "-frames:v", "1", Path("still.jpg")})
                .exitStatus,
            0);
  WriteFile(Path("still.avi"), ReadFile(Path("still.png")));  // the content decides, not the name
  // Relative names, as FFmpeg would read them as URLs: an empty file whose name
  // reads as a list of two clips; a name that reads as standard input.
  muxtest::ScopedCwd cwd(g_dir->path());
  ASSERT_TRUE(cwd.ok());
  const std::string concat = "concat:clip.avi|clip.avi";
  WriteFile(concat, "");
  const BadCase refused[] = {
      {"FifoSubtitles", {"-v", clip, "-s", Path("fifo.srt"), "-o", Path("q1.avi")}, 4, "字幕ファイルを読めません"},
      {"FifoVideo", {"-v", Path("fifo.avi"), "-s", subs, "-o", Path("q2.avi")}, 3, "動画ファイルを開けません"},
      {"ConcatList", {"-v", concat, "-s", subs, "-o", Path("q3.avi")}, 3, "動画ファイルを開けません"},
      {"StandardInput", {"-v", "pipe:0", "-s", subs, "-o", Path("q4.avi")}, 3, "動画ファイルがありません"},
      {"StillPng",
       {"-v", Path("still.png"), "-s", subs, "-o", Path("q5.avi")},
       3,
       "動画ファイルに動く映像がありません"},
      {"StillJpeg",
       {"-v", Path("still.jpg"), "-s", subs, "-o", Path("q6.avi")},
       3,
       "動画ファイルに動く映像がありません"},
      {"StillNamedAvi",
       {"-v", Path("still.avi"), "-s", subs, "-o", Path("q7.avi")},
       3,
       "動画ファイルに動く映像がありません"},
  };
  for (const BadCase& c : refused) {
    // A wait in open would hold the test: the time limit turns it into a failure.
    std::vector<std::string> argv = {"/usr/bin/timeout", "20", DIVXMUX_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    plat::ProcessOutcome o = Exec(argv);
    EXPECT_EQ(o.exitStatus, c.status) << c.name;
    EXPECT_EQ(o.lastErrorLine.rfind(c.message, 0), 0u) << c.name << ": " << o.lastErrorLine;
    EXPECT_FALSE(plat::FileExists(c.args.back())) << c.name;
  }

  // Names that look like URLs are files like any other, in and out.
  mkdir("my:videos", 0755);
  WriteFile("my:videos/clip.avi", ReadFile(clip));
  ASSERT_EQ(Mux("my:videos/clip.avi", subs, "my:videos/out.avi").exitStatus, 0);
  EXPECT_EQ(FormatOf(Probe(Path("my:videos/out.avi"))), "avi");
  WriteFile("pipe:0", ReadFile(clip));
  ASSERT_EQ(Mux("pipe:0", subs, Path("from pipe name.avi")).exitStatus, 0);
  EXPECT_EQ(LumaFrames(Path("from pipe name.avi")).size(), LumaFrames(clip).size());
  for (const char* n : {"fifo.srt", "fifo.avi", "concat:clip.avi|clip.avi", "pipe:0", "my:videos/clip.avi",
                        "my:videos/out.avi", "from pipe name.avi"}) {
    unlink(Path(n).c_str());
  }
  rmdir(Path("my:videos").c_str());
}

// A broadcast's sound changes its form part way (programme and adverts): stereo at
// 48 kHz, then mono at 44.1 kHz, in one transport stream. The sound is carried on
// through the change, as long as the video.
TEST_F(MuxerProgram, SoundThatChangesItsFormPartWayIsCarriedOn) {
  const struct {
    const char* name;
    const char* channels;
    const char* rate;
    const char* offset;
  } parts[] = {{"stereo.ts", "2", "48000", "0"}, {"mono.ts", "1", "44100", "2"}};
  std::string joined;
  for (const auto& p : parts) {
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
                    std::string("sine=d=2:sample_rate=") + p.rate,
                    "-t",
                    "2",
                    "-ac",
                    p.channels,
                    "-c:v",
                    "libx264",
                    "-preset",
                    "ultrafast",
                    "-pix_fmt",
                    "yuv420p",
                    "-c:a",
                    "aac",
                    "-output_ts_offset",
                    p.offset,
                    Path(p.name)})
                  .exitStatus,
              0)
        << p.name;
    joined += ReadFile(Path(p.name));
  }
  WriteFile(Path("changing sound.ts"), joined);
  const std::string out = Path("from changing sound.avi");
  plat::ProcessOutcome o = Mux(Path("changing sound.ts"), Path("subs.srt"), out);
  ASSERT_EQ(o.exitStatus, 0) << o.lastErrorLine;
  EXPECT_NEAR(EndOf(out, "v"), 4.0, 0.1);
  EXPECT_NEAR(EndOf(out, "a"), EndOf(out, "v"), 0.2);
}

TEST_F(MuxerProgram, ADamagedSourceStillMakesAVideoAndWarns) {
  // Cut in the middle of a picture about 60 % in, as a broken download ends.
  const std::string whole = ReadFile(Path("clip.avi"));
  const std::size_t chunk = whole.find("00dc", whole.size() * 6 / 10);
  ASSERT_NE(chunk, std::string::npos);
  WriteFile(Path("cut.avi"), whole.substr(0, chunk + 8 + 100));
  plat::ProcessOutcome o = Mux(Path("cut.avi"), Path("subs.srt"), Path("from cut.avi"));
  ASSERT_EQ(o.exitStatus, 0) << o.lastErrorLine;
  EXPECT_EQ(o.lastErrorLine.rfind("警告: ", 0), 0u) << o.lastErrorLine;
  EXPECT_NE(o.lastErrorLine.find(" 個の壊れたフレームを飛ばしました"), std::string::npos) << o.lastErrorLine;
  EXPECT_NE(o.lastErrorLine.find("元の動画より短くなりました（"), std::string::npos) << o.lastErrorLine;
  EXPECT_GT(LumaFrames(Path("from cut.avi")).size(), 30u);
}

// Subtitles read in part still make the video, and the last line says what was
// passed over and cut, as the editor says it on loading them.
TEST_F(MuxerProgram, SubtitlesReadInPartWarn) {
  WriteFile(Path("part.srt"),
            "1\n00:00:00,500 --> 00:00:01,500\nok\n\n\n2\n00:00:02,000 -> bad\nx\n\n"
            "3\n00:00:02,500 --> 00:00:03,000\n" +
                std::string(3000, 'y') + "\n");
  plat::ProcessOutcome o = Mux(Path("clip.avi"), Path("part.srt"), Path("from part.avi"));
  ASSERT_EQ(o.exitStatus, 0) << o.lastErrorLine;
  EXPECT_EQ(o.lastErrorLine,
            "警告: 1 個の字幕を読めませんでした（最初は 6 行目）。1 個の字幕が 2047 バイトを超えたため切り詰めました");
}

}  // namespace
