// The video window: a top-level native window, made once, that the playback engine
// draws into. Its close button only hides it and tells the playback device; the
// keys of its owner's menu work in it as in the owner.
#pragma once

#include <QWidget>

#include "winapi/video_surface.h"

namespace qtfront {

class VideoWindow : public QWidget, public plat::VideoSurface {
 public:
  VideoWindow();

  // The X11 window id; 0 on a platform without X11 windows (offscreen), where the
  // engine draws nowhere.
  std::uint64_t NativeId() override;
  void Show(const plat::Rect& place, const std::string& title, plat::Window owner) override;
  void Hide() override;
  bool IsShown() override;
  // The size the user gave the window (by its frame), kept for every later show;
  // none until then. A size set here (from the settings) counts as the user's.
  bool UserSize(int* width, int* height) override;
  void SetUserSize(int width, int height) override;

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void TakeKeysOf(plat::Window owner);

  QSize placedSize_;  // the size the last show asked for
  QSize userSize_;
};

}  // namespace qtfront
