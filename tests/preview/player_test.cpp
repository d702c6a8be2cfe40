// The video player through the main dialog: the command texts it sends, the
// trackbar and the position timer, and the player states on the real device.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "clips.h"
#include "encoding/codepage.h"
#include "mpv/mpv_device.h"
#include "preview/player.h"
#include "recording_device.h"
#include "tests/support/main_fixture.h"

namespace {

using kr_test::Clip;
using kr_test::ClipPath;
using Strings = std::vector<std::string>;

// The whole exchange of a successful open, in order. The close comes first so that the alias is
// free when a video is already open, and the time format is set before the length is asked, so the
// reply is in milliseconds. The open sits at index 1, which the bound parameter check relies on.
const Strings kOpenCommands = {
    "close kirvo",
    "open ? type mpegvideo alias kirvo notify",
    "set kirvo time format milliseconds",
    "status kirvo length",
    "status kirvo width",  // the picture size, for the subtitles drawn over it
    "status kirvo height",
    "window kirvo",
    "play kirvo",
};

// The main dialog with the player's trackbar and position timer at hand.
class PlayerDialogTest : public MainDialogTest {
 protected:
  plat::Window Bar() const { return Item(ids::kPositionTrackbar); }
  bool TimerRuns() const { return plat::IsTimerRunning(dlg, ids::kPositionTimer); }
  // The main dialog's timers, but the timeline strip's, which runs beside the
  // position timer while media is open.
  std::size_t TimerCount() const {
    // Timers are keyed by window and id, so one entry can exist per id. The tests expect 1 after
    // repeated opens, which shows that no second timer is left behind under another id.
    std::size_t n = 0;
    for (const auto& [key, period] : host.timers) n += key.first == dlg && key.second != ids::kTimelineTimer;
    return n;
  }
};

class PlayerTest : public PlayerDialogTest {
 protected:
  // Both answers are put in place before the menu command, because the chooser and the length
  // query run inside it. An answer is keyed by the exact command text and stays until it is
  // overwritten or erased, so later opens in the same test see it too.
  void OpenWithLength(const std::string& path, const std::string& lengthReply) {
    device.answers["status kirvo length"] = {0, lengthReply};
    host.AnswerChooser(path);
    Command(ids::kMenuPlayVideo);
  }
  kr_test::RecordingDevice device;
};

TEST_F(PlayerTest, OpenVideoSendsTheCommandSetAndSetsUpTrackbarAndTimer) {
  const std::string path = "/videos/a \"b\" c.avi";
  OpenWithLength(path, "123456");
  EXPECT_EQ(device.sent, kOpenCommands);
  // The path travels only as the open's bound parameter.
  ASSERT_EQ(device.sentParams.size(), kOpenCommands.size());
  // The quotes and blanks in the path would break a command built by pasting it in. Here the
  // command text keeps its question mark and the path arrives unaltered beside it.
  EXPECT_EQ(device.sentParams[1], Strings{path});
  for (std::size_t i = 0; i < device.sentParams.size(); ++i) {
    if (i != 1) {
      EXPECT_TRUE(device.sentParams[i].empty()) << device.sent[i];
    }
  }
  ASSERT_EQ(host.choosers.size(), 1u);
  ASSERT_EQ(host.choosers[0].request.filters.size(), 1u);
  EXPECT_EQ(host.choosers[0].request.filters[0].label, "All Files (*.*)");
  EXPECT_EQ(host.choosers[0].request.filters[0].pattern, "*.*");
  EXPECT_EQ(plat::TrackMin(Bar()), 0);
  // 123456 ms is cut to 123 whole seconds, not rounded.
  EXPECT_EQ(plat::TrackMax(Bar()), 123);
  EXPECT_EQ(plat::TrackPageSize(Bar()), 1);
  EXPECT_EQ(plat::TrackTicFreq(Bar()), 1);
  EXPECT_TRUE(TimerRuns());
  EXPECT_EQ(plat::TimerPeriod(dlg, ids::kPositionTimer), 200u);
  EXPECT_TRUE(host.messageBoxes.empty());
}

// The maximum is length / 1000 taken modulo 65536: 65535999 gives 65535, 65536000 wraps to 0, and
// 70000000 gives 70000 - 65536 = 4464. An empty reply counts as 0.
TEST_F(PlayerTest, TrackbarMaximumIsTheLowSixteenBitsOfTheWholeSeconds) {
  const struct {
    const char* length;
    int max;
  } cases[] = {
      {"999", 0},  // shorter than a second
      {"1000", 1},
      {"65535999", 65535},
      {"65536000", 0},  // 2^16 seconds
      {"70000000", 70000 - 65536},
      {"  42000ms", 42},  // read as a decimal text
      {"", 0},
  };
  for (const auto& c : cases) {
    OpenWithLength("/v/a.avi", c.length);
    EXPECT_EQ(plat::TrackMax(Bar()), c.max) << c.length;
  }
  // Seven opens in one dialog without a close between them still leave a single position timer.
  EXPECT_EQ(TimerCount(), 1u);
}

TEST_F(PlayerTest, CancelledChooserChangesNothing) {
  OpenWithLength("/v/a.avi", "60000");
  // Forgets the commands of the first open, so the empty list below speaks for the cancelled
  // chooser alone.
  device.sent.clear();
  host.AnswerChooser(std::nullopt);
  Command(ids::kMenuPlayVideo);
  EXPECT_TRUE(device.sent.empty());
  EXPECT_TRUE(TimerRuns());
  EXPECT_EQ(plat::TrackMax(Bar()), 60);
}

TEST_F(PlayerTest, FailedOpenShowsTheDeviceTextAndLeavesTheTimerAlone) {
  device.answers["open ? type mpegvideo alias kirvo notify"] = {playback::kPlaybackNotPlayable, ""};
  // From no video: nothing starts.
  host.AnswerChooser("/v/noise.avi");
  Command(ids::kMenuPlayVideo);
  // The failure ends the sequence right after the open: no length query, no window, no play. The
  // close has already gone out by then, so an earlier video does not survive a failed open.
  EXPECT_EQ(device.sent, (Strings{"close kirvo", "open ? type mpegvideo alias kirvo notify"}));
  EXPECT_EQ(LastBox().text, "stand-in error 12");
  EXPECT_EQ(LastBox().caption, plat::Lit("ﾒｯｾｰｼﾞ"));
  EXPECT_EQ(LastBox().flags, plat::kMbOk);
  EXPECT_EQ(LastBox().owner, dlg);
  EXPECT_FALSE(TimerRuns());

  // After a video: the timer goes on ticking (closed with timer).
  device.answers.erase("open ? type mpegvideo alias kirvo notify");
  // This open can succeed only because the failing answer was erased just before; otherwise it
  // would still apply.
  OpenWithLength("/v/good.avi", "30000");
  device.answers["open ? type mpegvideo alias kirvo notify"] = {playback::kPlaybackFileNotFound, ""};
  host.AnswerChooser("/v/gone.avi");
  Command(ids::kMenuPlayVideo);
  EXPECT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_TRUE(TimerRuns());
  // Still the 30 seconds of the good video, since the failed open never got as far as asking for a
  // length.
  EXPECT_EQ(plat::TrackMax(Bar()), 30);
  // Only the close video command or Escape stop it.
  Command(ids::kMenuCloseVideo);
  EXPECT_FALSE(TimerRuns());
}

TEST_F(PlayerTest, TransportButtonsSendOneCommandEach) {
  const struct {
    int button;
    const char* command;
  } cases[] = {
      {ids::kResume, "resume kirvo"},
      {ids::kPause, "pause kirvo"},
      {ids::kSeekStart, "seek kirvo to start"},
      {ids::kSeekEnd, "seek kirvo to end"},
  };
  // The player's table holds these rows and no others.
  const auto table = preview::TransportCommands();
  // Has to stop the test on a mismatch, as the loop below indexes both tables with the same
  // counter.
  ASSERT_EQ(table.size(), std::size(cases));
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].id, cases[i].button);
    EXPECT_STREQ(table[i].command, cases[i].command);
  }
  for (const auto& c : cases) {
    device.sent.clear();
    // With no video open the commands fail, silently.
    device.answers[c.command] = {playback::kPlaybackUnknownAlias, ""};
    Click(c.button);
    EXPECT_EQ(device.sent, Strings{c.command});
  }
  EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(PlayerTest, CloseVideoAndEscapeStopTheTimerAndCloseTheVideo) {
  OpenWithLength("/v/a.avi", "60000");
  // Sets the label and the trackbar by hand to values a reset would change, so the checks after
  // the close can tell "kept" from "cleared".
  SetText(ids::kPositionLabel, "00:00:07");
  plat::TrackSetPos(Bar(), 7, false);
  device.sent.clear();
  Command(ids::kMenuCloseVideo);
  EXPECT_EQ(device.sent, (Strings{"stop kirvo", "close kirvo"}));
  EXPECT_FALSE(TimerRuns());
  EXPECT_FALSE(plat::IsDialogEnded(dlg));
  // The display keeps what it showed.
  EXPECT_EQ(Text(ids::kPositionLabel), "00:00:07");
  EXPECT_EQ(plat::TrackGetPos(Bar()), 7);

  // The menu command closed the video but not the dialog, so the same dialog can open another.
  // Escape ends the dialog and therefore has to be the last case.
  OpenWithLength("/v/a.avi", "60000");
  device.sent.clear();
  Command(plat::kIdCancel);
  EXPECT_EQ(device.sent, (Strings{"stop kirvo", "close kirvo"}));
  EXPECT_FALSE(TimerRuns());
  EXPECT_TRUE(plat::IsDialogEnded(dlg));
  EXPECT_EQ(plat::DialogResult(dlg), plat::kIdCancel);
}

TEST_F(PlayerTest, EscapeWithNoVideoSendsTheSameCommands) {
  // Both commands fail here, yet the close is still sent after the failed stop, the dialog still
  // ends and no box appears.
  device.answers["stop kirvo"] = {playback::kPlaybackUnknownAlias, ""};
  device.answers["close kirvo"] = {playback::kPlaybackUnknownAlias, ""};
  Command(plat::kIdCancel);
  EXPECT_EQ(device.sent, (Strings{"stop kirvo", "close kirvo"}));
  EXPECT_TRUE(plat::IsDialogEnded(dlg));
  EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(PlayerTest, ExitMenuClosesTheVideoFirst) {
  OpenWithLength("/v/a.avi", "60000");
  device.sent.clear();
  Command(ids::kMenuExit);
  EXPECT_EQ(device.sent, (Strings{"stop kirvo", "close kirvo"}));
  EXPECT_TRUE(plat::IsDialogEnded(dlg));
}

TEST_F(PlayerTest, EveryScrollMessageSeeksToTheTrackbarPosition) {
  OpenWithLength("/v/a.avi", "120000");
  const unsigned codes[] = {plat::kSbLineLeft,  plat::kSbLineRight,     plat::kSbPageLeft,
                            plat::kSbPageRight, plat::kSbThumbPosition, plat::kSbThumbTrack,
                            plat::kSbLeft,      plat::kSbRight,         plat::kSbEndScroll};
  int pos = 3;
  for (unsigned code : codes) {
    device.sent.clear();
    plat::UserScroll(Bar(), pos, code);
    // The expected target is read back from the trackbar instead of taken from pos, so the check
    // holds wherever the bar ends up for a given code. Seconds become milliseconds: position 3
    // gives "seek kirvo to 3000".
    int at = plat::TrackGetPos(Bar());
    EXPECT_EQ(device.sent, Strings{"seek kirvo to " + std::to_string(at * 1000)}) << code;
    pos += 7;
  }
  // A drag: one seek per message.
  device.sent.clear();
  for (int p = 10; p <= 14; ++p) plat::UserScroll(Bar(), p, plat::kSbThumbTrack);
  plat::UserScroll(Bar(), 14, plat::kSbEndScroll);
  // Six messages give six seeks. The end of the scroll repeats 14000 although the position has not
  // changed, so equal seeks are not merged.
  EXPECT_EQ(device.sent, (Strings{"seek kirvo to 10000", "seek kirvo to 11000", "seek kirvo to 12000",
                                  "seek kirvo to 13000", "seek kirvo to 14000", "seek kirvo to 14000"}));
}

// ---- The player states on the real device ------------------------------------

class PlayerOnDeviceTest : public PlayerDialogTest {
 protected:
  void SetUp() override {
    PlayerDialogTest::SetUp();
    playback::SetPlaybackDevice(&device);
  }
  void TearDown() override {
    // The device is a member of the fixture and is destroyed after TearDown, so the global pointer
    // must be dropped here or it would dangle.
    playback::SetPlaybackDevice(nullptr);
    PlayerDialogTest::TearDown();
  }
  void Open(const std::string& path) {
    host.AnswerChooser(path);
    Command(ids::kMenuPlayVideo);
  }
  // Gives the position in milliseconds, or -1 when the command fails, which the tests use as the
  // sign that no video is open under the alias.
  long long Position() {
    std::string reply;
    if (playback::SendPlaybackCommand("status kirvo position", &reply) != playback::kPlaybackOk) return -1;
    return std::stoll(reply);
  }
  static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  playback::MpvDevice device{playback::MpvDeviceOptions{.headless = true}};
};

TEST_F(PlayerOnDeviceTest, SecondOpenReplacesTheFirstAndPlaysFromItsStart) {
  Open(ClipPath(Clip::AviMpeg4Mp3));
  ASSERT_TRUE(host.messageBoxes.empty());
  EXPECT_EQ(plat::TrackMax(Bar()), 5);
  Sleep(1200);
  host.Tick();
  // Nine characters reach up to the dot, so the milliseconds may vary with the machine's speed.
  // The 1200 ms wait leaves room on both sides of second 1.
  EXPECT_EQ(Text(ids::kPositionLabel).substr(0, 9), "00:00:01.");
  EXPECT_EQ(plat::TrackGetPos(Bar()), 1);

  Open(ClipPath(Clip::Mp4Long));
  ASSERT_TRUE(host.messageBoxes.empty());
  EXPECT_EQ(plat::TrackMax(Bar()), 30);
  // The first video had already played for over a second, so a value below 300 can't be its
  // position carried over.
  EXPECT_LT(Position(), 300);  // from its start
  EXPECT_EQ(TimerCount(), 1u);
  Sleep(300);
  host.Tick();
  EXPECT_EQ(Text(ids::kPositionLabel).substr(0, 9), "00:00:00.");
  EXPECT_EQ(plat::TrackGetPos(Bar()), 0);
}

TEST_F(PlayerOnDeviceTest, FailedOpenWhilePlayingClosesTheVideoAndKeepsTheTimer) {
  Open(ClipPath(Clip::Mp4Long));
  ASSERT_TRUE(host.messageBoxes.empty());
  // Pausing before the seek holds the picture still, which is what allows the exact 00:00:20.000
  // below after a real wait.
  Click(ids::kPause);
  plat::UserScroll(Bar(), 20, plat::kSbThumbPosition);
  Sleep(150);
  host.Tick();
  EXPECT_EQ(Text(ids::kPositionLabel), "00:00:20.000");

  std::string noise = kr_test::ScratchDir() + "/noise.mp4";
  {
    // The inner block closes the stream, so that all bytes are written before the player opens the
    // file.
    std::ofstream out(noise, std::ios::binary);
    for (int i = 0; i < 10000; ++i) out.put(static_cast<char>(i * 31));
  }
  Open(noise);
  EXPECT_EQ(LastBox().text, playback::PlaybackErrorText(playback::kPlaybackNotPlayable));
  EXPECT_EQ(LastBox().caption, plat::Lit("ﾒｯｾｰｼﾞ"));
  EXPECT_EQ(Position(), -1);  // the earlier video is closed
  EXPECT_TRUE(TimerRuns());
  // Ticks on a closed video leave the display as it was.
  host.Tick();
  EXPECT_EQ(Text(ids::kPositionLabel), "00:00:20.000");
  EXPECT_EQ(plat::TrackGetPos(Bar()), 20);

  Open(ClipPath(Clip::AviMpeg4Mp3));
  // Still the one box from the failed open; this one succeeded without adding another.
  EXPECT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(plat::TrackMax(Bar()), 5);
  EXPECT_GE(Position(), 0);
}

TEST_F(PlayerOnDeviceTest, CancelKeepsThePlayingVideo) {
  Open(ClipPath(Clip::Mp4Long));
  long long before = Position();
  host.AnswerChooser(std::nullopt);
  Command(ids::kMenuPlayVideo);
  Sleep(300);
  // Asks for only half of the 300 ms waited, to allow for a slow machine, while a paused or
  // restarted video would still fail.
  EXPECT_GT(Position(), before + 150);
  EXPECT_TRUE(TimerRuns());
}

TEST_F(PlayerOnDeviceTest, ChosenPathReachesTheDeviceWhole) {
  // Quotes, blanks and more than the classic 260 bytes of a path.
  std::string path = kr_test::ScratchDir() + "/\"quoted\" alias other " + std::string(220, 'x') + ".mp4";
  // Without the scratch folder the path has 22 + 220 + 4 = 246 bytes, so the folder must add at
  // least 15. The check stops the test where it is too short to pass the limit. The file name
  // alone stays at 245 bytes.
  ASSERT_GT(path.size(), 260u);
  ASSERT_TRUE(kr_test::CopyFile(ClipPath(Clip::Mp4Long), path));
  Open(path);
  EXPECT_TRUE(host.messageBoxes.empty());
  EXPECT_EQ(plat::TrackMax(Bar()), 30);
  EXPECT_TRUE(TimerRuns());
}

TEST_F(PlayerOnDeviceTest, MissingFileShowsTheDeviceText) {
  Open("/nonexistent/folder/clip.avi");
  EXPECT_EQ(LastBox().text, playback::PlaybackErrorText(playback::kPlaybackFileNotFound));
  // Nothing was open before, so the failed open has no running timer to leave alone and must not
  // start one.
  EXPECT_FALSE(TimerRuns());
}

TEST_F(PlayerOnDeviceTest, EscapeStopsAndClosesThePlayingVideo) {
  Open(ClipPath(Clip::AviMpeg4Mp3));
  Command(plat::kIdCancel);
  EXPECT_TRUE(plat::IsDialogEnded(dlg));
  EXPECT_FALSE(TimerRuns());
  // The device is still installed after the dialog has ended, so the query reaches it and fails
  // because the alias is closed.
  EXPECT_EQ(Position(), -1);
}

}  // namespace
