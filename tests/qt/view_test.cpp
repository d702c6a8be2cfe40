// The Qt view of the dialogs on the offscreen platform: widgets made from the
// templates, bound both ways to the control models, with the real dialog procedures.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontInfo>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <map>
#include <set>
#include <string>

#include "app/main_dialog.h"
#include "encoding/codepage.h"
#include "entries/entry_table.h"
#include "qt/dialog_view.h"
#include "qt/fonts.h"
#include "subfiles/opening.h"
#include "tests/qt/main_window_fixture.h"
#include "tests/qt/on_modal.h"
#include "tests/support/corpus.h"
#include "timing/reading_check.h"
#include "timing/time_shift.h"
#include "ui/ids.h"
#include "ui/resources.h"
#include "ui/shell.h"
#include "winapi/host.h"
#include "winapi/view.h"
#include "winapi/window.h"

namespace {

class QtViewTest : public MainWindowTest {
 protected:
  QTableView* Table() const { return Widget<QTableView>(ids::kEntryTable); }
  QAction* MenuItem(int id) const { return window->findChild<QAction*>(QStringLiteral("menu_%1").arg(id)); }
  void Type(int id, const QString& keys) {
    QLineEdit* edit = Widget<QLineEdit>(id);
    edit->selectAll();
    QTest::keyClicks(edit, keys);
  }
  void ClickRow(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTableView* t = Table();
    const QRect r = t->visualRect(t->model()->index(row, 1));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, mods, r.center());
  }
  static QString Lit(const char* utf8) { return QString::fromUtf8(utf8); }
};

// Writes a file of the given bytes into the folder; its path.
QString WriteTempFile(const QTemporaryDir& dir, const char* name, const char* bytes) {
  EXPECT_TRUE(dir.isValid());
  const QString path = dir.filePath(QString::fromUtf8(name));
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

class MessageBoxAnswer {
 public:
  MessageBoxAnswer() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts << box->text();
        box->button(QMessageBox::Ok)->click();
      }
    });
    timer_.start();
  }
  QStringList texts;

 private:
  QTimer timer_;
};

TEST_F(QtViewTest, TheWindowFollowsTheTemplate) {
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), Lit("Kirvo Ridaziz"));
  // Dialog units to pixels with the dialog font's base units.
  int bx = 0, by = 0;
  plat::CurrentHost().BaseUnits(*plat::DialogTemplateOf(dlg), &bx, &by);
  // "ＭＳ 明朝" 8 pt is IPA Mincho here: 6 x 12 at the offscreen screen's 96 dpi.
  EXPECT_EQ(bx, 6);
  EXPECT_EQ(by, 12);
  EXPECT_EQ(QFontInfo(Widget<QPlainTextEdit>(ids::kText)->font()).family(), QStringLiteral("IPAMincho"));
  // Wider by the two reading columns (60 pixels each) than the template.
  EXPECT_EQ(window->size(),
            QSize(381 * bx / 4 + 120, 282 * by / 8 + qtfront::MenuBarHeight(*plat::DialogTemplateOf(dlg))));
  EXPECT_EQ(window->minimumSize(),
            QSize(381 * bx / 4, 282 * by / 8 + qtfront::MenuBarHeight(*plat::DialogTemplateOf(dlg))));
  QLineEdit* minutes = Widget<QLineEdit>(ids::kStartMinutes);
  EXPECT_EQ(minutes->geometry(), QRect(27 * bx / 4, 6 * by / 8, 42 * bx / 4 - 27 * bx / 4, 18 * by / 8 - 6 * by / 8));
  EXPECT_EQ(minutes->text(), Lit("00"));
  EXPECT_EQ(minutes->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(Widget<QPushButton>(ids::kRegister)->text(), Lit("登録"));
  EXPECT_EQ(Widget<QPushButton>(ids::kResume)->text(), Lit("＞"));
  EXPECT_EQ(Widget<QLabel>(118)->text(), Lit("FPS:"));
  // The frame-rate list: sorted texts, "29.971" chosen, nothing to type into.
  QComboBox* rates = Widget<QComboBox>(ids::kFrameRateList);
  EXPECT_FALSE(rates->isEditable());
  ASSERT_EQ(rates->count(), 12);
  EXPECT_EQ(rates->itemText(0), Lit("15"));
  EXPECT_EQ(rates->itemText(11), Lit("60"));
  EXPECT_EQ(rates->currentText(), Lit("29.971"));
  // The entry table: its four columns and widths, then the two of the reading
  // figures, grid lines, nothing sorted.
  QTableView* table = Table();
  ASSERT_EQ(table->model()->columnCount(), 6);
  EXPECT_EQ(table->model()->headerData(4, Qt::Horizontal).toString(), Lit("秒数"));
  EXPECT_EQ(table->model()->headerData(5, Qt::Horizontal).toString(), Lit("文字/秒"));
  EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), Lit("開始時間"));
  EXPECT_EQ(table->columnWidth(0), 48);
  EXPECT_EQ(table->columnWidth(3), 277);
  EXPECT_TRUE(table->showGrid());
  EXPECT_FALSE(table->isSortingEnabled());
  // The menu bar, access letters included.
  QAction* exit = MenuItem(ids::kMenuExit);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->text(), Lit("終了(&X)"));
  EXPECT_FALSE(window->windowIcon().isNull());
}

TEST_F(QtViewTest, TimeFieldsTakeOnlyTypedDigits) {
  Type(ids::kStartHours, "1a2");
  EXPECT_EQ(Text(ids::kStartHours), "12");
  EXPECT_EQ(Widget<QLineEdit>(ids::kStartHours)->text(), Lit("12"));
  // A paste with a letter is refused as a whole.
  QApplication::clipboard()->setText(QStringLiteral("3x"));
  QTest::keyClick(Widget<QLineEdit>(ids::kStartHours), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Text(ids::kStartHours), "12");
  EXPECT_EQ(Widget<QLineEdit>(ids::kStartHours)->text(), Lit("12"));
  // The text field takes anything.
  QTest::keyClicks(Widget<QPlainTextEdit>(ids::kText), "ab1");
  EXPECT_EQ(Text(ids::kText), "ab1");
}

TEST_F(QtViewTest, MinuteFieldShowsWhatTheGuardLeaves) {
  const struct {
    int id;
    const char* keys;
    const char* left;
  } cases[] = {
      {ids::kStartMinutes, "60", ""},   {ids::kStartMinutes, "59", "59"}, {ids::kStartSeconds, "075", ""},
      {ids::kEndSeconds, "059", "059"}, {ids::kEndHours, "60", "60"},
  };
  for (const auto& c : cases) {
    Type(c.id, QString::fromLatin1(c.keys));
    EXPECT_EQ(Text(c.id), c.left) << c.id << " " << c.keys;
    EXPECT_EQ(Widget<QLineEdit>(c.id)->text(), Lit(c.left)) << c.id << " " << c.keys;
  }
}

// What an assistive tool (a screen reader, an automation tool over AT-SPI) sees and
// does: every control has a name, the table tells its selected rows, and a text set
// through the accessibility interface reaches the model as typed text does.
TEST_F(QtViewTest, AssistiveToolsSeeNamesAndSelectedRowsAndSetTexts) {
  const auto accessible = [this](int id) {
    return QAccessible::queryAccessibleInterface(qtfront::ControlWidget(Item(id)));
  };
  const auto name = [&](int id) {
    QAccessibleInterface* a = accessible(id);
    return a ? a->text(QAccessible::Name) : QStringLiteral("<none>");
  };
  const struct {
    int id;
    const char* name;
  } names[] = {
      {ids::kStartHours, "開始 時"},
      {ids::kStartMinutes, "開始 分"},
      {ids::kStartSeconds, "開始 秒"},
      {ids::kStartMillis, "開始 ﾐﾘ秒"},
      {ids::kEndHours, "終了 時"},
      {ids::kEndMillis, "終了 ﾐﾘ秒"},
      {ids::kText, "字幕"},
      {ids::kRegister, "登録"},
      {ids::kCaptureStart, "<|"},
      {ids::kEntryTable, "字幕一覧"},
      {ids::kPositionTrackbar, "再生位置"},
      {ids::kFrameRateList, "29.971"},  // on Linux Qt names a drop-down list by its choice
  };
  for (const auto& n : names) EXPECT_EQ(name(n.id), Lit(n.name)) << n.id;
  for (plat::Window c : plat::ControlsOf(dlg)) {
    const plat::Rect r = plat::GetWindowRect(c);
    const bool sized = r.right > r.left && r.bottom > r.top;
    EXPECT_TRUE(!sized || !name(plat::GetDlgCtrlId(c)).isEmpty()) << plat::GetDlgCtrlId(c);
  }

  // The selected rows, as the model holds them, set by the program or by a click.
  for (int i = 0; i < 4; ++i) entries::AppendEntry(dlg, i, "00:00:01:000", "00:00:02:000", "x");
  plat::ListSetSelected(Item(ids::kEntryTable), 1, true);
  plat::ListSetSelected(Item(ids::kEntryTable), 3, true);
  QCoreApplication::processEvents();
  QAccessibleTableInterface* table = accessible(ids::kEntryTable)->tableInterface();
  ASSERT_NE(table, nullptr);

  EXPECT_EQ(table->selectedRowCount(), 2);
  EXPECT_EQ(table->selectedRows(), QList<int>({1, 3}));
  EXPECT_FALSE(table->isRowSelected(2));
  ClickRow(2);
  QCoreApplication::processEvents();
  EXPECT_EQ(table->selectedRows(), QList<int>({2}));

  // Texts set the way a tool sets them: registered like typed ones, and the minute
  // guard applies to them too.
  accessible(ids::kStartMinutes)->setText(QAccessible::Value, QStringLiteral("07"));
  accessible(ids::kEndSeconds)->setText(QAccessible::Value, QStringLiteral("75"));
  accessible(ids::kStartHours)->setText(QAccessible::Value, QStringLiteral("1x"));  // refused: digits only
  EXPECT_EQ(Text(ids::kStartMinutes), "07");
  EXPECT_EQ(Text(ids::kEndSeconds), "");
  EXPECT_EQ(Widget<QLineEdit>(ids::kEndSeconds)->text(), QString());
  EXPECT_EQ(Text(ids::kStartHours), "00");
  EXPECT_EQ(Widget<QLineEdit>(ids::kStartHours)->text(), Lit("00"));
  accessible(ids::kText)->setText(QAccessible::Value, Lit("字幕"));
  plat::ListSetSelected(Item(ids::kEntryTable), -1, false);
  QTest::mouseClick(Widget<QPushButton>(ids::kRegister), Qt::LeftButton);
  ASSERT_EQ(entries::GetEntryCount(dlg), 5);
  EXPECT_EQ(plat::ListCell(Item(ids::kEntryTable), 4, 1), "00:07:01:000");  // the seconds of row 2
  EXPECT_EQ(plat::ListCell(Item(ids::kEntryTable), 4, 3), plat::Utf8ToCodePage("字幕"));
}

// 字幕の検査 is a window of its own beside the main window, which takes input
// meanwhile: a row registered there shows in its list at once; choosing a problem
// selects its row in the main window's table; Escape closes it.
TEST_F(QtViewTest, TheReadingCheckStaysOpenWhileTheMainWindowIsEdited) {
  entries::AppendEntry(dlg, 0, "00:00:01:000", "00:00:03:000", "ok");
  plat::UserCommand(dlg, ids::kMenuCheckReading);
  QCoreApplication::processEvents();
  plat::Window check = timing::ReadingCheckDialog();
  ASSERT_NE(check, nullptr);
  QWidget* checkWindow = qtfront::ViewWidget(check);
  ASSERT_NE(checkWindow, nullptr);
  EXPECT_TRUE(checkWindow->isVisible());
  EXPECT_EQ(checkWindow->windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(window->isEnabled());
  EXPECT_EQ(checkWindow->parentWidget(), window);  // kept above the main window
  auto* problems = qobject_cast<QTableView*>(qtfront::ControlWidget(plat::GetDlgItem(check, ids::kCheckList)));
  ASSERT_NE(problems, nullptr);
  EXPECT_EQ(problems->model()->rowCount(), 0);

  // Typed and registered in the main window: shown too short, and read too fast.
  Type(ids::kStartSeconds, QStringLiteral("05"));
  Type(ids::kEndSeconds, QStringLiteral("05"));
  Type(ids::kEndMillis, QStringLiteral("100"));
  QTest::keyClicks(Widget<QPlainTextEdit>(ids::kText), "x");
  plat::ListSetSelected(Item(ids::kEntryTable), -1, false);
  QTest::mouseClick(Widget<QPushButton>(ids::kRegister), Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(entries::GetEntryCount(dlg), 2);
  ASSERT_EQ(problems->model()->rowCount(), 2);
  EXPECT_EQ(problems->model()->index(0, 0).data().toString(), QStringLiteral("2"));
  EXPECT_EQ(problems->model()->index(1, 0).data().toString(), QStringLiteral("2"));

  // Chosen in the check window: the row is selected in the main window's table.
  plat::ListSetSelected(Item(ids::kEntryTable), -1, false);
  QTest::mouseClick(problems->viewport(), Qt::LeftButton, Qt::NoModifier,
                    problems->visualRect(problems->model()->index(0, 1)).center());
  EXPECT_EQ(entries::GetSelectedEntry(dlg), 1);

  // Escape closes it; its widgets go once the key is handled.
  QTest::keyClick(checkWindow, Qt::Key_Escape);
  EXPECT_FALSE(checkWindow->isVisible());
  EXPECT_EQ(timing::ReadingCheckDialog(), nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(qtfront::ViewWidget(check), nullptr);
  EXPECT_EQ(plat::AllDialogs(), (std::vector<plat::Window>{dlg}));

  // Open again when the main window goes: it goes with it.
  plat::UserCommand(dlg, ids::kMenuCheckReading);
  QCoreApplication::processEvents();
  ASSERT_NE(timing::ReadingCheckDialog(), nullptr);
}

// The first window shows 秒数 and 文字/秒 whole after the four columns, which keep
// their places and widths; the window can still be made as small as the template.
TEST_F(QtViewTest, TheFirstWindowShowsTheReadingColumnsWhole) {
  QCoreApplication::processEvents();
  QTableView* t = Table();
  ASSERT_EQ(t->model()->columnCount(), 6);
  const int widths[] = {48, 100, 100, 277, 60, 60};
  int x = 0;
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(t->columnWidth(c), widths[c]) << c;
    EXPECT_EQ(t->columnViewportPosition(c), x) << c;
    x += widths[c];
  }
  EXPECT_LE(x, t->viewport()->width());
  // The headers' texts fit their columns.
  for (int c = 4; c < 6; ++c) EXPECT_LE(t->horizontalHeader()->sectionSizeHint(c), t->columnWidth(c)) << c;
  EXPECT_EQ(t->horizontalScrollBar()->maximum(), 0);
  const QRect screen = window->screen()->availableGeometry();
  EXPECT_LE(window->frameGeometry().width(), screen.width());
  EXPECT_GT(window->width(), window->minimumWidth());
}

// The main window grows: the table takes the extra height and width (its text column
// the extra width), the text field the extra width; the transport row and the slider
// stay at the bottom, the slider stretching; nothing else moves, and nothing comes to
// overlap. It never gets smaller than the template, from which the test starts (the
// first window is wider by the reading columns).
TEST_F(QtViewTest, TheWindowGrowsAndTheTableTakesTheRoom) {
  window->resize(window->minimumSize());
  QCoreApplication::processEvents();
  const QSize start = window->size();
  int clientWidth = 0, clientHeight = 0;
  plat::GetClientSize(dlg, &clientWidth, &clientHeight);
  EXPECT_EQ(clientWidth, 571);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  const auto modelRect = [](plat::Window c) {
    const plat::Rect r = plat::GetWindowRect(c);
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  };
  std::map<int, QRect> before, modelBefore;
  for (plat::Window c : plat::ControlsOf(dlg)) {
    before[plat::GetDlgCtrlId(c)] = qtfront::ControlWidget(c)->geometry();
    modelBefore[plat::GetDlgCtrlId(c)] = modelRect(c);
  }
  const auto overlapping = [this] {
    std::set<std::pair<int, int>> pairs;
    const auto& controls = plat::ControlsOf(dlg);
    for (std::size_t i = 0; i < controls.size(); ++i)
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        const QRect a = qtfront::ControlWidget(controls[i])->geometry(),
                    b = qtfront::ControlWidget(controls[j])->geometry();
        if (!a.isEmpty() && !b.isEmpty() && a.intersects(b))
          pairs.emplace(plat::GetDlgCtrlId(controls[i]), plat::GetDlgCtrlId(controls[j]));
      }
    return pairs;
  };
  const auto overlapsBefore = overlapping();
  const int textColumn = Table()->columnWidth(3);

  window->resize(1200, 900);
  QCoreApplication::processEvents();
  ASSERT_EQ(window->size(), QSize(1200, 900));
  const int dx = 1200 - start.width(), dy = 900 - start.height();
  const std::set<int> down = {
      ids::kResume,      ids::kPause, ids::kSeekStart,     ids::kSeekEnd,          ids::kStepBack,
      ids::kStepForward, 130,         ids::kPositionLabel, ids::kPositionTrackbar, ids::kTimelineStrip};
  for (plat::Window c : plat::ControlsOf(dlg)) {
    const int id = plat::GetDlgCtrlId(c);
    const auto moved = [&](QRect r) {
      if (id == ids::kEntryTable) r.adjust(0, 0, dx, dy);
      if (id == ids::kText || id == ids::kPositionTrackbar || id == ids::kTimelineStrip) r.adjust(0, 0, dx, 0);
      if (down.count(id)) r.translate(0, dy);
      return r;
    };
    EXPECT_EQ(qtfront::ControlWidget(c)->geometry(), moved(before[id])) << id;
    EXPECT_EQ(modelRect(c), moved(modelBefore[id])) << id;  // the model moved them
  }
  // The reading columns after the text column come into view first; the text
  // column takes the rest.
  const int figures = Table()->columnWidth(4) + Table()->columnWidth(5);
  EXPECT_EQ(figures, 120);
  EXPECT_EQ(Table()->columnWidth(3), textColumn + dx - figures);
  EXPECT_EQ(Table()->columnWidth(0), 48);
  EXPECT_EQ(overlapping(), overlapsBefore);

  // Smaller than the template: the window stops at its first size, the controls at
  // their first places.
  window->resize(300, 200);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->size(), start);
  for (plat::Window c : plat::ControlsOf(dlg))
    EXPECT_EQ(qtfront::ControlWidget(c)->geometry(), before[plat::GetDlgCtrlId(c)]) << plat::GetDlgCtrlId(c);
  EXPECT_EQ(Table()->columnWidth(3), textColumn);

  // Maximised, it fills the screen and the table grows with it.
  window->showMaximized();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->isMaximized());
  EXPECT_GT(window->width(), start.width());
  EXPECT_EQ(Table()->geometry().width() - before[ids::kEntryTable].width(), window->width() - start.width());
  window->showNormal();
  QCoreApplication::processEvents();

  // Seven-digit row numbers fit the No. column (the cell's text margins included).
  const int margin = 2 * (Table()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Table()) + 1);
  EXPECT_GE(Table()->columnWidth(0), Table()->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + margin + 1);
}

TEST_F(QtViewTest, RegisterAddsARowThatTheTableShows) {
  Type(ids::kStartHours, "1");
  Type(ids::kStartMinutes, "2");
  Type(ids::kStartSeconds, "3");
  Type(ids::kStartMillis, "4");
  // Enter in the text field is a line break, kept as CR LF.
  QPlainTextEdit* text = Widget<QPlainTextEdit>(ids::kText);
  QTest::keyClicks(text, "ab");
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClicks(text, "cd");
  EXPECT_EQ(Text(ids::kText), "ab\r\ncd");
  QTest::mouseClick(Widget<QPushButton>(ids::kRegister), Qt::LeftButton);
  ASSERT_EQ(entries::GetEntryCount(dlg), 1);
  QCoreApplication::processEvents();
  QAbstractItemModel* m = Table()->model();
  ASSERT_EQ(m->rowCount(), 1);
  EXPECT_EQ(m->data(m->index(0, 0)).toString(), Lit("1"));
  EXPECT_EQ(m->data(m->index(0, 1)).toString(), Lit("01:02:03:004"));
  EXPECT_EQ(m->data(m->index(0, 2)).toString(), Lit("00:00:00:000"));
  EXPECT_EQ(m->data(m->index(0, 3)).toString(), Lit("ab cd"));
  // Enter elsewhere is the dialog's OK (which the main dialog ignores), and a
  // focused push button is pressed by it.
  QTest::keyClick(Widget<QLineEdit>(ids::kStartHours), Qt::Key_Return);
  EXPECT_EQ(entries::GetEntryCount(dlg), 1);
  QTest::keyClick(Widget<QPushButton>(ids::kRegister), Qt::Key_Return);
  EXPECT_EQ(entries::GetEntryCount(dlg), 2);
}

TEST_F(QtViewTest, TheReadingColumnsShowEachRowsFiguresAndMarkWhatIsOver) {
  // Japanese rules (the default): a row of 8 full-width characters in 1 s is read
  // at 8 a second; 0.5 s is shorter than the shortest.
  const std::string eight = plat::Utf8ToCodePage("一二三四五六七八");
  entries::AppendEntry(dlg, 0, "00:00:01:000", "00:00:02:000", eight);
  entries::AppendEntry(dlg, 1, "00:00:05:000", "00:00:05:500", "a");
  entries::AppendEntry(dlg, 2, "00:00:09:000", "00:00:11:000", "ok");
  QCoreApplication::processEvents();
  QAbstractItemModel* m = Table()->model();
  ASSERT_EQ(m->columnCount(), 6);
  // The four columns keep their widths; the two new ones follow.
  EXPECT_EQ(Table()->columnWidth(3), 277);
  EXPECT_EQ(Table()->columnWidth(4), 60);
  EXPECT_EQ(m->data(m->index(0, 4)).toString(), Lit("1.000"));
  EXPECT_EQ(m->data(m->index(0, 5)).toString(), Lit("8.0"));
  EXPECT_TRUE(m->data(m->index(0, 5), Qt::BackgroundRole).isValid());
  EXPECT_FALSE(m->data(m->index(0, 4), Qt::BackgroundRole).isValid());
  EXPECT_TRUE(m->data(m->index(0, 5), Qt::AccessibleTextRole).toString().contains(Lit("速すぎます")));
  EXPECT_TRUE(m->data(m->index(1, 4), Qt::AccessibleTextRole).toString().contains(Lit("短すぎます")));
  EXPECT_EQ(m->data(m->index(2, 5), Qt::AccessibleTextRole).toString(), Lit("0.5"));
  EXPECT_FALSE(m->data(m->index(2, 5), Qt::BackgroundRole).isValid());
  // A change of a cell reaches the row's figures at once.
  QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
  entries::SetEntryText(dlg, 0, entries::kEndColumn, "00:00:03:000");
  bool figuresChanged = false;
  for (const QList<QVariant>& args : changed)
    if (args[0].toModelIndex().row() == 0 && args[1].toModelIndex().column() == 5) figuresChanged = true;
  EXPECT_TRUE(figuresChanged);
  EXPECT_EQ(m->data(m->index(0, 5)).toString(), Lit("4.0"));
  EXPECT_FALSE(m->data(m->index(0, 5), Qt::BackgroundRole).isValid());
  // A selected row shows the selection's colours, marks or not.
  plat::ListSetSelected(plat::GetDlgItem(dlg, ids::kEntryTable), 0, true);
  entries::SetEntryText(dlg, 0, entries::kEndColumn, "00:00:01:500");
  EXPECT_NE(m->data(m->index(0, 5), Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 205, 205));
}

TEST_F(QtViewTest, ClicksAndKeysInTheTableSelectAndFillTheFields) {
  entries::AppendEntry(dlg, 0, "00:01:02:003", "00:04:05:006", "first");
  entries::AppendEntry(dlg, 1, "01:11:12.013", "01:14:15.016", "second");
  entries::AppendEntry(dlg, 2, "02:21:22:023", "02:24:25:026", "third");
  QCoreApplication::processEvents();
  plat::Window list = Item(ids::kEntryTable);

  ClickRow(1);
  EXPECT_TRUE(plat::ListIsSelected(list, 1));
  EXPECT_EQ(plat::ListSelectedCount(list), 1);
  EXPECT_EQ(Widget<QLineEdit>(ids::kStartHours)->text(), Lit("01"));
  EXPECT_EQ(Widget<QLineEdit>(ids::kStartMinutes)->text(), Lit("11"));
  EXPECT_EQ(Widget<QLineEdit>(ids::kEndMillis)->text(), Lit("016"));
  EXPECT_EQ(Widget<QPlainTextEdit>(ids::kText)->toPlainText(), Lit("second"));
  // The selection is drawn from the list model.
  QAbstractItemModel* m = Table()->model();
  EXPECT_TRUE(m->data(m->index(1, 3), Qt::BackgroundRole).isValid());
  EXPECT_FALSE(m->data(m->index(0, 3), Qt::BackgroundRole).isValid());

  // Ctrl adds a row; the fields follow the first selected row.
  ClickRow(0, Qt::ControlModifier);
  EXPECT_EQ(plat::ListSelectedCount(list), 2);
  EXPECT_EQ(Widget<QPlainTextEdit>(ids::kText)->toPlainText(), Lit("first"));
  // Shift extends from the anchor.
  ClickRow(2, Qt::ShiftModifier);
  QTest::keyRelease(Table()->viewport(), Qt::Key_Shift);
  EXPECT_EQ(plat::ListSelectedCount(list), 3);

  // A plain click below the rows clears the selection; the fields stay.
  QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, Table()->viewport()->height() - 2));
  EXPECT_EQ(plat::ListSelectedCount(list), 0);
  EXPECT_EQ(Widget<QPlainTextEdit>(ids::kText)->toPlainText(), Lit("first"));

  // Arrow keys move the selection from the last clicked row.
  ClickRow(0);
  QTest::keyClick(Table(), Qt::Key_Down);
  EXPECT_TRUE(plat::ListIsSelected(list, 1));
  EXPECT_EQ(plat::ListSelectedCount(list), 1);
  EXPECT_EQ(Widget<QPlainTextEdit>(ids::kText)->toPlainText(), Lit("second"));
  QTest::keyClick(Table(), Qt::Key_End);
  EXPECT_TRUE(plat::ListIsSelected(list, 2));

  // Deleting the selected row removes it from the view too.
  QTest::mouseClick(Widget<QPushButton>(ids::kDelete), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(m->rowCount(), 2);
  EXPECT_EQ(m->data(m->index(1, 3)).toString(), Lit("second"));
}

TEST_F(QtViewTest, MenuCheckMarksFollowTheOutputFormat) {
  QAction* microDvd = MenuItem(ids::kMenuMicroDvd);
  QAction* subRip = MenuItem(ids::kMenuSubRip);
  ASSERT_TRUE(microDvd && subRip);
  EXPECT_TRUE(microDvd->isChecked());
  EXPECT_FALSE(subRip->isChecked());
  subRip->trigger();
  EXPECT_TRUE(plat::IsMenuItemChecked(plat::GetMenu(dlg), ids::kMenuSubRip));
  EXPECT_FALSE(plat::IsMenuItemChecked(plat::GetMenu(dlg), ids::kMenuMicroDvd));
  EXPECT_TRUE(subRip->isChecked());
  EXPECT_FALSE(microDvd->isChecked());
  // Choosing the checked item again keeps its mark (Qt would toggle it off).
  subRip->trigger();
  EXPECT_TRUE(subRip->isChecked());
  EXPECT_FALSE(microDvd->isChecked());
  microDvd->trigger();
  EXPECT_TRUE(microDvd->isChecked());
  EXPECT_FALSE(subRip->isChecked());
}

TEST_F(QtViewTest, TabVisitsEveryControlInReadingOrder) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  // The first tab stop has the focus when the dialog opens.
  EXPECT_EQ(QApplication::focusWidget(), Widget<QLineEdit>(ids::kStartHours));
  // A whole round, the text field and the table included: the top row left to
  // right, the text, the table, the transport bar left to right, the slider, then
  // back to the first; Shift+Tab goes the same way back.
  const int order[] = {ids::kStartMinutes,     ids::kStartSeconds,  ids::kStartMillis,
                       ids::kEndHours,         ids::kEndMinutes,    ids::kEndSeconds,
                       ids::kEndMillis,        ids::kFrameRateList, ids::kCaptureStart,
                       ids::kCaptureEnd,       ids::kRegister,      ids::kChange,
                       ids::kDelete,           ids::kText,          ids::kEntryTable,
                       ids::kResume,           ids::kPause,         ids::kSeekStart,
                       ids::kStepBack,         ids::kStepForward,   ids::kSeekEnd,
                       ids::kPositionTrackbar, ids::kStartHours};
  for (int id : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), qtfront::ControlWidget(Item(id))) << "expected " << id;
  }
  // Tab in the table, with rows, leaves it rather than moving between its cells.
  plat::UserClick(Item(ids::kRegister));
  plat::UserClick(Item(ids::kRegister));
  Widget<QTableView>(ids::kEntryTable)->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), qtfront::ControlWidget(Item(ids::kResume)));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), qtfront::ControlWidget(Item(ids::kEntryTable)));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), qtfront::ControlWidget(Item(ids::kText)));
}

// Ctrl+Z in a field takes back its typing first, as every text field does; once
// the field has nothing left to take back, the same key undoes the table's last
// change. Ctrl+Shift+Z brings the typing back the same way.
TEST_F(QtViewTest, UndoInAFieldTakesBackTheTypingFirst) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  plat::UserClick(Item(ids::kRegister));
  ASSERT_EQ(plat::ListRowCount(Item(ids::kEntryTable)), 1);
  struct Case {
    int field;
    const char* typed;
  };
  for (const Case c : {Case{ids::kText, "abc"}, Case{ids::kStartSeconds, "12"}}) {
    SCOPED_TRACE(c.field);
    if (plat::ListRowCount(Item(ids::kEntryTable)) == 0) plat::UserClick(Item(ids::kRegister));
    QWidget* field = qtfront::ControlWidget(Item(c.field));
    field->setFocus();
    // Whatever the field held, as loaded (which a field cannot take back), then typed.
    if (auto* line = qobject_cast<QLineEdit*>(field)) line->setText(QString());
    if (auto* text = qobject_cast<QPlainTextEdit*>(field)) text->setPlainText(QString());
    QTest::keyClicks(field, QString::fromUtf8(c.typed));
    const std::string typed = Text(c.field);
    EXPECT_EQ(typed, c.typed);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(Text(c.field), typed);                           // the typing, taken back by the field
    EXPECT_EQ(plat::ListRowCount(Item(ids::kEntryTable)), 1);  // the table as it was
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Text(c.field), typed);  // and brought back
    // Everything taken back: the next Ctrl+Z is the table's.
    for (int i = 0; i < 8; ++i) QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(plat::ListRowCount(Item(ids::kEntryTable)), 0);
  }
}

TEST_F(QtViewTest, ManyAppendsReachTheViewAsOneInsert) {
  QAbstractItemModel* m = Table()->model();
  QSignalSpy inserts(m, &QAbstractItemModel::rowsInserted);
  for (int i = 0; i < 1000; ++i) entries::AppendEntry(dlg, i, "00:00:01:000", "00:00:02:000", "x");
  EXPECT_EQ(m->rowCount(), 0);  // not before the event loop turns
  QCoreApplication::processEvents();
  EXPECT_EQ(m->rowCount(), 1000);
  EXPECT_EQ(inserts.count(), 1);
  EXPECT_EQ(m->data(m->index(999, 0)).toString(), Lit("1000"));

  // While the window's redraw is locked, nothing reaches the view.
  plat::LockWindowUpdate(dlg);
  entries::DeleteAllEntries(dlg);
  for (int i = 0; i < 10; ++i) entries::AppendEntry(dlg, i, "00:00:01:000", "00:00:02:000", "y");
  QCoreApplication::processEvents();
  EXPECT_EQ(m->rowCount(), 1000);
  plat::LockWindowUpdate(nullptr);
  EXPECT_EQ(m->rowCount(), 10);
  EXPECT_EQ(m->data(m->index(9, 3)).toString(), Lit("y"));

  // Deleting many selected rows at once leaves the view in step.
  plat::Window list = Item(ids::kEntryTable);
  for (int r = 0; r < 10; r += 2) plat::ListSetSelected(list, r, true);
  entries::DeleteSelectedEntries(dlg);
  QCoreApplication::processEvents();
  EXPECT_EQ(m->rowCount(), 5);
  EXPECT_EQ(m->data(m->index(0, 0)).toString(), Lit("1"));  // renumbered

  // Rows removed one at a time: a few reach the view one by one, a run of them as
  // one reset at the end of the turn.
  for (int i = 0; i < 195; ++i) entries::AppendEntry(dlg, 5 + i, "00:00:01:000", "00:00:02:000", "z");
  QCoreApplication::processEvents();
  ASSERT_EQ(m->rowCount(), 200);
  QSignalSpy removals(m, &QAbstractItemModel::rowsRemoved);
  QSignalSpy resets(m, &QAbstractItemModel::modelReset);
  for (int i = 0; i < 3; ++i) plat::ListDeleteRow(list, 0);
  EXPECT_EQ(m->rowCount(), 197);
  EXPECT_EQ(removals.count(), 3);
  for (int i = 0; i < 150; ++i) plat::ListDeleteRow(list, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(m->rowCount(), 47);
  EXPECT_LE(removals.count(), 70);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(m->data(m->index(46, 3)).toString(), Lit("z"));
}

TEST_F(QtViewTest, TrackbarFollowsTheModelAndReportsUserMoves) {
  plat::Window bar = Item(ids::kPositionTrackbar);
  QSlider* slider = Widget<QSlider>(ids::kPositionTrackbar);
  plat::TrackSetRange(bar, 0, 120, true);
  plat::TrackSetPageSize(bar, 12);
  plat::TrackSetTicFreq(bar, 10);
  plat::TrackSetPos(bar, 30, true);
  EXPECT_EQ(slider->maximum(), 120);
  EXPECT_EQ(slider->pageStep(), 12);
  EXPECT_EQ(slider->tickInterval(), 10);
  EXPECT_EQ(slider->value(), 30);
  EXPECT_EQ(slider->focusPolicy(), Qt::StrongFocus);  // Tab reaches it too
  QTest::keyClick(slider, Qt::Key_PageUp);
  EXPECT_EQ(plat::TrackGetPos(bar), 42);
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(plat::TrackGetPos(bar), 43);
  EXPECT_EQ(slider->value(), 43);
}

// A pick in the frame-rate list or a click on the sign box reaches the model, and
// the model's own changes reach the widgets.
TEST_F(QtViewTest, ChoicesFollowTheModelAndReportUserPicks) {
  plat::Window ratesModel = Item(ids::kFrameRateList);
  QComboBox* rates = Widget<QComboBox>(ids::kFrameRateList);
  rates->setFocus();
  QTest::keyClick(rates, Qt::Key_Up);
  EXPECT_EQ(plat::ComboGetCurSel(ratesModel), rates->currentIndex());
  EXPECT_EQ(rates->currentText(), Lit("29.97"));
  plat::ComboSetCurSel(ratesModel, 0);
  EXPECT_EQ(rates->currentText(), Lit("15"));
  plat::ComboAddString(ratesModel, "10");  // sorted in at the top
  ASSERT_EQ(rates->count(), 13);
  EXPECT_EQ(rates->itemText(0), Lit("10"));

  plat::Window shift = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_TIMEMOVE", dlg, timing::TimeMoveDlgProc, 0);
  ASSERT_NE(shift, nullptr);
  qtfront::ShowDialog(shift);
  plat::Window minusModel = plat::GetDlgItem(shift, ids::kShiftMinus);
  auto* minus = qobject_cast<QCheckBox*>(qtfront::ControlWidget(minusModel));
  ASSERT_NE(minus, nullptr);
  EXPECT_EQ(minus->text(), Lit("時間をマイナスする"));
  EXPECT_FALSE(minus->isChecked());
  QTest::mouseClick(minus, Qt::LeftButton);
  EXPECT_TRUE(plat::IsChecked(minusModel));
  EXPECT_TRUE(minus->isChecked());
  plat::SetChecked(minusModel, false);
  EXPECT_FALSE(minus->isChecked());
  qtfront::DestroyView(shift);
  plat::DestroyDialog(shift);
}

TEST_F(QtViewTest, DroppedSubtitleFileReplacesTheTable) {
  QTemporaryDir dir;
  const QString path = WriteTempFile(dir, "drop.srt",
                                     "1\r\n00:00:01,000 --> 00:00:02,500\r\nhello\r\n\r\n2\r\n00:00:03,000 --> "
                                     "00:00:04,000\r\nworld\r\n\r\n");
  entries::AppendEntry(dlg, 0, "00:00:09:000", "00:00:09:500", "old");
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path)});
  mime.setText(QUrl::fromLocalFile(path).toString());  // file managers give a text too
  // A file manager sends enter, move, then the drop, to the dialog's window; Qt
  // finds the widget under the point (here the text field, which must not take
  // files itself) and passes them up to the dialog.
  QWindow* handle = window->windowHandle();
  ASSERT_NE(handle, nullptr);
  QWidget* text = qtfront::ControlWidget(Item(ids::kText));
  const QPointF at = text->mapTo(window, text->rect().center());
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  ASSERT_TRUE(move.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(Text(ids::kText), "");  // no path typed into the field
  MessageBoxAnswer boxes;
  for (int i = 0; i < 300 && !boxes.texts.contains(Lit("読み込み完了。")); ++i) QTest::qWait(10);
  // The unsaved row is given up first (OK), then the file loads.
  ASSERT_EQ(boxes.texts.size(), 2);
  EXPECT_EQ(boxes.texts[1], Lit("読み込み完了。"));
  ASSERT_EQ(entries::GetEntryCount(dlg), 2);
  EXPECT_EQ(plat::ListCell(Item(ids::kEntryTable), 1, 3), "world");
  QCoreApplication::processEvents();
  EXPECT_EQ(Table()->model()->rowCount(), 2);

  // Something that is not a local file is not taken.
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.com/a.srt"))});
  QDragEnterEvent refused(at.toPoint(), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

// A file in another encoding than the code page shows its characters; the menu
// offers the encodings with the table's checked; a typed text the table's encoding
// cannot hold stays in the field as typed and is refused.
TEST_F(QtViewTest, TextsShowInTheTablesEncoding) {
  // ソフト表示 and ポケット in CP932: second bytes 0x5C and 0x7C.
  QTemporaryDir dir;
  const QString path =
      WriteTempFile(dir, "jp.srt",
                    "1\r\n00:00:01,000 --> 00:00:02,000\r\n\x83\x5C\x83\x74\x83\x67\x95\x5C\x8E\xA6\r\n"
                    "\x83\x7C\x83\x50\x83\x62\x83\x67\r\n\r\n");
  {
    MessageBoxAnswer boxes;
    subfiles::LoadSubtitleFile(dlg, QFile::encodeName(path).toStdString());
    EXPECT_EQ(boxes.texts, QStringList{Lit("読み込み完了。")});
  }
  QCoreApplication::processEvents();
  QAbstractItemModel* m = Table()->model();
  ASSERT_EQ(m->rowCount(), 1);
  EXPECT_EQ(m->data(m->index(0, 3)).toString(), Lit("ソフト表示 ポケット"));
  // Clicked, the row fills the text field in its characters.
  ClickRow(0);
  QPlainTextEdit* text = Widget<QPlainTextEdit>(ids::kText);
  EXPECT_EQ(text->toPlainText(), Lit("ソフト表示\nポケット"));

  // 設定 → 文字ｺｰﾄﾞ: the detection item, then the encodings, the table's checked.
  QAction* detect = MenuItem(ids::kMenuDetectEncoding);
  ASSERT_NE(detect, nullptr);
  EXPECT_TRUE(detect->isChecked());
  QMenu* encodings = qobject_cast<QMenu*>(detect->parent());
  ASSERT_NE(encodings, nullptr);
  EXPECT_EQ(encodings->title(), Lit("文字ｺｰﾄﾞ(&C)"));
  QStringList shown;
  QString checked;
  for (QAction* a : encodings->actions()) {
    if (a == detect || a->isSeparator() || !a->isVisible()) continue;
    shown << a->text();
    if (a->isChecked()) checked = a->text();
  }
  EXPECT_EQ(shown.mid(0, 5), (QStringList{Lit("UTF-8"), Lit("UTF-8 (BOM)"), Lit("UTF-16LE (BOM)"),
                                          Lit("UTF-16BE (BOM)"), Lit("Shift_JIS (CP932)")}));
  EXPECT_EQ(checked, Lit("Shift_JIS (CP932)"));

  // Korean typed (through the input method) cannot be held in CP932: kept, refused.
  text->clear();
  QInputMethodEvent typed;
  typed.setCommitString(Lit("한글"));
  QApplication::sendEvent(text, &typed);
  EXPECT_EQ(text->toPlainText(), Lit("한글"));
  EXPECT_EQ(plat::UnheldCharacters(Item(ids::kText)), 2u);
  {
    MessageBoxAnswer boxes;
    QTest::mouseClick(Widget<QPushButton>(ids::kRegister), Qt::LeftButton);
    EXPECT_EQ(boxes.texts, QStringList{Lit("入力された文字の一部は Shift_JIS (CP932) で表せません。")});
  }
  EXPECT_EQ(entries::GetEntryCount(dlg), 1);
  EXPECT_EQ(text->toPlainText(), Lit("한글"));
  // Converted to UTF-8 from the menu, the table keeps its characters and the text
  // is taken.
  QAction* utf8 = MenuItem(ids::kMenuEncodingFirst);
  ASSERT_NE(utf8, nullptr);
  utf8->trigger();
  EXPECT_TRUE(utf8->isChecked());
  EXPECT_EQ(m->data(m->index(0, 3)).toString(), Lit("ソフト表示 ポケット"));
  QTest::mouseClick(Widget<QPushButton>(ids::kRegister), Qt::LeftButton);
  ASSERT_EQ(entries::GetEntryCount(dlg), 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(m->data(m->index(1, 3)).toString(), Lit("한글"));
}

// Real files in their encodings, shown as their characters in the table.
TEST_F(QtViewTest, CorpusFilesShowTheirCharacters) {
  if (std::string why = test_support::MissingCorpus(); !why.empty()) GTEST_SKIP() << why;
  const std::string corpus = test_support::CorpusDir();
  const struct {
    const char* file;
    int row;
    const char* text;
  } cases[] = {
      {"win1250.srt", 1, "Đino!"},
      {"win1251.srt", 1, "Г О Р Ш Т А К   3 <i>Из зоре времена долазимо,</i>"},
      {"win1252-crlf-idx0.srt", 1, "CE FILM RELATE DES ÉVÉNEMENTS QUI ONT EXISTÉ."},
      {"gbk-nofinal.srt", 0, "这是中文"},
      {"hungergames-vi-crlf.srt", 1, "Hãy bắt đầu đơn giản thôi,"},
      {"bom-crlf-tags.srt", 4, "This should be an E with an accent: È 日本語"},
      {"utf16le-bom.srt", 0, "About 2 months ago I found myself on the comment section of YouTube"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    entries::DeleteAllEntries(dlg);
    {
      MessageBoxAnswer boxes;
      subfiles::LoadSubtitleFile(dlg, corpus + "/" + c.file);
    }
    QCoreApplication::processEvents();
    QAbstractItemModel* m = Table()->model();
    ASSERT_GT(m->rowCount(), c.row);
    const QString shown = m->data(m->index(c.row, 3)).toString();
    EXPECT_TRUE(shown.startsWith(Lit(c.text))) << shown.toStdString();
  }
}

// Enter in a time field sends the default button's id, which no command is bound
// to: the dialog stays open and the table unchanged.
TEST_F(QtViewTest, EnterInATimeFieldDoesNothing) {
  QWidget* field = qtfront::ControlWidget(Item(ids::kStartHours));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_FALSE(plat::IsDialogEnded(dlg));
  EXPECT_EQ(plat::ListRowCount(Item(ids::kEntryTable)), 0);
}

// The menu shows each item's keys, the keys work, undo and redo are greyed while
// there is nothing to undo or redo, and Delete in the table deletes its selected rows.
TEST_F(QtViewTest, KeysReachTheMenuCommandsAndDeleteTheTablesRows) {
  const struct {
    int id;
    QList<QKeySequence> keys;
  } shown[] = {{ids::kMenuNew, {QKeySequence(Qt::CTRL | Qt::Key_N)}},
               {ids::kMenuOpen, {QKeySequence(Qt::CTRL | Qt::Key_O)}},
               {ids::kMenuSave, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
               {ids::kMenuSaveAs, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}},
               {ids::kMenuExit, {QKeySequence(Qt::CTRL | Qt::Key_Q)}},
               {ids::kMenuUndo, {QKeySequence(Qt::CTRL | Qt::Key_Z)}},
               {ids::kMenuRedo, {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}}};
  for (const auto& k : shown) {
    ASSERT_NE(MenuItem(k.id), nullptr) << k.id;
    EXPECT_EQ(MenuItem(k.id)->shortcuts(), k.keys) << k.id;
  }
  EXPECT_FALSE(MenuItem(ids::kMenuUndo)->isEnabled());
  EXPECT_FALSE(MenuItem(ids::kMenuRedo)->isEnabled());

  window->activateWindow();
  QApplication::setActiveWindow(window);
  plat::UserClick(Item(ids::kRegister));
  plat::UserClick(Item(ids::kRegister));
  EXPECT_TRUE(MenuItem(ids::kMenuUndo)->isEnabled());
  QWidget* field = qtfront::ControlWidget(Item(ids::kStartHours));
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(plat::ListRowCount(Item(ids::kEntryTable)), 1);
  EXPECT_TRUE(MenuItem(ids::kMenuRedo)->isEnabled());
  QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(plat::ListRowCount(Item(ids::kEntryTable)), 2);
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(plat::ListRowCount(Item(ids::kEntryTable)), 2);

  ClickRow(0);
  Table()->setFocus();
  QTest::keyClick(Table(), Qt::Key_Delete);
  EXPECT_EQ(plat::ListRowCount(Item(ids::kEntryTable)), 1);
  // Delete elsewhere edits the field, not the table.
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Delete);
  EXPECT_EQ(plat::ListRowCount(Item(ids::kEntryTable)), 1);
}

// A row the program shows is scrolled into view.
TEST_F(QtViewTest, TheRowATimeCheckNamesIsScrolledIntoView) {
  plat::Window list = Item(ids::kEntryTable);
  for (int i = 0; i < 500; ++i) entries::AppendEntry(dlg, i, "00:00:01:000", "00:00:02:000", "row");
  entries::AppendEntry(dlg, 500, "00:00:03:000", "00:00:02:000", "backwards");
  MessageBoxAnswer answer;
  plat::UserCommand(dlg, ids::kMenuCheckTimes);
  ASSERT_EQ(answer.texts.size(), 1);
  EXPECT_EQ(plat::ListNextSelected(list, -1), 500);
  QCoreApplication::processEvents();
  QTableView* t = Table();
  const QRect row = t->visualRect(t->model()->index(500, 1));
  EXPECT_TRUE(t->viewport()->rect().intersects(row));
}

// Enter on the question that would throw unsaved rows away answers Cancel.
TEST_F(QtViewTest, EnterOnTheDiscardQuestionKeepsTheRows) {
  plat::UserClick(Item(ids::kRegister));
  ASSERT_EQ(plat::ListRowCount(Item(ids::kEntryTable)), 1);
  QString asked;
  OnModal press([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    asked = box->text();
    QTest::keyClick(box, Qt::Key_Return);
  });
  plat::UserCommand(dlg, ids::kMenuNew);
  EXPECT_EQ(asked, Lit("変更が保存されていません。破棄しますか？"));
  EXPECT_EQ(plat::ListRowCount(Item(ids::kEntryTable)), 1);
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
}

// The version dialog: Escape and the caption's close button cancel, Enter is OK.
TEST_F(QtViewTest, KeysAndCloseButtonEndANestedDialog) {
  const struct {
    const char* how;
    plat::Result result;
  } cases[] = {{"escape", plat::kIdCancel}, {"close", plat::kIdCancel}, {"enter", plat::kIdOk}};
  for (const auto& c : cases) {
    plat::Window version = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_VERSION", dlg, app::VersionDlgProc, 0);
    ASSERT_NE(version, nullptr);
    QWidget* w = qtfront::ShowDialog(version);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowModality(), Qt::WindowModal);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("ctl_300"))->text(), Lit("Kirvo Ridaziz Version 1.08"));
    const std::string how = c.how;
    if (how == "escape") QTest::keyClick(w, Qt::Key_Escape);
    if (how == "enter") QTest::keyClick(w, Qt::Key_Return);
    if (how == "close") {
      EXPECT_FALSE(w->close());  // the procedure decides; the window stays
      EXPECT_TRUE(w->isVisible());
    }
    EXPECT_TRUE(plat::IsDialogEnded(version)) << c.how;
    EXPECT_EQ(plat::DialogResult(version), c.result) << c.how;
    qtfront::DestroyView(version);
    plat::DestroyDialog(version);
  }
}

}  // namespace
