// The command-string playback device: the parser, the no-device default, and the
// libmpv device with no video or sound output on clips made by ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "clips.h"
#include "platform/playback/device.h"
#include "platform/playback/mpv_device.h"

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
      {"seek kirvo to", {}, kPlaybackBadCommand},
      {"seek kirvo 100", {}, kPlaybackBadCommand},
      {"seek kirvo to 12abc", {}, kPlaybackBadNumber},
      {"seek kirvo to 1234567890123456", {}, kPlaybackBadNumber},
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
  EXPECT_EQ(SendPlaybackCommand("open ? type mpegvideo alias kirvo notify", {"/v/a.avi"}, nullptr),
            kPlaybackNoDevice);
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
  auto start = std::chrono::steady_clock::now();
  Sleep(400);
  long long elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NEAR(Status("position"), elapsed, 120);
  EXPECT_EQ(Mode(), "playing");

  // A seek keeps playing; the position goes on from the target.
  ASSERT_EQ(SendPlaybackCommand("seek kirvo to 1000"), kPlaybackOk);
  EXPECT_EQ(Status("position"), 1000);
  Sleep(300);
  EXPECT_NEAR(Status("position"), 1300, 120);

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
                             case Clip::AviMpeg4Mp3: return std::string("AviMpeg4Mp3");
                             case Clip::Mp4H264Aac: return std::string("Mp4H264Aac");
                             default: return std::string("MkvH264Aac");
                           }
                         });

TEST_F(MpvDeviceTest, PlayAtTheEndOrAfterStopStartsAgain) {
  ASSERT_EQ(Open(ClipPath(Clip::AviMpeg4Mp3)), kPlaybackOk);
  ASSERT_EQ(SendPlaybackCommand("seek kirvo to end"), kPlaybackOk);
  ASSERT_EQ(ModeSoon("stopped"), "stopped");
  ASSERT_EQ(SendPlaybackCommand("resume kirvo"), kPlaybackOk);
  Sleep(300);
  EXPECT_NEAR(Status("position"), 300, 120);
  EXPECT_EQ(Mode(), "playing");

  ASSERT_EQ(SendPlaybackCommand("stop kirvo"), kPlaybackOk);
  EXPECT_EQ(Mode(), "stopped");
  EXPECT_EQ(SettledPosition(), 0);
  ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  Sleep(300);
  EXPECT_NEAR(Status("position"), 300, 120);

  // A position chosen after a stop is where play goes on.
  ASSERT_EQ(SendPlaybackCommand("stop kirvo"), kPlaybackOk);
  ASSERT_EQ(SendPlaybackCommand("seek kirvo to 2000"), kPlaybackOk);
  EXPECT_EQ(Mode(), "paused");
  ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  Sleep(300);
  EXPECT_NEAR(Status("position"), 2300, 120);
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

TEST_F(MpvDeviceTest, ClosingTheVideoWindowByHandPausesAndKeepsTheDeviceUsable) {
  ASSERT_EQ(Open(ClipPath(Clip::AviMpeg4Mp3)), kPlaybackOk);
  ASSERT_EQ(SendPlaybackCommand("window kirvo"), kPlaybackOk);
  ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  device_.EngineCommandForTest({"keypress", "CLOSE_WIN"});
  Sleep(100);
  EXPECT_EQ(Mode(), "paused");
  long long held = Status("position");
  Sleep(200);
  EXPECT_EQ(Status("position"), held);
  // The file is still there to play on, and the next open works.
  ASSERT_EQ(SendPlaybackCommand("resume kirvo"), kPlaybackOk);
  Sleep(200);
  EXPECT_GT(Status("position"), held + 100);
  ASSERT_EQ(SendPlaybackCommand("close kirvo"), kPlaybackOk);
  ASSERT_EQ(Open(ClipPath(Clip::Mp4H264Aac)), kPlaybackOk);
  EXPECT_NEAR(Status("length"), 5000, 100);
}

// With a display (for example under xvfb-run): "window" opens mpv's own window, and
// its close button pauses and hides it without ending anything.
TEST(MpvDeviceWindow, WindowOpensAndItsCloseButtonHidesIt) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  // Plain X11 (the GPU output's graphics libraries leak on their own, which the leak
  // checker would count against this test), and no sound.
  MpvDevice device(MpvDeviceOptions{.videoOutputs = "x11", .audioOutput = "null"});
  SetPlaybackDevice(&device);
  auto hidden = [&] {
    std::string vo = device.EnginePropertyForTest("current-vo");
    return vo.empty() || vo == "null";
  };
  auto waitFor = [&](const char* property, const std::string& value) {
    for (int i = 0; i < 150 && device.EnginePropertyForTest(property) != value; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return device.EnginePropertyForTest(property);
  };
  ASSERT_EQ(SendPlaybackCommand("open ? type mpegvideo alias kirvo notify", {ClipPath(Clip::AviMpeg4Mp3)}, nullptr),
            kPlaybackOk);
  EXPECT_TRUE(hidden());  // nothing shown yet
  ASSERT_EQ(SendPlaybackCommand("window kirvo"), kPlaybackOk);
  ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  EXPECT_EQ(waitFor("vo-configured", "yes"), "yes");
  EXPECT_EQ(device.EnginePropertyForTest("current-vo"), "x11");
  device.EngineCommandForTest({"keypress", "CLOSE_WIN"});
  EXPECT_EQ(waitFor("current-vo", "null"), "null");
  EXPECT_EQ(device.EnginePropertyForTest("pause"), "yes");
  // Shown again on the next "window"; the file stayed loaded.
  ASSERT_EQ(SendPlaybackCommand("window kirvo"), kPlaybackOk);
  EXPECT_EQ(waitFor("vo-configured", "yes"), "yes");
  std::string reply;
  EXPECT_EQ(SendPlaybackCommand("status kirvo length", &reply), kPlaybackOk);
  EXPECT_EQ(SendPlaybackCommand("close kirvo"), kPlaybackOk);
  SetPlaybackDevice(nullptr);
}

TEST_F(MpvDeviceTest, AnEngineThatQuitIsMadeAnewAtTheNextOpen) {
  ASSERT_EQ(Open(ClipPath(Clip::AviMpeg4Mp3)), kPlaybackOk);
  ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  device_.EngineCommandForTest({"quit"});
  Sleep(200);
  EXPECT_EQ(SendPlaybackCommand("status kirvo position"), kPlaybackNoFileLoaded);
  EXPECT_EQ(SendPlaybackCommand("close kirvo"), kPlaybackOk);
  ASSERT_EQ(Open(ClipPath(Clip::Mp4H264Aac)), kPlaybackOk);
  ASSERT_EQ(SendPlaybackCommand("play kirvo"), kPlaybackOk);
  Sleep(200);
  EXPECT_GT(Status("position"), 50);
}

}  // namespace
