// The video window that the playback engine draws into.
#include "qt/video_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>

#include "qt/dialog_view.h"

namespace qtfront {

VideoWindow::VideoWindow() : QWidget(nullptr, Qt::Window) {
  // The engine paints every pixel; Qt paints black only until it starts.
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_DontCreateNativeAncestors);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Appearing beside the dialog, the window leaves the keyboard where it was: the
  // author goes on typing or spotting in the dialog.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setMinimumSize(64, 48);
}

std::uint64_t VideoWindow::NativeId() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  return static_cast<std::uint64_t>(winId());
}

void VideoWindow::Show(const plat::Rect& place, const std::string& title, plat::Window owner) {
  TakeKeysOf(owner);
  // The title's file name is in the file system's bytes.
  setWindowTitle(QFile::decodeName(QByteArray::fromStdString(title)));
  move(place.left, place.top);
  // A size the user gave the window stays; else the picture's, as placed.
  placedSize_ = userSize_.isValid() ? userSize_ : QSize(place.right - place.left, place.bottom - place.top);
  resize(placedSize_);
  show();
  raise();
}

// The owner's menu items themselves, not copies of their keys: a key pressed here
// goes through the same shortcut, enabled state and command as in the owner. The
// engine takes no key (its own bindings are off), so nothing acts twice, and keys
// that are not the menu's (Escape, space, q) do nothing here.
void VideoWindow::TakeKeysOf(plat::Window owner) {
  for (QAction* action : actions()) removeAction(action);
  addActions(MenuActions(owner));
}

void VideoWindow::Hide() { hide(); }

bool VideoWindow::UserSize(int* width, int* height) {
  if (!userSize_.isValid()) return false;
  *width = userSize_.width();
  *height = userSize_.height();
  return true;
}

void VideoWindow::SetUserSize(int width, int height) {
  if (width > 0 && height > 0) userSize_ = QSize(width, height);
}

bool VideoWindow::IsShown() { return isVisible(); }

bool VideoWindow::event(QEvent* e) {
  // While a modal dialog runs, its owner takes no keys; nor does this window, which
  // a dialog modal to the owner alone does not block. Taking the key here as a plain
  // key press keeps it from the menu's shortcuts.
  if (e->type() == QEvent::ShortcutOverride && QGuiApplication::modalWindow()) {
    e->accept();
    return true;
  }
  return QWidget::event(e);
}

void VideoWindow::closeEvent(QCloseEvent* e) {
  e->ignore();
  hide();
  ClosedByUser();
}

void VideoWindow::resizeEvent(QResizeEvent* e) {
  // Any size other than the one asked for came from the user (or the window
  // manager on the user's behalf).
  if (isVisible() && e->size() != placedSize_) userSize_ = e->size();
  QWidget::resizeEvent(e);
}

void VideoWindow::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

}  // namespace qtfront
