// The timeline strip's widget on the offscreen platform: shown under the table when
// a video opens (the window grows), drawing the sound, the blocks and the position
// from the control's model, and passing clicks and the wheel on to it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <chrono>
#include <thread>

#include "entries/entry_table.h"
#include "mpv/mpv_device.h"
#include "playback/device.h"
#include "preview/player.h"
#include "sound_clips.h"
#include "tests/qt/main_window_fixture.h"
#include "timeline/strip.h"
#include "timeline/strip_logic.h"
#include "ui/ids.h"
#include "winapi/view.h"

namespace {

// Runs the main dialog with a headless mpv device and a scratch cache folder, so that real clips
// can be opened and the timeline strip checked at both ends: the model behind the control and the
// pixels its widget paints. The tests drive the strip's timer by hand with FireTimer and process
// Qt events in between, since model and layout catch up only then. Time is turned into pixels
// through the model's own start and scale.
class TimelineWidgetTest : public MainWindowTest {
 protected:
  // The cache folder and the device are in place before the base class creates the dialog, so it
  // never runs without them.
  void SetUp() override {
    cacheHome_ = kr_test::ScratchDir();
    setenv("XDG_CACHE_HOME", cacheHome_.c_str(), 1);
    playback::SetPlaybackDevice(&device_);
    MainWindowTest::SetUp();
  }
  // The reverse order: the dialog goes while its device is still set.
  void TearDown() override {
    MainWindowTest::TearDown();
    playback::SetPlaybackDevice(nullptr);
  }
  plat::Window Strip() const { return Item(ids::kTimelineStrip); }
  QWidget* StripWidget() const { return qtfront::ControlWidget(Strip()); }
  const plat::TimelineModel& Model() const { return plat::TimelineOf(Strip()); }
  // The strip's x for a time. With a start of 0 and 50 ms to a pixel, 2700 ms gives 54.
  double X(double ms) const { return (ms - Model().startMs) / Model().msPerPixel; }
  // Waits until the last second of the first minute has a peak, firing the strip's timer on each
  // round. A timeout records a failure but does not end the test.
  void WaitForSound() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents();
      plat::FireTimer(dlg, ids::kTimelineTimer);
      // Made anew on each round; the wait goes on for as long as its min is above its max.
      plat::TimelinePeak p;
      if (Model().sound) Model().sound->Peaks(59000, 1000, std::span<plat::TimelinePeak>(&p, 1));
      if (p.min <= p.max) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no sound in 60 s";
  }
  playback::MpvDevice device_{playback::MpvDeviceOptions{.headless = true}};
  std::string cacheHome_;
};

TEST_F(TimelineWidgetTest, ShowsUnderTheTableDrawsTheSoundAndTheRowsAndPassesThePointerOn) {
  entries::AppendEntry(dlg, 0, "00:00:02:000", "00:00:03:500", "one");
  entries::AppendEntry(dlg, 1, "00:00:08:000", "00:00:08:500", "three");
  QCoreApplication::processEvents();
  ASSERT_FALSE(StripWidget()->isVisible());
  // Sizes from before the video opens, for comparing now and again after it is closed.
  const QSize before = window->size();
  const QWidget* table = qtfront::ControlWidget(Item(ids::kEntryTable));
  const QRect tableBefore = table->geometry();

  ASSERT_TRUE(preview::OpenVideoFile(dlg, kr_test::SoundClip("tones.mp4", {"-c:a", "aac", "-b:a", "128k"}, true)));
  QCoreApplication::processEvents();
  ASSERT_TRUE(StripWidget()->isVisible());
  EXPECT_EQ(window->width(), before.width());
  EXPECT_GE(window->height(), before.height() + StripWidget()->height()) << "the window grows to make room";
  EXPECT_EQ(table->geometry(), tableBefore) << "and the table keeps its size";
  EXPECT_GT(StripWidget()->geometry().top(), tableBefore.bottom());
  EXPECT_EQ(Model().widthPx, StripWidget()->width()) << "the widget gives the model its size";
  EXPECT_EQ(Model().heightPx, StripWidget()->height());
  // On a strip 600 pixels wide, for example, this means 50 ms to a pixel.
  EXPECT_NEAR(Model().msPerPixel * Model().widthPx, 30000.0, 1e-6) << "the first half minute on the width";
  WaitForSound();
  // Paused first, so that the position stays at 5000 while the picture is taken; the timer call
  // then brings the model up to date.
  playback::SendPlaybackCommand("pause kirvo");
  playback::SendPlaybackCommand("seek kirvo to 5000");
  plat::FireTimer(dlg, ids::kTimelineTimer);
  QCoreApplication::processEvents();

  const QImage image = StripWidget()->grab().toImage();
  const plat::TimelineLayout l = plat::TimelineLayoutOf(Model());
  // A fifth of the way from the middle line to the top: the tones reach past it.
  const int above = (l.scaleHeight + l.laneTop) / 2 - (l.laneTop - l.scaleHeight) / 10;
  auto green = [](QRgb c) { return qGreen(c) > 150 && qRed(c) < 160; };
  EXPECT_TRUE(green(image.pixel(static_cast<int>(X(2700)), above))) << "the tone at 2 s";
  EXPECT_FALSE(green(image.pixel(static_cast<int>(X(1000)), above))) << "silence before it";
  // 8250 is the middle of the second row's 8000 to 8500, and the point lies halfway down the lane,
  // away from the block's edges.
  const QRgb block = image.pixel(static_cast<int>(X(8250)), l.laneTop + l.laneHeight / 2);
  EXPECT_GT(qBlue(block), qRed(block)) << "the row's block in its lane";
  // The cast cuts off the fraction, so the line may be painted one pixel to the side; the check
  // takes the reddest of three neighbours.
  const int line = static_cast<int>(X(static_cast<double>(Model().positionMs)));
  EXPECT_GT(std::max({qRed(image.pixel(line - 1, above)), qRed(image.pixel(line, above)),
                      qRed(image.pixel(line + 1, above))}),
            200)
      << "the play position's line";

  // A click on the block selects its row.
  QTest::mouseClick(StripWidget(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(static_cast<int>(X(8250)), l.laneTop + l.laneHeight / 2));
  // Index 1 is the second row, the one from 8 s.
  EXPECT_TRUE(plat::ListIsSelected(Item(ids::kEntryTable), 1));
  // Ctrl and the wheel zoom in around the pointer.
  const double scale = Model().msPerPixel;
  // An angle of 120 is one notch of a common wheel, turned away from the user.
  QWheelEvent wheel(QPointF(300, 40), StripWidget()->mapToGlobal(QPointF(300, 40)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(StripWidget(), &wheel);
  // Fewer milliseconds to a pixel means zoomed in; the amount is left open.
  EXPECT_LT(Model().msPerPixel, scale);

  // The video closed: the strip goes and the window shrinks back.
  plat::SendMessage(dlg, plat::kMsgCommand, plat::MakeCommandW(ids::kMenuCloseVideo, 0), 0);
  // The window takes its new size while events are processed, so the checks come after this.
  QCoreApplication::processEvents();
  EXPECT_FALSE(StripWidget()->isVisible());
  EXPECT_EQ(window->size(), before);
}

TEST_F(TimelineWidgetTest, TheSpectrumItemMarksItselfAndTheStripDrawsWithoutSound) {
  // "-an" makes ffmpeg leave out the sound, so the clip has a picture only.
  ASSERT_TRUE(preview::OpenVideoFile(dlg, kr_test::SoundClip("picture.mp4", {"-an"}, true)));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Ends as soon as the strip has a message. After 30 s without one the message is still empty and
  // the next check fails.
  while (Model().message.empty() && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents();
    plat::FireTimer(dlg, ids::kTimelineTimer);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Model().message, "音声がありません");
  plat::SendMessage(dlg, plat::kMsgCommand, plat::MakeCommandW(ids::kMenuTimelineSpectrum, 0), 0);
  EXPECT_TRUE(plat::IsMenuItemChecked(plat::GetMenu(dlg), ids::kMenuTimelineSpectrum));
  EXPECT_TRUE(Model().spectrum);
  // Grabbing makes the widget paint itself, here in spectrum mode with no sound to draw.
  EXPECT_FALSE(StripWidget()->grab().isNull());
}

}  // namespace
