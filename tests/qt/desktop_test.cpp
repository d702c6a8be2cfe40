// The main window as a desktop shows it: texts that read, windows that fit, the
// round marks of exclusive choices.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <string>

#include "encoding/codepage.h"
#include "mpv/mpv_device.h"
#include "qt/video_window.h"
#include "tests/qt/main_window_fixture.h"
#include "tests/qt/on_modal.h"
#include "ui/ids.h"
#include "winapi/host.h"

namespace {

class DesktopTest : public MainWindowTest {
 protected:
  QAction* MenuItem(int id) const { return window->findChild<QAction*>(QStringLiteral("menu_%1").arg(id)); }
};

// The menus show, and answer to, the keys in force: the keys file's in place of
// the template's.
class KeysInForceTest : public DesktopTest {
 protected:
  void SetUp() override {
    plat::SetCommandKeys({{ids::kStepBack, "Ctrl+Alt+J"}, {ids::kMenuSave, ""}});
    DesktopTest::SetUp();
  }
  void TearDown() override {
    DesktopTest::TearDown();
    plat::SetCommandKeys({});
  }
};

TEST_F(KeysInForceTest, MenusShowTheKeysFilesKeys) {
  EXPECT_EQ(MenuItem(ids::kStepBack)->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Alt+J"))});
  EXPECT_TRUE(MenuItem(ids::kMenuSave)->shortcuts().isEmpty());
  EXPECT_EQ(MenuItem(ids::kStepForward)->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Alt+Up"))});
}

// One character drawn in the font, black on white, as the screen would show it.
QImage Glyph(const QFont& font, QChar c) {
  const QFontMetrics fm(font);
  QImage image(fm.maxWidth() + 4, fm.height() + 4, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(2, 2 + fm.ascent(), QString(c));
  return image;
}

// The time fields, the position and its "TIME:" show their figures in a face of
// the desktop's smoothing and hinting, in which 0, O and D are three shapes.
TEST_F(DesktopTest, FiguresReadAsFigures) {
  for (int id : {ids::kStartHours, ids::kStartMinutes, ids::kStartSeconds, ids::kStartMillis, ids::kEndHours,
                 ids::kEndMinutes, ids::kEndSeconds, ids::kEndMillis, ids::kPositionLabel, 130}) {
    SCOPED_TRACE(id);
    const QFont font = qtfront::ControlWidget(Item(id))->font();
    EXPECT_FALSE(font.styleStrategy() & QFont::NoAntialias);
    EXPECT_EQ(font.hintingPreference(), QFont::PreferDefaultHinting);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans Mono"));
    const QImage zero = Glyph(font, QChar('0')), o = Glyph(font, QChar('O')), d = Glyph(font, QChar('D'));
    EXPECT_NE(zero, o);
    EXPECT_NE(zero, d);
    EXPECT_NE(o, d);
  }
  // The texts of the dialog keep its Japanese face, smoothed as the desktop does.
  const QFont text = qtfront::ControlWidget(Item(ids::kText))->font();
  EXPECT_FALSE(text.styleStrategy() & QFont::NoAntialias);
  EXPECT_EQ(QFontInfo(text).family(), QStringLiteral("IPAMincho"));
}

// Each figure field holds its widest figures, and the position's longest text
// ends before the transport bar's first button.
TEST_F(DesktopTest, FiguresFitTheirPlaces) {
  for (int id : {ids::kStartHours, ids::kStartMinutes, ids::kStartSeconds, ids::kStartMillis, ids::kEndHours,
                 ids::kEndMinutes, ids::kEndSeconds, ids::kEndMillis}) {
    SCOPED_TRACE(id);
    auto* field = Widget<QLineEdit>(id);
    const QString widest(field->text().size(), QChar('8'));
    EXPECT_LE(QFontMetrics(field->font()).horizontalAdvance(widest), field->contentsRect().width() - 2);
  }
  auto* position = Widget<QLabel>(ids::kPositionLabel);
  auto* time = Widget<QLabel>(130);
  auto* resume = Widget<QPushButton>(ids::kResume);
  const QFontMetrics fm(position->font());
  EXPECT_LE(position->x() + fm.horizontalAdvance(QStringLiteral("596:31:23.647")), resume->x() - 2);
  EXPECT_LE(position->geometry().right(), resume->x());
  EXPECT_LE(time->x() + QFontMetrics(time->font()).horizontalAdvance(time->text()), position->x());
  EXPECT_GE(time->height(), QFontMetrics(time->font()).height());
  EXPECT_GE(position->height(), fm.height());
}

// The output formats and the encodings are exclusive choices: round marks, one
// of which is set, as the model says.
TEST_F(DesktopTest, ExclusiveChoicesAreRadioItems) {
  for (int id : {static_cast<int>(ids::kMenuMicroDvd), static_cast<int>(ids::kMenuSubRip), ids::kMenuEncodingFirst + 0,
                 ids::kMenuEncodingFirst + 1}) {
    SCOPED_TRACE(id);
    QAction* item = MenuItem(id);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->actionGroup(), nullptr);
    EXPECT_TRUE(item->actionGroup()->isExclusive());
    EXPECT_TRUE(item->isCheckable());
  }
  EXPECT_EQ(MenuItem(ids::kMenuMicroDvd)->actionGroup(), MenuItem(ids::kMenuSubRip)->actionGroup());
  EXPECT_NE(MenuItem(ids::kMenuMicroDvd)->actionGroup(), MenuItem(ids::kMenuEncodingFirst)->actionGroup());
  // The toggles beside them stay check boxes.
  EXPECT_EQ(MenuItem(ids::kMenuShowSubtitles)->actionGroup(), nullptr);
  EXPECT_EQ(MenuItem(ids::kMenuDetectEncoding)->actionGroup(), nullptr);
  MenuItem(ids::kMenuSubRip)->trigger();
  EXPECT_TRUE(MenuItem(ids::kMenuSubRip)->isChecked());
  EXPECT_FALSE(MenuItem(ids::kMenuMicroDvd)->isChecked());
  // Choosing the marked item again leaves it marked.
  MenuItem(ids::kMenuSubRip)->trigger();
  EXPECT_TRUE(MenuItem(ids::kMenuSubRip)->isChecked());
  MenuItem(ids::kMenuMicroDvd)->trigger();
  EXPECT_TRUE(MenuItem(ids::kMenuMicroDvd)->isChecked());
  EXPECT_FALSE(MenuItem(ids::kMenuSubRip)->isChecked());
}

// A message of a few characters still makes a box wide enough for its caption
// and the title bar's buttons.
TEST_F(DesktopTest, AShortMessageKeepsItsCaptionWhole) {
  for (const char* caption : {"ﾒｯｾｰｼﾞ", "Message"}) {
    SCOPED_TRACE(caption);
    int width = 0;
    QString title;
    OnModal answer([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      width = box->width();
      title = box->windowTitle();
      box->button(QMessageBox::Ok)->click();
    });
    plat::MessageBox(dlg, "OK", plat::Lit(caption), plat::kMbOk);
    EXPECT_EQ(title, QString::fromUtf8(caption));
    const int bar = qApp->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    EXPECT_GE(width, QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title) + 3 * bar);
  }
}

// A size kept from an earlier run, given to the dialog's model, becomes the
// window's: its inside is that size, the table grown into it.
TEST_F(DesktopTest, AKeptSizeIsTheWindowsSize) {
  const int tableWidth = qtfront::ControlWidget(Item(ids::kEntryTable))->width();
  plat::UserResizeDialog(dlg, 900, 700);
  const plat::Rect r = plat::GetWindowRect(dlg);
  plat::SetWindowPosAndShow(dlg, r.left, r.top, r.right - r.left, r.bottom - r.top);
  QApplication::processEvents();
  int width = 0, height = 0;
  plat::GetClientSize(dlg, &width, &height);
  EXPECT_EQ(width, 900);
  EXPECT_EQ(height, 700);
  QWidget* client = qtfront::ControlWidget(Item(ids::kEntryTable))->parentWidget();
  EXPECT_EQ(client->size(), QSize(900, 700));
  EXPECT_GT(qtfront::ControlWidget(Item(ids::kEntryTable))->width(), tableWidth);
}

// The video window opens at the picture's own size when it fits two thirds of the
// screen, smaller (in proportion) when not; beside the dialog where there is room,
// over it where there is not; always on the screen.
TEST(VideoWindowPlace, OwnSizeWithinTwoThirdsOfTheScreen) {
  const plat::Rect wide{0, 0, 1920, 1080};
  const plat::Rect small{0, 0, 1366, 768};
  const plat::Rect dialog{400, 100, 971, 560};  // 571 x 460, left of the middle
  struct Case {
    plat::Rect desk;
    const plat::Rect* owner;
    int width, height;
    plat::Rect place;
  };
  const Case cases[] = {
      {wide, &dialog, 640, 360, {987, 100, 1627, 460}},    // beside, on the right
      {wide, &dialog, 1280, 720, {640, 100, 1920, 820}},   // its own size, overlapping
      {wide, &dialog, 1920, 1080, {640, 100, 1920, 820}},  // two thirds: 1280 x 720
      {small, &dialog, 640, 360, {0, 100, 640, 460}},      // not 339 x 190 in the room left
      {small, &dialog, 720, 576, {0, 100, 640, 612}},      // 512 high at most: 640 x 512
      {small, nullptr, 640, 360, {363, 204, 1003, 564}},   // centred without a dialog
      {small, &dialog, 0, 0, {0, 100, 640, 460}},          // size unknown: 640 x 360
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const plat::Rect r = playback::VideoWindowPlace(c.desk, c.owner, c.width, c.height);
    EXPECT_EQ(r.left, c.place.left);
    EXPECT_EQ(r.top, c.place.top);
    EXPECT_EQ(r.right, c.place.right);
    EXPECT_EQ(r.bottom, c.place.bottom);
    EXPECT_GE(r.left, c.desk.left);
    EXPECT_LE(r.right, c.desk.right);
    EXPECT_LE(r.bottom, c.desk.bottom);
  }
}

// A size the user gives the video window stays for every later show, whatever the
// next picture's size.
TEST(VideoWindow, KeepsTheSizeTheUserGivesIt) {
  qtfront::VideoWindow video;
  video.Show(plat::Rect{10, 10, 650, 370}, "a.avi", nullptr);
  EXPECT_EQ(video.size(), QSize(640, 360));
  int width = 0, height = 0;
  EXPECT_FALSE(video.UserSize(&width, &height));
  video.resize(800, 450);  // by the frame
  QApplication::processEvents();
  ASSERT_TRUE(video.UserSize(&width, &height));
  EXPECT_EQ(QSize(width, height), QSize(800, 450));
  video.Hide();
  video.Show(plat::Rect{10, 10, 330, 250}, "b.avi", nullptr);
  EXPECT_EQ(video.size(), QSize(800, 450));
  video.Hide();
}

}  // namespace
