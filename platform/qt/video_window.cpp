// The video window that the playback engine draws into.
#include "platform/qt/video_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>

namespace qtfront {

VideoWindow::VideoWindow() : QWidget(nullptr, Qt::Window) {
  // The engine paints every pixel; Qt paints black only until it starts.
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_DontCreateNativeAncestors);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMinimumSize(64, 48);
}

std::uint64_t VideoWindow::NativeId() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  return static_cast<std::uint64_t>(winId());
}

void VideoWindow::Show(const plat::Rect& place, const std::string& title) {
  // The title's file name is in the file system's bytes.
  setWindowTitle(QFile::decodeName(QByteArray::fromStdString(title)));
  move(place.left, place.top);
  resize(place.right - place.left, place.bottom - place.top);
  show();
  raise();
}

void VideoWindow::Hide() { hide(); }

bool VideoWindow::IsShown() { return isVisible(); }

void VideoWindow::closeEvent(QCloseEvent* e) {
  e->ignore();
  hide();
  ClosedByUser();
}

void VideoWindow::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), Qt::black);
}

}  // namespace qtfront
