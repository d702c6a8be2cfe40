// Answers the next modal widget Qt shows, from a timer polling while a modal loop runs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

// Runs f on the next modal widget once it is the active one, and again every
// kRetryMs while that widget stays open and on top (an answer can come too early,
// before the widget has settled), until it closes. One still open kGiveUpMs after
// the first answer fails the test and is rejected or closed, so that the modal loop
// ends instead of hanging the run. While f runs (it may open a nested loop, as an
// answer that asks a question does) the timer calls nothing.
class OnModal {
 public:
  static constexpr qint64 kRetryMs = 500;
  static constexpr qint64 kGiveUpMs = 20000;

  explicit OnModal(std::function<void(QWidget*)> f) : f_(std::move(f)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  OnModal(const OnModal&) = delete;
  OnModal& operator=(const OnModal&) = delete;

 private:
  void Poll() {
    if (running_) return;
    QWidget* active = QApplication::activeModalWidget();
    if (!seen_) {
      if (!active) return;
      seen_ = true;
      target_ = active;
      first_.start();
      Answer();
      return;
    }
    if (!target_ || !target_->isVisible()) {  // closed: done
      timer_.stop();
      return;
    }
    if (active != target_) return;  // something over it is for another answer
    if (first_.elapsed() >= kGiveUpMs) {
      timer_.stop();
      ADD_FAILURE() << "the modal " << target_->metaObject()->className() << " \""
                    << target_->windowTitle().toStdString() << "\" is still open " << kGiveUpMs / 1000
                    << " s after the test first answered it";
      if (auto* dialog = qobject_cast<QDialog*>(target_.data()))
        dialog->reject();
      else
        target_->close();
      return;
    }
    if (last_.elapsed() >= kRetryMs) Answer();
  }
  void Answer() {
    running_ = true;
    f_(target_.data());
    running_ = false;
    last_.start();
  }

  std::function<void(QWidget*)> f_;
  QTimer timer_;
  QPointer<QWidget> target_;
  QElapsedTimer first_, last_;
  bool seen_ = false;
  bool running_ = false;
};
