// The Qt host: modal loops that keep the owner's timers ticking, message boxes
// and file choosers, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/main_dialog.h"
#include "encoding/codepage.h"
#include "qt/dialog_view.h"
#include "qt/fonts.h"
#include "tests/qt/on_modal.h"
#include "ui/ids.h"
#include "ui/resources.h"
#include "ui/shell.h"
#include "winapi/host.h"
#include "winapi/window.h"

namespace {

// Waits for the chooser to be the active window, as a user meets it (its name field
// then has the focus, so QFileDialog::selectFile leaves that field alone), and
// types the name of a file in its folder there.
void TypeFileName(QFileDialog* chooser, const QString& folder, const QString& name) {
  // The bare name typed below is resolved against the chooser's directory, so the folder has to be
  // set before the name is accepted.
  chooser->setDirectory(folder);
  EXPECT_TRUE(QTest::qWaitForWindowActive(chooser));
  // "fileNameEdit" is the object name inside Qt's own widget chooser; a native system chooser has
  // no such child. The ASSERT that follows leaves only this helper when the field is missing, and
  // the caller still goes on.
  auto* field = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(field, nullptr);
  field->setText(name);
}

// Timer messages counted by CountingProc. It sits outside the test because a plain function serves
// as the dialog procedure and cannot capture a local.
int g_ticks = 0;
// Stands in for the owner's dialog procedure: it counts timer messages and answers kTrue to the
// init message alone.
plat::Result CountingProc(plat::Window, unsigned msg, plat::WParam, plat::LParam) {
  if (msg == plat::kMsgTimer) ++g_ticks;
  return msg == plat::kMsgInitDialog ? plat::kTrue : plat::kFalse;
}

TEST(QtHostTest, NestedDialogRunsModallyWhileTheOwnersTimerTicks) {
  ui::SetInstanceHandle(ui::ProgramInstance());
  plat::Window owner = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_VERSION", nullptr, CountingProc, 0);
  ASSERT_NE(owner, nullptr);
  QWidget* ownerWindow = qtfront::ShowDialog(owner);
  // The time shift dialog's "ＭＳ Ｐゴシック" is the proportional IPA Gothic.
  EXPECT_EQ(QFontInfo(qtfront::TemplateFont(ui::TimeMoveDialogTemplate())).family(), QStringLiteral("IPAPGothic"));
  // Counting starts from zero just before the timer is set, so earlier messages do not matter.
  g_ticks = 0;
  plat::SetTimer(owner, 7, 20);
  bool wasModal = false;
  // -1 means not recorded yet. OnModal may call its function again while the dialog stays open,
  // and only the count at the first call is the baseline.
  int ticksBefore = -1;
  // Has to exist before DialogBoxParam below, which does not return until the dialog has ended;
  // its poll timer runs inside that nested loop.
  OnModal escape([&](QWidget* w) {
    wasModal = w != ownerWindow && w->isVisible() && w->windowModality() == Qt::WindowModal;
    if (ticksBefore < 0) ticksBefore = g_ticks;
    // Let the owner's timer tick inside the nested loop, then Escape.
    QTimer::singleShot(150, w, [w] { QTest::keyClick(w, Qt::Key_Escape); });
  });
  const plat::Result r = plat::DialogBoxParam(ui::ProgramInstance(), "IDD_VERSION", owner, app::VersionDlgProc, 0);
  EXPECT_EQ(r, plat::kIdCancel);
  EXPECT_TRUE(wasModal);
  // At one tick every 20 ms, the 150 ms before Escape have room for about seven, so asking for
  // three leaves slack for a slow machine.
  EXPECT_GE(g_ticks - ticksBefore, 3);
  // The nested dialog's widgets are gone with it.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  plat::KillTimer(owner, 7);
  const int stopped = g_ticks;
  // Three timer periods: a timer that was still alive would have raised the count by now.
  QTest::qWait(60);
  EXPECT_EQ(g_ticks, stopped);
  // The widgets go first, while the dialog they were made for still exists.
  qtfront::DestroyView(owner);
  plat::DestroyDialog(owner);
}

TEST(QtHostTest, MessageBoxShowsTextAndCaptionAndAnswers) {
  // Each row gives the flags, the button to press, the answer expected and the default button
  // expected. The last row presses OK while Cancel is the default, which shows that the answer
  // follows the click and not the default.
  const struct {
    unsigned flags;
    QMessageBox::StandardButton press;
    int answer;
    QMessageBox::StandardButton defaultButton;
  } cases[] = {{plat::kMbOk, QMessageBox::Ok, plat::kIdOk, QMessageBox::NoButton},
               {plat::kMbOkCancel, QMessageBox::Ok, plat::kIdOk, QMessageBox::Ok},
               {plat::kMbOkCancel, QMessageBox::Cancel, plat::kIdCancel, QMessageBox::Ok},
               {plat::kMbOkCancel | plat::kMbDefCancel, QMessageBox::Ok, plat::kIdOk, QMessageBox::Cancel}};
  for (const auto& c : cases) {
    QString title, text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Starts at a value the check below rejects, so NoIcon can only come from the box itself.
    QMessageBox::Icon icon = QMessageBox::Warning;
    OnModal press([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      buttons = box->standardButtons();
      icon = box->icon();
      // For the row with NoButton the default is not read; the variable keeps NoButton and the
      // last check passes trivially.
      if (c.defaultButton != QMessageBox::NoButton) defaultButton = box->standardButton(box->defaultButton());
      // The click closes the box, so everything is read from it before this.
      box->button(c.press)->click();
    });
    const int answer = plat::MessageBox(nullptr, plat::Lit("読み込み完了。"), plat::Lit("ﾒｯｾｰｼﾞ"), c.flags);
    EXPECT_EQ(answer, c.answer);
    // The caption is half-width katakana and has to arrive unchanged, not widened.
    EXPECT_EQ(title, QString::fromUtf8("ﾒｯｾｰｼﾞ"));
    EXPECT_EQ(text, QString::fromUtf8("読み込み完了。"));
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    // A bit test and not an equality, since the last row carries kMbDefCancel as well.
    EXPECT_EQ(buttons, (c.flags & plat::kMbOkCancel) ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok);
    EXPECT_EQ(defaultButton, c.defaultButton);
  }
}

TEST(QtHostTest, SaveChooserGivesTheFullPathWithTheDefaultExtension) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  plat::FileChooserRequest request;
  request.kind = plat::ChooserKind::Save;
  request.filters = {{"MicroDVD (*.sub)", "*.sub"}, {"All Files(*.*)", "*.*"}};
  // The extension is given as a pattern: "new" typed with "*.sub" has to come back as "new.sub".
  request.defaultExtension = "*.sub";
  // The name typed below does not exist, so this also checks that kFileMustExist does not stop a
  // Save chooser.
  request.flags = plat::chooser::kOverwritePrompt | plat::chooser::kFileMustExist;
  QStringList filters;
  OnModal choose([&](QWidget* w) {
    auto* chooser = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(chooser, nullptr);
    filters = chooser->nameFilters();
    TypeFileName(chooser, dir.path(), QStringLiteral("new"));  // a file that does not exist yet
    // QFileDialog::accept is protected while QDialog::accept is public and virtual, so the call
    // through the base still reaches the chooser's own version.
    static_cast<QDialog*>(chooser)->accept();
  });
  std::string path;
  ASSERT_TRUE(plat::ChooseFile(request, &path));
  // The path comes back in the program's code page, so the expected UTF-8 path is converted before
  // comparing.
  EXPECT_EQ(path, plat::Utf8ToCodePage(QDir(dir.path()).filePath(QStringLiteral("new.sub")).toStdString()));
  EXPECT_EQ(filters, QStringList({QStringLiteral("MicroDVD (*.sub)"), QStringLiteral("All Files (*)")}));

  // A cancelled chooser gives nothing.
  OnModal cancel([](QWidget* w) { qobject_cast<QFileDialog*>(w)->reject(); });
  // Only the return value counts here; path still holds the first answer going in.
  EXPECT_FALSE(plat::ChooseFile(request, &path));
}

TEST(QtHostTest, ChildProcessRunsToItsEnd) {
  // The shell writes two lines to standard error and exits with 3. A non-zero status still counts
  // as started, and only the later line is kept.
  const plat::ProcessOutcome done = plat::CurrentHost().RunProcess(
      nullptr, {"/bin/sh", "-c", "echo 'progress 50' >&2; echo 'cannot write out.avi' >&2; exit 3"});
  EXPECT_TRUE(done.started);
  EXPECT_EQ(done.exitStatus, 3);
  EXPECT_EQ(done.lastErrorLine, "cannot write out.avi");
  const plat::ProcessOutcome missing = plat::CurrentHost().RunProcess(nullptr, {"/nonexistent/DivXMux.exe"});
  EXPECT_FALSE(missing.started);
}

TEST(QtHostTest, JapaneseTypedThroughTheInputMethodReachesTheModelInTheCodePage) {
  ui::SetInstanceHandle(ui::ProgramInstance());
  plat::Window dlg = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
  ASSERT_NE(dlg, nullptr);
  qtfront::ShowDialog(dlg);
  // The widget and the item handle are two sides of one control: the test changes one side and
  // reads the other, in both directions.
  auto* text = qobject_cast<QPlainTextEdit*>(qtfront::ControlWidget(plat::GetDlgItem(dlg, ids::kText)));
  ASSERT_NE(text, nullptr);
  // Delivers finished text the way an input method does, without key events.
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("字幕です"));
  QApplication::sendEvent(text, &commit);
  EXPECT_EQ(plat::WindowText(plat::GetDlgItem(dlg, ids::kText)), plat::Utf8ToCodePage("字幕です"));
  // And back: the program's bytes are shown as text.
  plat::SetDlgItemText(dlg, ids::kText, plat::Utf8ToCodePage("一行目\r\n二行目"));
  // The program's CR LF pair has to become one line break in the widget, not two.
  EXPECT_EQ(text->toPlainText(), QString::fromUtf8("一行目\n二行目"));
  qtfront::DestroyView(dlg);
  plat::DestroyDialog(dlg);
}

// Qt's own texts are Japanese like the window's, whatever the locale: the message
// boxes' buttons, the chooser's buttons and labels, and its overwrite prompt.
TEST(QtHostTest, QtsOwnDialogsSpeakJapanese) {
  QStringList buttons;
  OnModal press([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    buttons << box->button(QMessageBox::Ok)->text() << box->button(QMessageBox::Cancel)->text();
    box->button(QMessageBox::Cancel)->click();
  });
  plat::MessageBox(nullptr, plat::Lit("読み込み完了。"), plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOkCancel);
  EXPECT_EQ(buttons, QStringList({QStringLiteral("OK"), QString::fromUtf8("キャンセル")}));

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Leaves an empty file behind. The temporary QFile closes at the end of the statement, so the
  // file is there before the chooser asks about overwriting.
  QFile(dir.filePath(QStringLiteral("old.sub"))).open(QIODevice::WriteOnly);
  plat::FileChooserRequest request;
  request.kind = plat::ChooserKind::Save;
  request.filters = {{"MicroDVD (*.sub)", "*.sub"}};
  request.flags = plat::chooser::kOverwritePrompt;
  QString accept, reject, fileLabel, prompt;
  OnModal choose([&](QWidget* w) {
    auto* chooser = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(chooser, nullptr);
    for (QPushButton* b : chooser->findChildren<QPushButton*>()) {
      // The default button is taken as the accepting one, and another push button with a text as
      // the rejecting one; buttons without a text are passed over.
      if (b->isDefault())
        accept = b->text();
      else if (!b->text().isEmpty())
        reject = b->text();
    }
    fileLabel = chooser->labelText(QFileDialog::FileName);
    // Comes before the next OnModal is made because it can run the event loop while waiting. An
    // OnModal alive by then would take the chooser for its modal widget and not the overwrite
    // question.
    TypeFileName(chooser, dir.path(), QStringLiteral("old.sub"));
    // The overwrite question comes up inside the chooser's accept: answer No, then
    // cancel the chooser.
    OnModal no([&](QWidget* q) {
      auto* box = qobject_cast<QMessageBox*>(q);
      ASSERT_NE(box, nullptr);
      prompt = box->text();
      box->button(QMessageBox::No)->click();
    });
    // Returns only after the overwrite question has been answered; with No the chooser is still
    // open.
    static_cast<QDialog*>(chooser)->accept();
    // An empty prompt means no question came up and accept was left to finish by itself;
    // ChooseFile would then succeed and the check below would fail.
    if (!prompt.isEmpty()) chooser->reject();
  });
  std::string path;
  EXPECT_FALSE(plat::ChooseFile(request, &path));
  // The text is compared raw, so the & that marks the shortcut letter is part of it.
  EXPECT_EQ(accept, QString::fromUtf8("保存(&S)"));
  EXPECT_EQ(reject, QString::fromUtf8("キャンセル"));
  EXPECT_EQ(fileLabel, QString::fromUtf8("ファイル名(&N):"));
  EXPECT_EQ(prompt, QString::fromUtf8("old.sub は既に存在します。\n置き換えますか?"));
}

}  // namespace
