// Timing by keys and the video window in the Qt view: the spotting keys reach the
// dialog from whichever control has the focus and leave the text field its own
// keys, the menu shows them, and the video window closed by hand comes back on ＞.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include "app/main_dialog.h"
#include "mpv/mpv_device.h"
#include "qt/dialog_view.h"
#include "qt/video_window.h"
#include "system/process.h"
#include "tests/preview/recording_device.h"
#include "tests/qt/main_window_fixture.h"
#include "ui/ids.h"
#include "ui/resources.h"
#include "ui/shell.h"
#include "winapi/window.h"

namespace {

using Strings = std::vector<std::string>;

class SpottingTest : public MainWindowTest {
 protected:
  std::string Fields(int h, int m, int s, int ms) const {
    return Text(h) + "," + Text(m) + "," + Text(s) + "," + Text(ms);
  }
};

TEST_F(SpottingTest, KeysWorkWhereverTheFocusIsAndLeaveTheTextFieldItsOwn) {
  kr_test::RecordingDevice device;
  device.answers["status kirvo position"] = {0, "3723456"};
  device.answers["status kirvo length"] = {0, "7200000"};
  device.answers["status kirvo mode"] = {0, "playing"};
  QPlainTextEdit* text = Widget<QPlainTextEdit>(ids::kText);
  text->setPlainText(QStringLiteral("one two"));
  text->moveCursor(QTextCursor::End);
  // The keys are the menu's shortcuts, which reach an active window.
  window->activateWindow();
  QApplication::setActiveWindow(window);

  const struct {
    QWidget* target;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    Strings sent;
  } cases[] = {
      {text, Qt::Key_F5, Qt::NoModifier, {"status kirvo mode", "pause kirvo"}},
      {text, Qt::Key_F6, Qt::NoModifier, {"status kirvo position"}},
      {Widget<QTableView>(ids::kEntryTable), Qt::Key_F7, Qt::NoModifier, {"status kirvo position"}},
      {text, Qt::Key_Down, Qt::AltModifier, {"status kirvo position", "seek kirvo to 3713456"}},
      {Widget<QLineEdit>(ids::kStartSeconds),
       Qt::Key_Up,
       Qt::AltModifier,
       {"status kirvo length", "status kirvo position", "seek kirvo to 3733456"}},
      {text, Qt::Key_Left, Qt::AltModifier, {"step kirvo reverse", "status kirvo position"}},
      {Widget<QPushButton>(ids::kRegister), Qt::Key_Right, Qt::AltModifier, {"step kirvo", "status kirvo position"}},
  };
  for (const auto& c : cases) {
    device.sent.clear();
    c.target->setFocus();
    QTest::keyClick(c.target, c.key, c.mods);
    EXPECT_EQ(device.sent, c.sent) << c.key << " " << c.mods;
  }
  EXPECT_EQ(Fields(ids::kStartHours, ids::kStartMinutes, ids::kStartSeconds, ids::kStartMillis), "01,02,03,456");
  EXPECT_EQ(Fields(ids::kEndHours, ids::kEndMinutes, ids::kEndSeconds, ids::kEndMillis), "01,02,03,456");
  EXPECT_EQ(Text(ids::kPositionLabel), "01:02:03.456");       // the frame step shows its frame's time
  EXPECT_EQ(text->toPlainText(), QStringLiteral("one two"));  // no key reached the text

  // F8 registers what the fields hold.
  text->setFocus();
  QTest::keyClick(text, Qt::Key_F8);
  ASSERT_EQ(plat::ListRowCount(plat::GetDlgItem(dlg, ids::kEntryTable)), 1);
  EXPECT_EQ(plat::ListCell(plat::GetDlgItem(dlg, ids::kEntryTable), 0, 3), "one two");

  // The text field keeps its own keys: Ctrl+Left moves a word, plain arrows move a
  // character, and none of them is a command.
  device.sent.clear();
  text->moveCursor(QTextCursor::End);
  QTest::keyClick(text, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(text->textCursor().position(), 4);
  QTest::keyClick(text, Qt::Key_Right);
  EXPECT_EQ(text->textCursor().position(), 5);
  QTest::keyClick(text, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(text->textCursor().position(), 7);
  EXPECT_TRUE(device.sent.empty());
}

// The video window, focused after a click on the picture, takes the same keys as
// the dialog (its menu's own shortcuts), and no others: Escape, space and q do
// nothing there. While a dialog modal to the main one runs, it takes none.
TEST_F(SpottingTest, KeysInTheVideoWindowAreTheDialogsMenuKeys) {
  kr_test::RecordingDevice device;
  device.answers["status kirvo position"] = {0, "1500250"};
  device.answers["status kirvo length"] = {0, "7200000"};
  device.answers["status kirvo mode"] = {0, "paused"};
  qtfront::VideoWindow video;
  video.Show(plat::Rect{700, 0, 1020, 240}, "clip.avi - Kirvo Ridaziz", dlg);
  ASSERT_TRUE(video.isVisible());
  const auto activate = [&video] {
    video.activateWindow();
    QApplication::setActiveWindow(&video);
  };
  activate();
  plat::Window table = Item(ids::kEntryTable);

  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    Strings sent;
  } cases[] = {
      {Qt::Key_F5, Qt::NoModifier, {"status kirvo mode", "resume kirvo"}},
      {Qt::Key_F6, Qt::NoModifier, {"status kirvo position"}},
      {Qt::Key_Right, Qt::AltModifier, {"step kirvo", "status kirvo position"}},
      {Qt::Key_F7, Qt::NoModifier, {"status kirvo position"}},
      {Qt::Key_Up, Qt::AltModifier, {"status kirvo length", "status kirvo position", "seek kirvo to 1510250"}},
      {Qt::Key_Left, Qt::AltModifier, {"step kirvo reverse", "status kirvo position"}},
      // Not the menu's: nothing, and the editor stays.
      {Qt::Key_Escape, Qt::NoModifier, {}},
      {Qt::Key_Space, Qt::NoModifier, {}},
      {Qt::Key_Q, Qt::NoModifier, {}},
      {Qt::Key_Return, Qt::NoModifier, {}},
  };
  for (const auto& c : cases) {
    device.sent.clear();
    QTest::keyClick(&video, c.key, c.mods);
    EXPECT_EQ(device.sent, c.sent) << c.key << " " << c.mods;
  }
  ASSERT_FALSE(plat::IsDialogEnded(dlg));
  EXPECT_EQ(Fields(ids::kStartHours, ids::kStartMinutes, ids::kStartSeconds, ids::kStartMillis), "00,25,00,250");
  EXPECT_EQ(Fields(ids::kEndHours, ids::kEndMinutes, ids::kEndSeconds, ids::kEndMillis), "00,25,00,250");
  EXPECT_EQ(plat::ListRowCount(table), 0);

  // F8 registers; Ctrl+Z, a menu key outside the 再生 menu, undoes it.
  QTest::keyClick(&video, Qt::Key_F8);
  ASSERT_EQ(plat::ListRowCount(table), 1);
  EXPECT_EQ(plat::ListCell(table, 0, 1), "00:25:00:250");
  QTest::keyClick(&video, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(plat::ListRowCount(table), 0);

  // A dialog modal to the main one: the video window, which it does not block, takes
  // no key either; once it has gone, the keys work again.
  {
    QWidget modal(window, Qt::Dialog);
    modal.setWindowModality(Qt::WindowModal);
    modal.show();
    activate();
    device.sent.clear();
    QTest::keyClick(&video, Qt::Key_F8);
    QTest::keyClick(&video, Qt::Key_F6);
    EXPECT_EQ(plat::ListRowCount(table), 0);
    EXPECT_TRUE(device.sent.empty());
  }
  activate();
  QTest::keyClick(&video, Qt::Key_F8);
  EXPECT_EQ(plat::ListRowCount(table), 1);
}

TEST_F(SpottingTest, MenuItemsShowTheirKeys) {
  const struct {
    int id;
    const char* key;
  } cases[] = {
      {ids::kMenuPlayPause, "F5"},       {ids::kCaptureStart, "F6"},
      {ids::kCaptureEnd, "F7"},          {ids::kRegister, "F8"},
      {ids::kStepBack, "Alt+Down"},      {ids::kStepForward, "Alt+Up"},
      {ids::kMenuFrameBack, "Alt+Left"}, {ids::kMenuFrameForward, "Alt+Right"},
  };
  for (const auto& c : cases) {
    QAction* action = window->findChild<QAction*>(QStringLiteral("menu_%1").arg(c.id));
    ASSERT_NE(action, nullptr) << c.id;
    EXPECT_EQ(action->shortcuts(), QList<QKeySequence>{QKeySequence(QString::fromUtf8(c.key))}) << c.id;
  }
  QAction* show = window->findChild<QAction*>(QStringLiteral("menu_%1").arg(ids::kMenuShowSubtitles));
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->text(), QString::fromUtf8("字幕を動画に表示"));
  EXPECT_TRUE(show->isChecked());
  QAction* follow = window->findChild<QAction*>(QStringLiteral("menu_%1").arg(ids::kMenuFollowPosition));
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(follow->text(), QString::fromUtf8("再生位置の字幕を選択"));
  EXPECT_FALSE(follow->isChecked());
}

// The video window, closed by hand, is only hidden: the video stays loaded, and ＞
// shows the window again and plays on.
TEST_F(SpottingTest, HandClosedVideoWindowComesBackOnPlay) {
  QTemporaryDir dir;
  const std::string clip = dir.path().toStdString() + "/clip.avi";
  plat::ProcessOutcome made =
      plat::RunProcessBlocking({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                "testsrc=duration=4:size=320x240:rate=25", "-c:v", "mpeg4", clip});
  ASSERT_EQ(made.exitStatus, 0) << made.lastErrorLine;
  qtfront::VideoWindow video;
  plat::SetVideoSurface(&video);
  playback::MpvDevice device(playback::MpvDeviceOptions{.audioOutput = "null"});
  playback::SetPlaybackDevice(&device);

  ASSERT_EQ(playback::SendPlaybackCommand("open ? type mpegvideo alias kirvo", {clip}, nullptr), playback::kPlaybackOk);
  ASSERT_EQ(playback::SendPlaybackCommand("window kirvo"), playback::kPlaybackOk);
  EXPECT_TRUE(video.isVisible());
  EXPECT_EQ(video.windowTitle(), QStringLiteral("clip.avi - Kirvo Ridaziz"));
  EXPECT_EQ(video.size(), QSize(320, 240));
  ASSERT_EQ(playback::SendPlaybackCommand("play kirvo"), playback::kPlaybackOk);

  video.close();  // the caption's close button
  EXPECT_FALSE(video.isVisible());
  std::string mode;
  playback::SendPlaybackCommand("status kirvo mode", &mode);
  EXPECT_EQ(mode, "paused");
  QTest::mouseClick(Widget<QPushButton>(ids::kResume), Qt::LeftButton);  // ＞
  EXPECT_TRUE(video.isVisible());
  playback::SendPlaybackCommand("status kirvo mode", &mode);
  EXPECT_EQ(mode, "playing");

  device.ShutDown();
  EXPECT_FALSE(video.isVisible());
  playback::SetPlaybackDevice(nullptr);
  plat::SetVideoSurface(nullptr);
}

}  // namespace
