// DivXMux.exe reads the video it is given and no other file: lists and playlists
// of every kind FFmpeg reads are refused before a file they name is opened, even
// when a control byte makes them look like binary data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/process.h"
#include "tests/muxrun/mux_test_util.h"
#include "tests/support/open_watch.h"

namespace {

using muxtest::ReadFile;
using muxtest::WriteFile;

plat::ProcessOutcome Exec(std::vector<std::string> argv) { return plat::RunProcessBlocking(argv); }

bool Make(std::vector<std::string> args) {
  std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Exec(argv).exitStatus == 0;
}

TEST(MuxerInput, ListsOfOtherFilesAreRefusedBeforeAFileTheyNameIsOpened) {
  muxtest::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string clip = "testsrc2=size=320x240:rate=25";
  ASSERT_TRUE(Make({"-f", "lavfi", "-i", clip, "-t", "2", "-c:v", "mpeg4", dir / "private.avi"}));
  ASSERT_TRUE(Make({"-f", "lavfi", "-i", clip, "-t", "2", "-c:v", "mpeg4", "-f", "mpegts", dir / "private.ts"}));
  ASSERT_TRUE(Make({"-f", "lavfi", "-i", clip, "-t", "2", "-c:v", "mpeg4", "-f", "dash", dir / "stream.mpd"}));
  ASSERT_TRUE(Make({"-f", "lavfi", "-i", clip, "-frames:v", "1", dir / "shot1.png"}));
  WriteFile(dir / "subs.srt", "1\r\n00:00:00,500 --> 00:00:01,200\r\nHello\r\n");
  WriteFile(dir / "shot%d.png", ReadFile(dir / "shot1.png"));
  WriteFile(dir / "index.sub", ReadFile(dir / "private.avi"));

  // One control byte in a comment line takes a text list past a look at its
  // first bytes; the list is read all the same.
  const std::string control = "#\x01\n";
  const std::string hls = "#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:2,\n" + dir / "private.ts" + "\n#EXT-X-ENDLIST\n";
  const std::string concat = "ffconcat version 1.0\nfile private.avi\n";
  const struct {
    const char* name;
    std::string video;    // the file given as the video
    std::string content;  // written to it, when not empty
    std::string named;    // the file it names, which must never be opened
    const char* message = "動画ファイルを開けません";
  } cases[] = {
      {"HlsList", dir / "hls.avi", hls, dir / "private.ts"},
      {"HlsListWithAControlByte", dir / "hls2.avi", "#EXTM3U\n" + control + hls.substr(8), dir / "private.ts"},
      {"Ffconcat", dir / "concat.avi", concat, dir / "private.avi"},
      {"FfconcatWithAControlByte", dir / "concat2.avi", "ffconcat version 1.0\n" + control + "file private.avi\n",
       dir / "private.avi"},
      {"DashManifest", dir / "dash.avi", ReadFile(dir / "stream.mpd"), dir / "init-stream0.m4s"},
      // A picture whose name reads as a numbered sequence is that one picture.
      {"ImageSequencePattern", dir / "shot%d.png", "", dir / "shot1.png",
       "動画ファイルに動く映像がありません（静止画です）"},
      {"VobSubIndex", dir / "index.avi",
       "# VobSub index file, v7 (do not modify this line!)\nsize: 720x480\nid: en, index: 0\n"
       "timestamp: 00:00:00:000, filepos: 000000000\n",
       dir / "index.sub"},
  };
  for (const auto& c : cases) {
    if (!c.content.empty()) WriteFile(c.video, c.content);
    test_support::OpenWatch watch(c.named);
    ASSERT_TRUE(watch.ok()) << c.name;
    const std::string out = dir / (std::string("out ") + c.name + ".avi");
    plat::ProcessOutcome o =
        Exec({"/usr/bin/timeout", "20", DIVXMUX_PATH, "-v", c.video, "-s", dir / "subs.srt", "-o", out});
    EXPECT_EQ(o.exitStatus, 3) << c.name << ": " << o.lastErrorLine;
    EXPECT_EQ(o.lastErrorLine, std::string(c.message) + ": " + c.video) << c.name;
    EXPECT_FALSE(watch.Opened()) << c.name << ": the named file was read";
    EXPECT_FALSE(plat::FileExists(out)) << c.name;
  }

  // A video beside them, and one whose name holds a pattern, still make a video.
  WriteFile(dir / "clip%d.avi", ReadFile(dir / "private.avi"));
  for (const std::string& video : {dir / "private.avi", dir / "clip%d.avi", dir / "private.ts"}) {
    plat::ProcessOutcome o = Exec({DIVXMUX_PATH, "-v", video, "-s", dir / "subs.srt", "-o", dir / "made.avi"});
    EXPECT_EQ(o.exitStatus, 0) << video << ": " << o.lastErrorLine;
  }
}

}  // namespace
