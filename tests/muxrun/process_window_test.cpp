// The Qt progress window on the offscreen platform: modal, showing the child's
// percentage, closed only by the child's end, with the event loop running meanwhile;
// its cancel button, Escape and its close button stop the child.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "qt/process_window.h"
#include "tests/muxrun/mux_test_util.h"

// Fontconfig, which Qt's font database starts, keeps its configuration for the
// life of the process; the leak checker is told so here, wherever the test runs.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

class ProcessWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "test_mux";
      static char* argv[] = {name, nullptr};
      app_ = new QApplication(argc, argv);
    }
  }
  static QApplication* app_;
  muxtest::TempDir dir;
};
QApplication* ProcessWindowTest::app_ = nullptr;

QWidget* FindProgressWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("kirvoProgressWindow") && w->isVisible()) return w;
  }
  return nullptr;
}

TEST_F(ProcessWindowTest, ShowsThePercentageUntilTheChildEnds) {
  // The child reports 40 %, then waits until the test has looked at the window.
  const std::string go = dir / "go";
  const std::string prog = dir / "child";
  muxtest::WriteScript(prog, "echo 'progress 40' >&2\nwhile [ ! -e '" + go +
                                 "' ]; do sleep 0.01; done\n"
                                 "echo 'it failed' >&2\nexit 1\n");
  QWidget owner;
  owner.resize(300, 200);
  owner.show();

  int ownerTicks = 0;
  QTimer ownerTimer;  // stands for the main dialog's position timer
  QObject::connect(&ownerTimer, &QTimer::timeout, [&] { ++ownerTicks; });
  ownerTimer.start(10);

  bool seen = false, modal = false;
  int value = -1;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    QWidget* w = FindProgressWindow();
    if (!w) return;
    auto* bar = w->findChild<QProgressBar*>(QStringLiteral("kirvoProgressBar"));
    if (!bar || bar->value() != 40) return;
    probe.stop();
    seen = true;
    value = bar->value();
    modal = w->isModal() && QApplication::activeModalWidget() == w && w->parentWidget() == &owner;
    muxtest::WriteFile(go, "");
  });
  probe.start(10);

  plat::ProcessOutcome o = plat::RunProcessWithProgress(&owner, {prog});
  EXPECT_TRUE(seen);
  EXPECT_EQ(value, 40);
  EXPECT_TRUE(modal);
  EXPECT_GT(ownerTicks, 0);  // the owner's events went on meanwhile
  EXPECT_TRUE(o.started);
  EXPECT_EQ(o.exitStatus, 1);
  EXPECT_EQ(o.lastErrorLine, "it failed");
  EXPECT_FALSE(o.cancelled);
  EXPECT_EQ(FindProgressWindow(), nullptr);
}

// Presses the window's cancel button, Escape, or its close button, once it shows the
// child's first progress (which the children below report once their trap is set).
enum class Stop { Button, Escape, Close };

void StopWhenShown(QTimer* probe, Stop how) {
  QObject::connect(probe, &QTimer::timeout, [probe, how] {
    QWidget* w = FindProgressWindow();
    if (!w) return;
    auto* bar = w->findChild<QProgressBar*>(QStringLiteral("kirvoProgressBar"));
    if (!bar || bar->value() < 1) return;
    probe->stop();
    switch (how) {
      case Stop::Button:
        if (auto* b = w->findChild<QPushButton*>(QStringLiteral("kirvoProgressCancel"))) {
          EXPECT_EQ(b->text(), QStringLiteral("キャンセル"));
          QTest::mouseClick(b, Qt::LeftButton);
        }
        break;
      case Stop::Escape:
        QTest::keyClick(w, Qt::Key_Escape);
        break;
      case Stop::Close:
        EXPECT_FALSE(w->close());  // the window stays until the child has gone
        break;
    }
  });
  probe->start(10);
}

TEST_F(ProcessWindowTest, CancelEndsTheChildWithSigterm) {
  // The child says how it ended (it would otherwise wait half a minute).
  const std::string prog = dir / "child";
  const std::string mark = dir / "ended";
  muxtest::WriteScript(prog, "trap 'kill $! 2>/dev/null; echo TERM > \"" + mark +
                                 "\"; exit 143' TERM\n"
                                 "echo 'progress 1' >&2\nsleep 30 &\nwait\n");
  for (Stop how : {Stop::Button, Stop::Escape, Stop::Close}) {
    unlink(mark.c_str());
    QWidget owner;
    QTimer probe;
    StopWhenShown(&probe, how);
    plat::ProcessOutcome o = plat::RunProcessWithProgress(&owner, {prog});
    EXPECT_TRUE(o.started);
    EXPECT_TRUE(o.cancelled) << static_cast<int>(how);
    EXPECT_EQ(muxtest::ReadFile(mark), "TERM\n") << static_cast<int>(how);
    EXPECT_EQ(FindProgressWindow(), nullptr);
  }
}

TEST_F(ProcessWindowTest, ACancelledChildThatIgnoresSigtermIsKilled) {
  const std::string prog = dir / "stubborn";
  muxtest::WriteScript(prog, "trap '' TERM\necho 'progress 1' >&2\nexec sleep 30\n");
  QWidget owner;
  QTimer probe;
  StopWhenShown(&probe, Stop::Button);
  plat::ProcessOutcome o = plat::RunProcessWithProgress(&owner, {prog});
  EXPECT_TRUE(o.started);
  EXPECT_TRUE(o.cancelled);
  EXPECT_EQ(o.exitStatus, -1);  // ended by a signal
  EXPECT_EQ(FindProgressWindow(), nullptr);
}

TEST_F(ProcessWindowTest, TheChildsEndEndsTheWindowThoughAGrandchildHoldsThePipe) {
  // Its last words have no line end; a grandchild keeps standard error open.
  const std::string prog = dir / "bg";
  muxtest::WriteScript(prog, "sleep 30 &\necho $! > \"$(dirname \"$0\")/pid\"\nprintf 'gone' >&2\nexit 3\n");
  QWidget owner;
  plat::ProcessOutcome o = plat::RunProcessWithProgress(&owner, {prog});
  EXPECT_TRUE(o.started);
  EXPECT_EQ(o.exitStatus, 3);
  EXPECT_EQ(o.lastErrorLine, "gone");
  EXPECT_EQ(FindProgressWindow(), nullptr);
  int pid = std::atoi(muxtest::ReadFile(dir / "pid").c_str());
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(muxtest::Running(pid));  // the window did not wait for it
  kill(pid, SIGKILL);
}

TEST_F(ProcessWindowTest, AProgramThatCannotStartShowsNoWindow) {
  QWidget owner;
  plat::ProcessOutcome o = plat::RunProcessWithProgress(&owner, {dir / "missing"});
  EXPECT_FALSE(o.started);
  EXPECT_EQ(FindProgressWindow(), nullptr);
}

}  // namespace
