// The modal progress window shown while a child process runs, and the run itself.
#include "platform/qt/process_window.h"

#include <sys/wait.h>

#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <memory>

#include "platform/process.h"

namespace {

// A progress window that only the child's end closes: no cancel button, and
// neither Escape nor the caption's close button ends it.
class ProgressWindow : public QDialog {
 public:
  explicit ProgressWindow(QWidget* owner)
      : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("kirvoProgressWindow"));
    setWindowTitle(QStringLiteral("字幕付きDivX作成"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("字幕付きの動画を作成しています…"), this));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("kirvoProgressBar"));
    bar_->setRange(0, 0);  // busy until the first percentage
    bar_->setMinimumWidth(280);
    layout->addWidget(bar_);
    setWindowModality(Qt::ApplicationModal);
  }
  void SetPercent(int percent) {
    if (percent < 0) return;
    if (bar_->maximum() != 100) bar_->setRange(0, 100);
    bar_->setValue(percent);
  }

 protected:
  void reject() override {}
  void closeEvent(QCloseEvent* event) override { event->ignore(); }

 private:
  QProgressBar* bar_ = nullptr;
};

}  // namespace

namespace plat {

ProcessOutcome RunProcessWithProgress(QWidget* owner, const std::vector<std::string>& argv) {
  ChildProcess child;
  if (!StartChildProcess(argv, &child)) return ProcessOutcome{};

  ProgressWindow window(owner);
  window.show();

  QEventLoop loop;
  auto notifier = std::make_unique<QSocketNotifier>(child.errorFd, QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, &window, [&] {
    if (!ReadChildErrors(&child)) notifier->setEnabled(false);  // the pipe has ended
    window.SetPercent(child.percent);
  });
  // The child's end, looked for on a timer (no SIGCHLD handler is needed) and left
  // for WaitChildProcess to collect.
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, &window, [&] {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid == child.pid) loop.quit();
    } else if (errno != EINTR) {
      loop.quit();
    }
  });
  poll.start();
  loop.exec();
  poll.stop();
  notifier->setEnabled(false);
  notifier.reset();

  // What it wrote just before its end, and its status; a grandchild holding the
  // pipe open does not keep us here.
  ProcessOutcome outcome = WaitChildProcess(&child);
  window.hide();
  return outcome;
}

}  // namespace plat
