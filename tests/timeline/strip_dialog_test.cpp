// The timeline strip on the main dialog, in the headless host with the libmpv device
// (no picture, no sound) on a clip of tones at known times: it opens and closes with
// the video, shows the sound and the rows in lanes, a click selects or seeks, a drag
// moves exactly its row in one undo step, the wheel scrolls and zooms.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "entries/entry_table.h"
#include "mpv/mpv_device.h"
#include "playback/device.h"
#include "settings/settings_file.h"
#include "sound_clips.h"
#include "tests/support/main_fixture.h"
#include "timeline/strip.h"
#include "timeline/strip_logic.h"
#include "timetext/time_text.h"
#include "winapi/view.h"

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 144;

class StripTest : public MainDialogTest {
 protected:
  void SetUp() override {
    // The envelope cache of a test run is its own.
    cacheHome_ = kr_test::ScratchDir();
    setenv("XDG_CACHE_HOME", cacheHome_.c_str(), 1);
    playback::SetPlaybackDevice(&device_);
    MainDialogTest::SetUp();
  }
  void TearDown() override {
    MainDialogTest::TearDown();
    playback::SetPlaybackDevice(nullptr);
  }

  plat::Window Strip() const { return Item(ids::kTimelineStrip); }
  const plat::TimelineModel& Model() const { return plat::TimelineOf(Strip()); }
  std::string Clip() const { return kr_test::SoundClip("tones.mp4", {"-c:a", "aac", "-b:a", "128k"}, true); }

  // Opens a file as 「AVI再生」 does, and gives the strip the size a front end would.
  void Open(const std::string& path) {
    host.AnswerChooser(path);
    Command(ids::kMenuPlayVideo);
    plat::UserTimelineResize(Strip(), kWidth, kHeight);
  }
  // Ticks the strip until its sound is all known (boundedly).
  void TickUntilHeard() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      plat::FireTimer(dlg, ids::kTimelineTimer);
      plat::TimelinePeak p;
      if (Model().sound) Model().sound->Peaks(59000, 1000, std::span<plat::TimelinePeak>(&p, 1));
      if (p.min <= p.max || !Model().message.empty()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the strip's sound was not known in 60 s";
  }
  timeline::View View() const { return {Model().startMs, Model().msPerPixel, Model().widthPx}; }
  double X(double ms) const { return timeline::XAt(View(), ms); }
  // The middle of lane `lane`.
  double LaneY(int lane) const {
    plat::TimelineLayout l = plat::TimelineLayoutOf(Model());
    return l.laneTop + lane * l.laneHeight + l.laneHeight / 2.0;
  }
  void Pointer(plat::PointerAction action, double x, double y, double steps = 0, bool ctrl = false) {
    plat::TimelinePointer p;
    p.action = action;
    p.x = x;
    p.y = y;
    p.wheelSteps = steps;
    p.ctrl = ctrl;
    plat::UserTimelinePointer(Strip(), p);
  }
  int64_t PlayerPosition() {
    std::string reply;
    playback::SendPlaybackCommand("status kirvo position", &reply);
    return entries::ParseDecimal(reply.c_str());
  }
  const plat::TimelineBlock* BlockOf(int row) const {
    for (const plat::TimelineBlock& b : Model().blocks)
      if (b.row == row) return &b;
    return nullptr;
  }

  playback::MpvDevice device_{playback::MpvDeviceOptions{.headless = true}};
  std::string cacheHome_;
};

TEST_F(StripTest, OpensWithTheVideoUnderTheTableShowsItsSoundAndGoesWithIt) {
  AddRow("00:00:02:000", "00:00:03:500", "one");
  AddRow("00:00:03:000", "00:00:05:000", "two");  // over the end of one: a lane of its own
  AddRow("00:00:08:000", "00:00:08:500", "three");
  EXPECT_FALSE(plat::IsWindowVisible(Strip()));
  const plat::Rect before = plat::GetWindowRect(dlg);
  Open(Clip());
  ASSERT_TRUE(timeline::IsStripOpen(dlg));
  EXPECT_TRUE(plat::IsWindowVisible(Strip()));
  const plat::Rect strip = plat::GetWindowRect(Strip());
  const plat::Rect grown = plat::GetWindowRect(dlg);
  EXPECT_GT(grown.bottom - grown.top, before.bottom - before.top + (strip.bottom - strip.top) - 1)
      << "the dialog grows to show the strip";
  int w = 0, h = 0;
  plat::GetClientSize(dlg, &w, &h);
  EXPECT_LE(strip.bottom, h) << "the strip lies inside the client area";
  TickUntilHeard();
  EXPECT_TRUE(Model().message.empty());
  EXPECT_NEAR(static_cast<double>(Model().lengthMs), 60000.0, 100.0);
  // The first screen: half a minute over the strip's width.
  EXPECT_DOUBLE_EQ(Model().startMs, 0.0);
  EXPECT_DOUBLE_EQ(Model().msPerPixel, 30.0);
  // The tone at 2 s, silence before it, one pixel a millisecond.
  std::vector<plat::TimelinePeak> peaks(60);
  Model().sound->Peaks(1970, 1, peaks);
  for (int i = 0; i < 60; ++i) {
    const bool loud = peaks[i].max > 3000;
    if (i < 25) {
      EXPECT_FALSE(loud) << 1970 + i;
    } else if (i > 35) {
      EXPECT_TRUE(loud) << 1970 + i;
    }
  }
  // The rows as blocks, overlapping ones on separate lanes.
  ASSERT_EQ(Model().blocks.size(), 3u);
  EXPECT_EQ(Model().lanes, 2);
  EXPECT_EQ(BlockOf(0)->lane, 0);
  EXPECT_EQ(BlockOf(1)->lane, 1);
  EXPECT_EQ(BlockOf(2)->lane, 0);
  EXPECT_EQ(BlockOf(1)->label, "two");
  EXPECT_EQ(BlockOf(2)->startMs, 8000);
  // A new row shows at once.
  AddRow("00:00:12:000", "00:00:13:000", "four");
  plat::FireTimer(dlg, ids::kTimelineTimer);
  EXPECT_EQ(Model().blocks.size(), 4u);

  Command(ids::kMenuCloseVideo);
  EXPECT_FALSE(timeline::IsStripOpen(dlg));
  EXPECT_FALSE(plat::IsWindowVisible(Strip()));
  const plat::Rect after = plat::GetWindowRect(dlg);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << "and shrinks back";
  EXPECT_EQ(Model().sound, nullptr);
}

TEST_F(StripTest, AClickSelectsARowAndADragMovesExactlyThatRowInOneUndoStep) {
  AddRow("00:00:02:000", "00:00:03:500", "one");
  AddRow("00:00:03:000", "00:00:05:000", "two");
  AddRow("00:00:08:000", "00:00:08:500", "three");
  Open(Clip());
  TickUntilHeard();
  // A click on the middle of "three" selects it alone; the fields show it.
  Pointer(plat::PointerAction::Press, X(8250), LaneY(0));
  EXPECT_TRUE(plat::ListIsSelected(Table(), 2));
  EXPECT_EQ(plat::ListSelectedCount(Table()), 1);
  EXPECT_EQ(StartFields(), "00,00,08,000");
  ASSERT_TRUE(BlockOf(2) && BlockOf(2)->selected);
  // Dragged 100 pixels (3 s at 30 ms a pixel) later, 2.5 frames further: the start
  // snaps to the clip's 25 fps frames, the length stays.
  Pointer(plat::PointerAction::Move, X(8250) + 50, LaneY(0));
  Pointer(plat::PointerAction::Move, X(8250) + 100 + 50.0 / 30.0, LaneY(0));
  EXPECT_EQ(Cell(2, 1), "00:00:11:040");
  EXPECT_EQ(Cell(2, 2), "00:00:11:540");
  EXPECT_EQ(StartFields(), "00,00,11,040") << "the fields follow the drag";
  Pointer(plat::PointerAction::Release, X(8250) + 100, LaneY(0));
  // Nothing else moved.
  EXPECT_EQ(Cell(0, 1), "00:00:02:000");
  EXPECT_EQ(Cell(1, 2), "00:00:05:000");
  EXPECT_EQ(BlockOf(2)->startMs, 11040) << "the block shows where the row now is";
  // One undo takes the whole drag back, one redo brings it again.
  Command(ids::kMenuUndo);
  EXPECT_EQ(Cell(2, 1), "00:00:08:000");
  EXPECT_EQ(Cell(2, 2), "00:00:08:500");
  Command(ids::kMenuRedo);
  EXPECT_EQ(Cell(2, 1), "00:00:11:040");
  Command(ids::kMenuUndo);

  // The end of "one", grabbed just inside it, to 4 s: its start stays.
  Pointer(plat::PointerAction::Press, X(3500) - 1, LaneY(0));
  EXPECT_TRUE(plat::ListIsSelected(Table(), 0));
  Pointer(plat::PointerAction::Move, X(4000), LaneY(0));
  Pointer(plat::PointerAction::Release, X(4000), LaneY(0));
  EXPECT_EQ(Cell(0, 1), "00:00:02:000");
  EXPECT_EQ(Cell(0, 2), "00:00:04:000");
  // "one" now reaches over "two" the more: the lanes still keep them apart.
  for (const plat::TimelineBlock& a : Model().blocks)
    for (const plat::TimelineBlock& b : Model().blocks)
      if (a.row < b.row && a.lane == b.lane) {
        EXPECT_TRUE(a.endMs <= b.startMs || b.endMs <= a.startMs);
      }
  // The start of "two" (lane 1) to before the start of "one".
  Pointer(plat::PointerAction::Press, X(3000) + 1, LaneY(1));
  Pointer(plat::PointerAction::Move, X(1490), LaneY(1));
  Pointer(plat::PointerAction::Release, X(1490), LaneY(1));
  EXPECT_EQ(Cell(1, 1), "00:00:01:480") << "snapped to the nearest frame";
  EXPECT_EQ(Cell(1, 2), "00:00:05:000");
  // A press and release without a move changes nothing.
  const std::uint64_t changes = plat::ListChangeCount(Table());
  Pointer(plat::PointerAction::Press, X(8250), LaneY(0));
  Pointer(plat::PointerAction::Release, X(8250), LaneY(0));
  EXPECT_EQ(plat::ListChangeCount(Table()), changes);
}

TEST_F(StripTest, AClickOnTheSoundPutsThePlayerThereToTheFrame) {
  Open(Clip());
  TickUntilHeard();
  playback::SendPlaybackCommand("pause kirvo");
  for (double ms : {20000.0, 4440.0, 27500.0}) {
    Pointer(plat::PointerAction::Press, X(ms), 40);
    Pointer(plat::PointerAction::Release, X(ms), 40);
    EXPECT_NEAR(static_cast<double>(PlayerPosition()), ms, 40.0) << "a frame at 25 fps";
    plat::FireTimer(dlg, ids::kTimelineTimer);
    EXPECT_NEAR(static_cast<double>(Model().positionMs), ms, 40.0) << "the strip's line is where the player is";
  }
}

TEST_F(StripTest, TheWheelScrollsAndWithCtrlZoomsAroundThePointer) {
  Open(Clip());
  TickUntilHeard();
  ASSERT_DOUBLE_EQ(Model().msPerPixel, 30.0);
  Command(ids::kMenuTimelineFollow);  // stays where the author scrolls
  Pointer(plat::PointerAction::Wheel, 500, 40, -1);
  EXPECT_DOUBLE_EQ(Model().startMs, 125 * 30.0) << "an eighth of the width later";
  const double under = timeline::MsAt(View(), 400);
  Pointer(plat::PointerAction::Wheel, 400, 40, 1, true);
  EXPECT_DOUBLE_EQ(Model().msPerPixel, 24.0);
  EXPECT_NEAR(timeline::MsAt(View(), 400), under, 1e-6);
  for (int i = 0; i < 40; ++i) Pointer(plat::PointerAction::Wheel, 400, 40, 1, true);
  EXPECT_DOUBLE_EQ(Model().msPerPixel, 1.0) << "a millisecond a pixel at most";
  for (int i = 0; i < 60; ++i) Pointer(plat::PointerAction::Wheel, 400, 40, -1, true);
  EXPECT_NEAR(Model().msPerPixel, Model().lengthMs / 1000.0, 1e-9) << "the whole file at least";
  // Playing on with following off: the view stays.
  const double start = Model().startMs;
  playback::SendPlaybackCommand("seek kirvo to 50000");
  plat::FireTimer(dlg, ids::kTimelineTimer);
  EXPECT_DOUBLE_EQ(Model().startMs, start);
}

TEST_F(StripTest, TheViewFollowsThePlayPositionUnlessTurnedOff) {
  Open(Clip());
  TickUntilHeard();
  EXPECT_TRUE(timeline::StripFollows(dlg));
  playback::SendPlaybackCommand("pause kirvo");
  playback::SendPlaybackCommand("seek kirvo to 40000");
  plat::FireTimer(dlg, ids::kTimelineTimer);
  EXPECT_DOUBLE_EQ(Model().startMs, 30000.0) << "the last half minute: the view ends with the sound";
  playback::SendPlaybackCommand("seek kirvo to 20000");
  plat::FireTimer(dlg, ids::kTimelineTimer);
  EXPECT_NEAR(Model().startMs, 20000 - 0.1 * 30000, 41.0) << "the position a tenth from the left";
  Command(ids::kMenuTimelineFollow);
  EXPECT_FALSE(plat::IsMenuItemChecked(plat::GetMenu(dlg), ids::kMenuTimelineFollow));
  playback::SendPlaybackCommand("seek kirvo to 50000");
  plat::FireTimer(dlg, ids::kTimelineTimer);
  EXPECT_NEAR(Model().startMs, 20000 - 0.1 * 30000, 41.0);
}

TEST_F(StripTest, TheKeysPlayTheSelectedRowAndTheHalfSecondsBeforeAndAfterIt) {
  AddRow("00:00:02:000", "00:00:02:400", "one");
  Open(Clip());
  TickUntilHeard();
  SelectRows({0});
  struct Case {
    int command;
    double from, to;
  } cases[] = {
      {ids::kMenuPlayRow, 2000, 2400}, {ids::kMenuPlayBeforeStart, 1500, 2000}, {ids::kMenuPlayAfterEnd, 2400, 2900}};
  for (const Case& c : cases) {
    Command(c.command);
    std::string mode;
    playback::SendPlaybackCommand("status kirvo mode", &mode);
    EXPECT_EQ(mode, "playing");
    EXPECT_NEAR(static_cast<double>(PlayerPosition()), c.from, 60.0);
    // Ticks until it pauses, boundedly.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mode == "playing" && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      plat::FireTimer(dlg, ids::kTimelineTimer);
      playback::SendPlaybackCommand("status kirvo mode", &mode);
    }
    EXPECT_EQ(mode, "paused");
    // Paused within a few ticks of the end.
    EXPECT_GE(static_cast<double>(PlayerPosition()), c.to - 1);
    EXPECT_LT(static_cast<double>(PlayerPosition()), c.to + 150);
  }
}

TEST_F(StripTest, TheSizeKeptForTheNextRunLeavesTheStripOut) {
  int w = 0, h = 0;
  plat::GetClientSize(dlg, &w, &h);
  Open(Clip());
  Command(plat::kIdCancel);  // leaves the dialog: the settings are kept
  settings::LoadResult kept = settings::LoadSettingsFile(settings::SettingsFilePath());
  EXPECT_EQ(kept.ini.Get("window", "height"), std::to_string(h)) << "a next run's window does not grow by it";
}

TEST_F(StripTest, TheSpectrumShowsTheToneInItsBandForTheStretchOnScreen) {
  Open(Clip());
  TickUntilHeard();
  EXPECT_FALSE(Model().spectrum);
  Command(ids::kMenuTimelineSpectrum);
  EXPECT_TRUE(plat::IsMenuItemChecked(plat::GetMenu(dlg), ids::kMenuTimelineSpectrum));
  ASSERT_TRUE(Model().spectrum);
  const int bands = 64;
  std::vector<std::uint8_t> cols;
  const std::uint64_t version = Model().sound->Version();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Asked as the widget asks while it draws; the strip's tick sees the new columns.
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(Model().sound->Spectrum(Model().startMs, Model().msPerPixel, kWidth, bands, &cols));
    plat::FireTimer(dlg, ids::kTimelineTimer);
    if (Model().sound->Version() != version) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(Model().sound->Spectrum(Model().startMs, Model().msPerPixel, kWidth, bands, &cols));
  const int toneBand = static_cast<int>(1000.0 / 11025 * bands);
  EXPECT_GT(cols[static_cast<size_t>(X(2700)) * bands + toneBand], 150) << "the tone at 2 s";
  EXPECT_LT(cols[static_cast<size_t>(X(1000)) * bands + toneBand], 60) << "silence before it";
  Command(ids::kMenuTimelineSpectrum);
  EXPECT_FALSE(Model().spectrum) << "and back to the waveform";
}

TEST_F(StripTest, AVideoWithoutSoundSaysSoInTheStripAndPlaysAsBefore) {
  Open(kr_test::SoundClip("picture.mp4", {"-an"}, true));
  ASSERT_TRUE(timeline::IsStripOpen(dlg));
  TickUntilHeard();
  EXPECT_EQ(Model().message, "音声がありません");
  std::string mode;
  EXPECT_EQ(playback::SendPlaybackCommand("status kirvo mode", &mode), playback::kPlaybackOk);
  EXPECT_TRUE(host.messageBoxes.empty());
}

}  // namespace
