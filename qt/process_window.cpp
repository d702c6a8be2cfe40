// The modal progress window shown while a child process runs, and the run itself.
#include "qt/process_window.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "system/process.h"

namespace {

// A progress window with a cancel button; Escape and the caption's close button
// cancel too. Only the child's end closes it.
class ProgressWindow : public QDialog {
 public:
  ProgressWindow(QWidget* owner, std::function<void()> cancel)
      : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
        cancel_(std::move(cancel)) {
    setObjectName(QStringLiteral("kirvoProgressWindow"));
    setWindowTitle(QStringLiteral("字幕付きDivX作成"));
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(QStringLiteral("字幕付きの動画を作成しています…"), this);
    layout->addWidget(label_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("kirvoProgressBar"));
    bar_->setRange(0, 0);  // busy until the first percentage
    bar_->setMinimumWidth(280);
    layout->addWidget(bar_);
    button_ = new QPushButton(QStringLiteral("キャンセル"), this);
    button_->setObjectName(QStringLiteral("kirvoProgressCancel"));
    layout->addWidget(button_, 0, Qt::AlignRight);
    connect(button_, &QPushButton::clicked, this, [this] { Cancel(); });
    setWindowModality(Qt::ApplicationModal);
  }
  void SetPercent(int percent) {
    if (percent < 0) return;
    if (bar_->maximum() != 100) bar_->setRange(0, 100);
    bar_->setValue(percent);
  }

 protected:
  void reject() override { Cancel(); }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    Cancel();
  }

 private:
  void Cancel() {
    if (!button_->isEnabled()) return;  // once is enough
    button_->setEnabled(false);
    label_->setText(QStringLiteral("作成を中止しています…"));
    cancel_();
  }

  std::function<void()> cancel_;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* button_ = nullptr;
};

}  // namespace

namespace plat {

ProcessOutcome RunProcessWithProgress(QWidget* owner, const std::vector<std::string>& argv) {
  ChildProcess child;
  if (!StartChildProcess(argv, &child)) return ProcessOutcome{};

  // A cancel asks the child to end, and ends it for good if it has not gone after
  // the grace time; the event loop runs on meanwhile.
  bool cancelled = false;
  QTimer killer;
  killer.setSingleShot(true);
  QObject::connect(&killer, &QTimer::timeout, [&] { KillChild(child); });
  ProgressWindow window(owner, [&] {
    cancelled = true;
    AskChildToEnd(child);
    killer.start(kStopGraceMs);
  });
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
    if (ChildHasEnded(child)) loop.quit();
  });
  poll.start();
  loop.exec();
  poll.stop();
  killer.stop();
  notifier->setEnabled(false);
  notifier.reset();

  // What it wrote just before its end, and its status; a grandchild holding the
  // pipe open does not keep us here.
  ProcessOutcome outcome = CollectStoppedChild(&child, cancelled);
  window.hide();
  return outcome;
}

}  // namespace plat
