// The window the video is drawn in: a top-level window of the front end, made once
// and kept for the program's life, into which the playback device has its engine
// draw. Closing it by hand only hides it and tells the device.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "winapi/window.h"

namespace plat {

class VideoSurface {
 public:
  virtual ~VideoSurface() = default;
  // The native window to draw into (an X11 window id); 0 when there is none, as on
  // a platform without a window system.
  virtual std::uint64_t NativeId() = 0;
  // Shows the window at that place and size (the outer frame's top left and the
  // inside's size), with that title, at the top. The owner is the dialog it belongs
  // to (or null): the keys of the owner's menu work while the window has the focus.
  virtual void Show(const Rect& place, const std::string& title, Window owner) = 0;
  virtual void Hide() = 0;
  virtual bool IsShown() = 0;
  // The size the user gave the window, kept for every later show (and between
  // runs); false while the user has given none.
  virtual bool UserSize(int* width, int* height) {
    (void)width;
    (void)height;
    return false;
  }
  virtual void SetUserSize(int width, int height) {
    (void)width;
    (void)height;
  }
  // Called when the user has closed the window (it is hidden by then).
  void SetClosedByUser(std::function<void()> callback) { closedByUser_ = std::move(callback); }
  void ClosedByUser() {
    if (closedByUser_) closedByUser_();
  }

 private:
  std::function<void()> closedByUser_;
};

// The front end installs its surface at start and removes it before it goes away.
void SetVideoSurface(VideoSurface* surface);
VideoSurface* CurrentVideoSurface();

}  // namespace plat
