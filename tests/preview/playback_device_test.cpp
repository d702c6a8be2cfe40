// The command-string playback device: the parser, the no-device default, and the
// libmpv device with no video or sound output on clips made by ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "clips.h"
#include "headless/headless_host.h"
#include "mpv/engine_probe.h"
#include "mpv/mpv_device.h"
#include "playback/device.h"
#include "tests/support/open_watch.h"
#include "winapi/video_surface.h"

namespace {

using namespace playback;
using kr_test::Clip;
using kr_test::ClipPath;

// ---- Parser -------------------------------------------------------------------

struct ParseCase {
  const char* text;
  std::vector<std::string_view> params;
  int code;
  PlaybackCommand::Verb verb = PlaybackCommand::Verb::Close;
};

TEST(PlaybackParser, AcceptsTheCommandSetAndRefusesEverythingElse) {
  using V = PlaybackCommand::Verb;
  const ParseCase cases[] = {
      {"close kirvo", {}, kPlaybackOk, V::Close},
      {"CLOSE Kirvo notify", {}, kPlaybackOk, V::Close},
      {"open ? type mpegvideo alias kirvo notify", {"/v/a.avi"}, kPlaybackOk, V::Open},
      {"open ? alias kirvo", {"/v/a.avi"}, kPlaybackOk, V::Open},
      {"set kirvo time format milliseconds", {}, kPlaybackOk, V::Set},
      {"set kirvo time format ms", {}, kPlaybackOk, V::Set},
      {"status kirvo length", {}, kPlaybackOk, V::Status},
      {"window kirvo", {}, kPlaybackOk, V::Window},
      {"play kirvo", {}, kPlaybackOk, V::Play},
      {"resume kirvo", {}, kPlaybackOk, V::Resume},
      {"pause kirvo wait", {}, kPlaybackOk, V::Pause},
      {"stop kirvo", {}, kPlaybackOk, V::Stop},
      {"seek   kirvo\tto start", {}, kPlaybackOk, V::Seek},
      {"step kirvo", {}, kPlaybackOk, V::Step},
      {"step kirvo reverse", {}, kPlaybackOk, V::Step},
      {"subtitles kirvo ?", {"[Script Info]"}, kPlaybackOk, V::Subtitles},
      {"status kirvo width", {}, kPlaybackOk, V::Status},
      {"status kirvo frame rate", {}, kPlaybackOk, V::Status},
      {"STATUS kirvo Frame Rate", {}, kPlaybackOk, V::Status},
      // Refused.
      {"", {}, kPlaybackUnknownCommand},
      {"jump kirvo", {}, kPlaybackUnknownCommand},
      {"play", {}, kPlaybackBadCommand},
      {"play kirvo now", {}, kPlaybackBadCommand},
      {"open ? alias kirvo", {}, kPlaybackBadParameters},
      {"open ? alias kirvo", {"/a", "/b"}, kPlaybackBadParameters},
      {"play kirvo", {"/a"}, kPlaybackBadParameters},
      {"play ?", {"kirvo"}, kPlaybackBadCommand},
      {"open ? alias ?", {"/a", "kirvo"}, kPlaybackBadCommand},
      {"open ? type mpegvideo", {"/a"}, kPlaybackBadCommand},
      {"open ? type waveaudio alias kirvo", {"/a"}, kPlaybackUnsupportedType},
      {"open /v/a.avi alias kirvo", {}, kPlaybackBadCommand},
      {"open \"/v/a.avi\" alias kirvo", {}, kPlaybackBadCommand},
      {"set kirvo time format frames", {}, kPlaybackUnsupportedFormat},
      {"set kirvo speed 2", {}, kPlaybackBadCommand},
      {"status kirvo volume", {}, kPlaybackBadCommand},
      {"status kirvo frame", {}, kPlaybackBadCommand},
      {"status kirvo rate frame", {}, kPlaybackBadCommand},
      {"status kirvo frame rate now", {}, kPlaybackBadCommand},
      {"seek kirvo to", {}, kPlaybackBadCommand},
      {"seek kirvo 100", {}, kPlaybackBadCommand},
      {"seek kirvo to 12abc", {}, kPlaybackBadNumber},
      {"seek kirvo to 1234567890123456", {}, kPlaybackBadNumber},
      {"step kirvo back", {}, kPlaybackBadCommand},
      {"step kirvo reverse reverse", {}, kPlaybackBadCommand},
      {"subtitles kirvo", {}, kPlaybackBadCommand},
      {"subtitles kirvo ?", {}, kPlaybackBadParameters},
      {"subtitles ? ?", {"kirvo", "x"}, kPlaybackBadCommand},
      {"step kirvo ?", {"x"}, kPlaybackBadCommand},
  };
  for (const ParseCase& c : cases) {
    PlaybackCommand cmd;
    int code = ParsePlaybackCommand(c.text, c.params, &cmd);
    EXPECT_EQ(code, c.code) << c.text;
    if (code == kPlaybackOk) {
      EXPECT_EQ(cmd.verb, c.verb) << c.text;
      EXPECT_EQ(cmd.alias, "kirvo") << c.text;
    }
  }
}

TEST(PlaybackParser, ReadsSeekTargetsAndQueries) {
  PlaybackCommand cmd;
  ASSERT_EQ(ParsePlaybackCommand("seek kirvo to 1500", {}, &cmd), kPlaybackOk);
  EXPECT_EQ(cmd.seekTo, PlaybackCommand::SeekTo::Position);
  EXPECT_EQ(cmd.seekMs, 1500);
  ASSERT_EQ(ParsePlaybackCommand("seek kirvo to -20", {}, &cmd), kPlaybackOk);
  EXPECT_EQ(cmd.seekMs, -20);
  ASSERT_EQ(ParsePlaybackCommand("seek kirvo to END", {}, &cmd), kPlaybackOk);
  EXPECT_EQ(cmd.seekTo, PlaybackCommand::SeekTo::End);
  ASSERT_EQ(ParsePlaybackCommand("status kirvo position", {}, &cmd), kPlaybackOk);
  EXPECT_EQ(cmd.query, PlaybackCommand::Query::Position);
  ASSERT_EQ(ParsePlaybackCommand("status kirvo mode", {}, &cmd), kPlaybackOk);
  EXPECT_EQ(cmd.query, PlaybackCommand::Query::Mode);
  ASSERT_EQ(ParsePlaybackCommand("status kirvo frame rate", {}, &cmd), kPlaybackOk);
  EXPECT_EQ(cmd.query, PlaybackCommand::Query::FrameRate);
}

TEST(PlaybackParser, BoundPathIsTakenWholeWhateverItHolds) {
  const std::string_view paths[] = {
      "/v/a \" alias other notify.avi",
      "/v/? alias x",
      "/v/semi;colon\nnew line\ttab.avi",
      "/v/\xff\xfe\x81\x40.avi",
      "",
  };
  for (std::string_view path : paths) {
    PlaybackCommand cmd;
    std::string_view params[] = {path};
    ASSERT_EQ(ParsePlaybackCommand("open ? type mpegvideo alias kirvo notify", params, &cmd), kPlaybackOk);
    EXPECT_EQ(cmd.file, path);
    EXPECT_EQ(cmd.alias, "kirvo");
  }
}

TEST(PlaybackDeviceSlot, WithoutADeviceEveryCommandFails) {
  SetPlaybackDevice(nullptr);
  std::string reply = "stale";
  EXPECT_EQ(SendPlaybackCommand("status kirvo position", &reply), kPlaybackNoDevice);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(SendPlaybackCommand("open ? type mpegvideo alias kirvo notify", {"/v/a.avi"}, nullptr), kPlaybackNoDevice);
  EXPECT_FALSE(PlaybackErrorText(kPlaybackNoDevice).empty());
  // Every code has a text of its own.
  std::set<std::string> texts;
  for (int code = kPlaybackNoDevice; code <= kPlaybackCommandFailed; ++code) texts.insert(PlaybackErrorText(code));
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(kPlaybackCommandFailed));
}

// ---- The libmpv device --------------------------------------------------------

class MpvDeviceTest : public testing::Test {
 protected:
  MpvDeviceTest() : device_(MpvDeviceOptions{.headless = true}) { SetPlaybackDevice(&device_); }
  ~MpvDeviceTest() override { SetPlaybackDevice(nullptr); }

  int Open(const std::string& path) {
    return SendPlaybackCommand("open ? type mpegvideo alias kirvo notify", {path}, nullptr);
  }
  // A query's number, or -1 when it fails.
  long long Status(const char* what) {
    std::string reply;
    if (SendPlaybackCommand(std::string("status kirvo ") + what, &reply) != kPlaybackOk) return -1;
    return std::stoll(reply);
  }
  std::string Mode() {
    std::string reply;
    SendPlaybackCommand("status kirvo mode", &reply);
    return reply;
  }
  static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // Polls the position until mpv has landed after a seek (the position stands still
  // while paused).
  long long SettledPosition() {
    long long last = -2;
    for (int i = 0; i < 40; ++i) {
      Sleep(50);
      long long now = Status("position");
      if (now == last) return now;
      last = now;
    }
    return last;
  }
  // Waits (up to two seconds) for a mode that a seek leads to.
  std::string ModeSoon(const std::string& wanted) {
    std::string mode;
    for (int i = 0; i < 100 && (mode = Mode()) != wanted; ++i) Sleep(20);
    return mode;
  }
  // Playing on from `from` for a while: the position has moved on, and never ahead of
  // the time that passed (a busy machine may play slower, never faster).
  void ExpectPlaysOnFrom(long long from) {
    auto start = std::chrono::steady_clock::now();
    Sleep(300);
    long long pos = Status("position");
    long long elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(pos, from);
    EXPECT_LE(pos, from + elapsed + 120);
  }
  // The clips have a frame every 40 ms (the Matroska one starts at 23 ms).
  static void ExpectOnFrameAtOrAfter(long long position, long long target) {
    EXPECT_GE(position, target);
    EXPECT_LT(position, target + 40);
  }

  MpvDevice device_;
};

class MpvDeviceClipTest : public MpvDeviceTest, public testing::WithParamInterface<Clip> {};

TEST_P(MpvDeviceClipTest, OpensPlaysAndSeeks) {
  ASSERT_EQ(Open(ClipPath(GetParam())), kPlaybackOk);
  EXPECT_EQ(SendPlaybackCommand("set kirvo time format milliseconds"), kPlaybackOk);
  long long length = Status("length");
  EXPECT_NEAR(length, 5000, 100);
  ExpectOnFrameAtOrAfter(Status("position"), 0);
  EXPECT_EQ(Mode(), "paused");  // loaded, not yet playing
  EXPECT_EQ(SendPlaybackCommand("window kirvo"), kPlaybackOk);

  ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  ExpectPlaysOnFrom(0);
  EXPECT_EQ(Mode(), "playing");

  // A seek keeps playing; the position goes on from the target.
  ASSERT_EQ(SendPlaybackCommand("seek kirvo to 1000"), kPlaybackOk);
  EXPECT_EQ(Status("position"), 1000);
  ExpectPlaysOnFrom(1000);

  // Paused, a seek lands on the first frame at or after the target.
  ASSERT_EQ(SendPlaybackCommand("pause kirvo"), kPlaybackOk);
  EXPECT_EQ(Mode(), "paused");
  ASSERT_EQ(SendPlaybackCommand("seek kirvo to 2000"), kPlaybackOk);
  ExpectOnFrameAtOrAfter(SettledPosition(), 2000);
  EXPECT_EQ(Mode(), "paused");
  ASSERT_EQ(SendPlaybackCommand("seek kirvo to start"), kPlaybackOk);
  ExpectOnFrameAtOrAfter(SettledPosition(), 0);
  ASSERT_EQ(SendPlaybackCommand("seek kirvo to end"), kPlaybackOk);
  EXPECT_NEAR(SettledPosition(), length, 120);
  EXPECT_EQ(ModeSoon("stopped"), "stopped");
  // Past the end goes to the end; before the start to the start.
  ASSERT_EQ(SendPlaybackCommand("seek kirvo to 2000"), kPlaybackOk);
  ASSERT_EQ(SendPlaybackCommand("seek kirvo to 999999"), kPlaybackOk);
  EXPECT_NEAR(SettledPosition(), length, 120);
  ASSERT_EQ(SendPlaybackCommand("seek kirvo to -500"), kPlaybackOk);
  ExpectOnFrameAtOrAfter(SettledPosition(), 0);

  EXPECT_EQ(SendPlaybackCommand("close kirvo"), kPlaybackOk);
  EXPECT_EQ(Status("position"), -1);
}

INSTANTIATE_TEST_SUITE_P(Clips, MpvDeviceClipTest,
                         testing::Values(Clip::AviMpeg4Mp3, Clip::Mp4H264Aac, Clip::MkvH264Aac),
                         [](const testing::TestParamInfo<Clip>& info) {
                           switch (info.param) {
                             case Clip::AviMpeg4Mp3:
                               return std::string("AviMpeg4Mp3");
                             case Clip::Mp4H264Aac:
                               return std::string("Mp4H264Aac");
                             default:
                               return std::string("MkvH264Aac");
                           }
                         });

TEST_F(MpvDeviceTest, PlayAtTheEndOrAfterStopStartsAgain) {
  ASSERT_EQ(Open(ClipPath(Clip::AviMpeg4Mp3)), kPlaybackOk);
  ASSERT_EQ(SendPlaybackCommand("seek kirvo to end"), kPlaybackOk);
  ASSERT_EQ(ModeSoon("stopped"), "stopped");
  ASSERT_EQ(SendPlaybackCommand("resume kirvo"), kPlaybackOk);
  ExpectPlaysOnFrom(0);
  EXPECT_EQ(Mode(), "playing");

  ASSERT_EQ(SendPlaybackCommand("stop kirvo"), kPlaybackOk);
  EXPECT_EQ(Mode(), "stopped");
  EXPECT_EQ(SettledPosition(), 0);
  ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  ExpectPlaysOnFrom(0);

  // A position chosen after a stop is where play goes on.
  ASSERT_EQ(SendPlaybackCommand("stop kirvo"), kPlaybackOk);
  ASSERT_EQ(SendPlaybackCommand("seek kirvo to 2000"), kPlaybackOk);
  EXPECT_EQ(Mode(), "paused");
  ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  ExpectPlaysOnFrom(2000);
}

TEST_F(MpvDeviceTest, RefusesWhatIsNotAVideoWithATextOfItsOwn) {
  std::string dir = kr_test::ScratchDir();
  std::string junk = dir + "/noise.avi";
  {
    std::ofstream out(junk, std::ios::binary);
    for (int i = 0; i < 20000; ++i) out.put(static_cast<char>((i * 7919) % 251));
  }
  std::string empty = dir + "/empty.mp4";
  std::ofstream(empty).close();
  std::string playlist = dir + "/list.m3u";
  std::ofstream(playlist) << "#EXTM3U\n" << ClipPath(Clip::AviMpeg4Mp3) << "\n";
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {dir + "/missing.avi", kPlaybackFileNotFound},
      {dir + "/missing/dir/clip.avi", kPlaybackFileNotFound},
      {"", kPlaybackFileNotFound},
      {junk, kPlaybackNotPlayable},
      {empty, kPlaybackNotPlayable},
      {playlist, kPlaybackNotPlayable},
      {dir, kPlaybackNotAFile},
      {"/dev/null", kPlaybackNotAFile},
      {ClipPath(Clip::AudioOnly), kPlaybackNoVideo},
      {ClipPath(Clip::StillImage), kPlaybackNoVideo},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Open(c.path), c.code) << c.path;
    EXPECT_NE(PlaybackErrorText(c.code), PlaybackErrorText(9999)) << c.path;
    // Nothing stays open, and nothing plays (a playlist's entries included).
    EXPECT_EQ(SendPlaybackCommand("status kirvo position"), kPlaybackUnknownAlias) << c.path;
  }
  // The device is still good for a real video.
  ASSERT_EQ(Open(ClipPath(Clip::Mp4H264Aac)), kPlaybackOk);
  EXPECT_NEAR(Status("length"), 5000, 100);
}

TEST_F(MpvDeviceTest, AnyPathOpensThatVeryFile) {
  std::string dir = kr_test::ScratchDir();
  const std::string names[] = {
      "quote \" alias other notify.avi",
      "? type waveaudio.avi",
      "semi;colon & $(echo) `x` 'single'.avi",
      "new\nline\ttab.avi",
      "\xff\xfe\x83\x65\x83\x58\x83\x67.avi",  // bytes that are not UTF-8
      "-leading dash.avi",
      "long " + std::string(200, 'n') + ".avi",
  };
  for (const std::string& name : names) {
    std::string path = dir + "/" + name;
    ASSERT_TRUE(kr_test::CopyFile(ClipPath(Clip::AviMpeg4Mp3), path));
    ASSERT_EQ(Open(path), kPlaybackOk) << name;
    EXPECT_NEAR(Status("length"), 5000, 100) << name;
    EXPECT_EQ(SendPlaybackCommand("close kirvo"), kPlaybackOk);
    // The same text naming a file that is not there opens nothing else.
    std::filesystem::remove(path);
    EXPECT_EQ(Open(path), kPlaybackFileNotFound) << name;
  }
  // The long 5 s AVI is no stand-in for a 30 s MP4: the length shows which opened.
  ASSERT_TRUE(kr_test::CopyFile(ClipPath(Clip::Mp4Long), dir + "/a.avi"));
  ASSERT_TRUE(kr_test::CopyFile(ClipPath(Clip::AviMpeg4Mp3), dir + "/a.avi\" alias kirvo"));
  ASSERT_EQ(Open(dir + "/a.avi\" alias kirvo"), kPlaybackOk);
  EXPECT_NEAR(Status("length"), 5000, 100);
}

TEST_F(MpvDeviceTest, RelativePathThatLooksLikeAnAddressIsAFile) {
  std::string dir = kr_test::ScratchDir();
  std::filesystem::create_directories(dir + "/av:");
  ASSERT_TRUE(kr_test::CopyFile(ClipPath(Clip::AviMpeg4Mp3), dir + "/av:/clip.avi"));
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  int code = Open("av://clip.avi");
  long long length = Status("length");
  std::filesystem::current_path(old);
  ASSERT_EQ(code, kPlaybackOk);
  EXPECT_NEAR(length, 5000, 100);
}

TEST_F(MpvDeviceTest, OpenGivesUpAfterItsBoundedWait) {
  MpvDevice impatient(MpvDeviceOptions{.headless = true, .openTimeoutMs = 0});
  SetPlaybackDevice(&impatient);
  EXPECT_EQ(Open(ClipPath(Clip::AviMpeg4Mp3)), kPlaybackOpenTimedOut);
  EXPECT_EQ(SendPlaybackCommand("status kirvo position"), kPlaybackUnknownAlias);
  SetPlaybackDevice(&device_);
}

// An engine setting mpv refuses (here an output list it cannot read) is no setting
// left out: the engine does not start, and nothing is open.
TEST_F(MpvDeviceTest, RefusedSettingStartsNoEngine) {
  MpvDevice refused(MpvDeviceOptions{.audioOutput = "null:["});
  SetPlaybackDevice(&refused);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(Open(ClipPath(Clip::PlainAvi)), kPlaybackEngineFailed);
    EXPECT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackUnknownAlias);
  }
  SetPlaybackDevice(&device_);
  EXPECT_EQ(Open(ClipPath(Clip::PlainAvi)), kPlaybackOk);
}

TEST_F(MpvDeviceTest, OneAliasAtATime) {
  EXPECT_EQ(SendPlaybackCommand("close kirvo"), kPlaybackUnknownAlias);
  EXPECT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackUnknownAlias);
  ASSERT_EQ(Open(ClipPath(Clip::AviMpeg4Mp3)), kPlaybackOk);
  EXPECT_EQ(Open(ClipPath(Clip::Mp4H264Aac)), kPlaybackAliasInUse);
  EXPECT_NEAR(Status("length"), 5040, 60);  // still the AVI
  EXPECT_EQ(SendPlaybackCommand("play other"), kPlaybackUnknownAlias);
  EXPECT_EQ(SendPlaybackCommand("close kirvo"), kPlaybackOk);
  EXPECT_EQ(SendPlaybackCommand("close kirvo"), kPlaybackUnknownAlias);
}

// A video window standing in for the front end's: it records what the device asks
// of it, and the test closes it "by hand".
class RecordingSurface : public plat::VideoSurface {
 public:
  std::uint64_t NativeId() override { return 0; }
  void Show(const plat::Rect& place, const std::string& title, plat::Window) override {
    shown = true;
    lastPlace = place;
    lastTitle = title;
  }
  void Hide() override { shown = false; }
  bool IsShown() override { return shown; }
  void CloseByHand() {
    shown = false;
    ClosedByUser();
  }
  bool shown = false;
  plat::Rect lastPlace;
  std::string lastTitle;
};

class MpvDeviceWindowTest : public MpvDeviceTest {
 protected:
  MpvDeviceWindowTest() : windowed_(MpvDeviceOptions{.audioOutput = "null"}) {
    plat::SetVideoSurface(&surface_);
    SetPlaybackDevice(&windowed_);
  }
  ~MpvDeviceWindowTest() override {
    windowed_.ShutDown();
    plat::SetVideoSurface(nullptr);
  }
  plat::HeadlessHost host_;  // the desktop the window is placed on
  RecordingSurface surface_;
  MpvDevice windowed_;
};

TEST_F(MpvDeviceWindowTest, HandClosedWindowPausesAndComesBackOnPlay) {
  ASSERT_EQ(Open(ClipPath(Clip::AviMpeg4Mp3)), kPlaybackOk);
  EXPECT_FALSE(surface_.shown);  // nothing until "window"
  ASSERT_EQ(SendPlaybackCommand("window kirvo"), kPlaybackOk);
  EXPECT_TRUE(surface_.shown);
  EXPECT_EQ(surface_.lastTitle, "pattern.avi - Kirvo Ridaziz");
  EXPECT_EQ(surface_.lastPlace.right - surface_.lastPlace.left, 320);
  EXPECT_EQ(surface_.lastPlace.bottom - surface_.lastPlace.top, 240);
  ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  Sleep(200);
  surface_.CloseByHand();
  EXPECT_EQ(Mode(), "paused");
  long long held = Status("position");
  Sleep(200);
  EXPECT_EQ(Status("position"), held);
  // The file stayed loaded; the transport's play shows the window and plays on.
  ASSERT_EQ(SendPlaybackCommand("resume kirvo"), kPlaybackOk);
  EXPECT_TRUE(surface_.shown);
  Sleep(300);
  EXPECT_GT(Status("position"), held + 150);
  // Closing the video hides the window; a new video shows it again when asked.
  ASSERT_EQ(SendPlaybackCommand("close kirvo"), kPlaybackOk);
  EXPECT_FALSE(surface_.shown);
  ASSERT_EQ(Open(ClipPath(Clip::Mp4H264Aac)), kPlaybackOk);
  ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  EXPECT_FALSE(surface_.shown);  // not closed by hand since the open: play alone shows nothing
  ASSERT_EQ(SendPlaybackCommand("window kirvo"), kPlaybackOk);
  EXPECT_TRUE(surface_.shown);
  EXPECT_EQ(surface_.lastTitle, "pattern.mp4 - Kirvo Ridaziz");
}

// Without a sound device the sound goes to mpv's null output: a video with sound,
// opened again and again in the same engine, plays on past its first seconds.
TEST_F(MpvDeviceWindowTest, ReopenedVideoWithSoundPlaysOn) {
  MpvDevice usual;  // the editor's own choice of sound outputs
  SetPlaybackDevice(&usual);
  for (int round = 0; round < 3; ++round) {
    SendPlaybackCommand("close kirvo");
    ASSERT_EQ(Open(ClipPath(Clip::AviMpeg4Mp3)), kPlaybackOk) << round;
    ASSERT_EQ(SendPlaybackCommand("window kirvo"), kPlaybackOk);
    ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  }
  auto start = std::chrono::steady_clock::now();
  Sleep(2600);
  const long long pos = Status("position");
  const long long elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(pos, 2000);  // past where a stalled sound clock stopped it
  EXPECT_LE(pos, elapsed + 120);
  EXPECT_EQ(Mode(), "playing");
  usual.ShutDown();
  SetPlaybackDevice(&windowed_);
}

// Files that name further files are refused by their content, whatever their name,
// before the engine opens a file they name.
TEST_F(MpvDeviceTest, RefusesListsOfOtherFiles) {
  std::string dir = kr_test::ScratchDir();
  std::string clip = ClipPath(Clip::AviMpeg4Mp3);
  std::string piece = dir + "/piece.avi";
  ASSERT_TRUE(kr_test::CopyFile(clip, piece));
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"edl.avi", "# mpv EDL v0\n" + piece + ",0,1\n" + piece + ",2,1\n"},
      {"edl2.avi", "# mpv EDL v0\npiece.avi,1,2\n"},
      {"cue.avi", "FILE \"piece.avi\" AVI\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
      {"concat.avi", "ffconcat version 1.0\nfile piece.avi\nfile piece.avi\n"},
      {"hls.avi", "#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:5,\npiece.avi\n#EXT-X-ENDLIST\n"},
      {"list.avi", piece + "\n" + piece + "\n"},
      {"playlist.mp4", "[playlist]\nFile1=" + piece + "\nNumberOfEntries=1\n"},
      {"smil.mkv", "<?xml version=\"1.0\"?>\n<smil><body><video src=\"piece.avi\"/></body></smil>\n"},
  };
  test_support::OpenWatch watch(piece);
  ASSERT_TRUE(watch.ok());
  for (const auto& c : cases) {
    // As written, and with a control byte in a comment line after the first, which
    // takes a list past a look at its first bytes.
    const std::size_t firstLine = c.content.find('\n') + 1;
    for (const std::string& content :
         {c.content, c.content.substr(0, firstLine) + "#\x01\n" + c.content.substr(firstLine)}) {
      const std::string path = dir + "/" + c.name;
      std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
      EXPECT_EQ(Open(path), kPlaybackNotPlayable) << c.name << ": " << content;
      EXPECT_EQ(SendPlaybackCommand("status kirvo position"), kPlaybackUnknownAlias) << c.name;
      // The engine's threads may still be at work on the list: give them time.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_FALSE(watch.Opened()) << c.name << ": the file it names was opened: " << content;
    }
  }
  // A real video under a list's name still opens.
  ASSERT_TRUE(kr_test::CopyFile(clip, dir + "/edl.avi"));
  EXPECT_EQ(Open(dir + "/edl.avi"), kPlaybackOk);
}

// The frame rate in thousandths, as the file was made: NTSC's 30000/1001 is 29970
// (29.97002...), not 30000; with no file open there is none.
TEST_F(MpvDeviceTest, ReportsTheVideosFrameRate) {
  const struct {
    Clip clip;
    long long thousandths;
  } cases[] = {{Clip::NtscMp4, 29970}, {Clip::AviMpeg4Mp3, 25000}, {Clip::MkvH264Aac, 25000}, {Clip::Mp4Long, 10000}};
  for (const auto& c : cases) {
    const std::string path = ClipPath(c.clip);
    SendPlaybackCommand("close kirvo");
    ASSERT_EQ(Open(path), kPlaybackOk) << path;
    EXPECT_EQ(Status("frame rate"), c.thousandths) << path;
  }
  SendPlaybackCommand("close kirvo");
  EXPECT_EQ(SendPlaybackCommand("status kirvo frame rate"), kPlaybackUnknownAlias);
}

TEST_F(MpvDeviceTest, ReportsThePictureSize) {
  ASSERT_EQ(Open(ClipPath(Clip::AviMpeg4Mp3)), kPlaybackOk);
  EXPECT_EQ(Status("width"), 320);
  EXPECT_EQ(Status("height"), 240);
}

// Frame steps land on the neighbouring frame exactly, by the file's own times (the
// AVI has an empty slot at index 1, so its times are not index × 40 ms).
TEST_F(MpvDeviceTest, FrameStepsMoveByExactlyOneFrame) {
  for (Clip clip : {Clip::AviMpeg4Mp3, Clip::MkvH264Aac}) {
    std::string path = ClipPath(clip);
    std::vector<long long> frames = kr_test::FrameTimesMs(path);
    ASSERT_GT(frames.size(), 20u) << path;
    SendPlaybackCommand("close kirvo");
    ASSERT_EQ(Open(path), kPlaybackOk);
    ASSERT_EQ(SendPlaybackCommand("seek kirvo to " + std::to_string(frames[10])), kPlaybackOk);
    ASSERT_EQ(SettledPosition(), frames[10]) << path;
    for (int i = 11; i <= 14; ++i) {
      ASSERT_EQ(SendPlaybackCommand("step kirvo"), kPlaybackOk);
      EXPECT_EQ(Status("position"), frames[static_cast<std::size_t>(i)]) << path << " forward to " << i;
    }
    for (int i = 13; i >= 8; --i) {
      ASSERT_EQ(SendPlaybackCommand("step kirvo reverse"), kPlaybackOk);
      EXPECT_EQ(Status("position"), frames[static_cast<std::size_t>(i)]) << path << " back to " << i;
    }
    EXPECT_EQ(Mode(), "paused");
    // While playing, a step pauses on a frame of the file.
    ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
    Sleep(300);
    ASSERT_EQ(SendPlaybackCommand("step kirvo"), kPlaybackOk);
    EXPECT_EQ(Mode(), "paused");
    long long at = Status("position");
    EXPECT_NE(std::find(frames.begin(), frames.end(), at), frames.end()) << at;
  }
}

// A document with one line at 1.0–2.0 s.
std::string OneLineDocument(const char* text) {
  return std::string(
             "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n"
             "ScaledBorderAndShadow: yes\n\n[V4+ Styles]\n"
             "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
             "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
             "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
             "Style: Default,IPAPGothic,30,&H00FFFFFF,&H00FFFFFF,&H00101010,&H80000000,0,0,0,0,"
             "100,100,0,0,1,2,1,2,16,16,13,1\n\n[Events]\n"
             "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
             "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,") +
         text + "\n";
}

// How much the bottom third of two pictures differs (sum of absolute differences
// of the colour bytes).
long long BottomDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int w, int h) {
  long long sum = 0;
  std::size_t from = static_cast<std::size_t>(w) * 4 * static_cast<std::size_t>(h * 2 / 3);
  for (std::size_t i = from; i < a.size() && i < b.size(); ++i) {
    if (i % 4 != 3) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
  }
  return sum;
}

TEST_F(MpvDeviceTest, HandedOverSubtitlesAreDrawnAtTheirTimes) {
  ASSERT_EQ(Open(ClipPath(Clip::PlainAvi)), kPlaybackOk);
  auto shotAt = [&](long long ms) {
    SendPlaybackCommand("seek kirvo to " + std::to_string(ms));
    SettledPosition();
    std::vector<unsigned char> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(playback::MpvDeviceProbe::Screenshot(device_, &pixels, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    return pixels;
  };
  // One colour in every frame: the pictures differ only where the line is drawn.
  std::vector<unsigned char> plainInside = shotAt(1500), plainOutside = shotAt(2500);
  ASSERT_EQ(SendPlaybackCommand("subtitles kirvo ?", {OneLineDocument("WWWW MMMM")}, nullptr), kPlaybackOk);
  EXPECT_EQ(playback::MpvDeviceProbe::Property(device_, "sub-text"), "");  // 2.5 s: outside the line
  std::vector<unsigned char> subOutside = shotAt(2500), subInside = shotAt(1500);
  EXPECT_EQ(playback::MpvDeviceProbe::Property(device_, "sub-text"), "WWWW MMMM");
  EXPECT_EQ(BottomDifference(plainOutside, subOutside, 320, 240), 0);
  EXPECT_GT(BottomDifference(plainInside, subInside, 320, 240), 100000);
  EXPECT_EQ(Mode(), "paused");

  // A new document replaces the old one without moving the video.
  long long at = Status("position");
  ASSERT_EQ(SendPlaybackCommand("subtitles kirvo ?", {OneLineDocument("iiii")}, nullptr), kPlaybackOk);
  EXPECT_EQ(playback::MpvDeviceProbe::Property(device_, "sub-text"), "iiii");
  EXPECT_EQ(Status("position"), at);
  std::vector<unsigned char> changed;
  int w = 0, h = 0;
  ASSERT_TRUE(playback::MpvDeviceProbe::Screenshot(device_, &changed, &w, &h));
  EXPECT_GT(BottomDifference(subInside, changed, w, h), 10000);
  EXPECT_EQ(playback::MpvDeviceProbe::Property(device_, "track-list/count"), "2");  // the video and one subtitle track

  // A document mpv cannot read is refused; the one shown stays, and goes with the
  // next change.
  EXPECT_EQ(SendPlaybackCommand("subtitles kirvo ?", {std::string("\x01\x02 not subtitles")}, nullptr),
            kPlaybackCommandFailed);
  EXPECT_EQ(playback::MpvDeviceProbe::Property(device_, "sub-text"), "iiii");
  EXPECT_EQ(playback::MpvDeviceProbe::Property(device_, "track-list/count"), "2");

  // An empty document removes them.
  ASSERT_EQ(SendPlaybackCommand("subtitles kirvo ?", {std::string()}, nullptr), kPlaybackOk);
  EXPECT_EQ(playback::MpvDeviceProbe::Property(device_, "sub-text"), "");
  ASSERT_TRUE(playback::MpvDeviceProbe::Screenshot(device_, &changed, &w, &h));
  EXPECT_EQ(BottomDifference(plainInside, changed, w, h), 0);
  EXPECT_EQ(playback::MpvDeviceProbe::Property(device_, "track-list/count"), "1");
}

TEST_F(MpvDeviceTest, AnEngineThatQuitIsMadeAnewAtTheNextOpen) {
  ASSERT_EQ(Open(ClipPath(Clip::AviMpeg4Mp3)), kPlaybackOk);
  ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  playback::MpvDeviceProbe::Command(device_, {"quit"});
  Sleep(200);
  EXPECT_EQ(SendPlaybackCommand("status kirvo position"), kPlaybackNoFileLoaded);
  EXPECT_EQ(SendPlaybackCommand("close kirvo"), kPlaybackOk);
  ASSERT_EQ(Open(ClipPath(Clip::Mp4H264Aac)), kPlaybackOk);
  ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  Sleep(200);
  EXPECT_GT(Status("position"), 50);
}

}  // namespace
