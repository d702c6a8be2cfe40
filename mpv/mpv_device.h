// The playback device over libmpv. The video plays in the front end's video window
// (plat::VideoSurface), which appears on "window" beside the program's main dialog;
// with no surface installed (or headless) nothing is drawn on screen. Every command
// runs to its end on the calling (GUI) thread: "open" returns once the file has
// loaded or failed, within a bounded wait; mpv's events are read only inside
// commands, so no mpv thread ever calls into the program.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "playback/device.h"
#include "winapi/window.h"

namespace plat {
class VideoSurface;
}

struct mpv_handle;

namespace playback {

struct MpvDeviceOptions {
  // No video window and no sound: for tests and benchmarks. Also chosen by
  // UseMpvDevice when the environment variable KIRVO_PLAYBACK_HEADLESS is "1".
  // KIRVO_VIDEO_OUTPUTS, when set, takes the place of videoOutputs.
  bool headless = false;
  int openTimeoutMs = 5000;
  // The video outputs to try, in order, for drawing into the video window: the GPU
  // one where there is one, else plain X11, else whatever mpv finds.
  std::string videoOutputs = "gpu,x11,";
  // The sound outputs, in order; the last, mpv's null output, plays silently where
  // no sound device exists, so the clock still runs.
  std::string audioOutput = "pipewire,pulse,alsa,null";
};

class MpvDevice : public PlaybackDevice {
 public:
  explicit MpvDevice(MpvDeviceOptions options = {});
  ~MpvDevice() override;
  MpvDevice(const MpvDevice&) = delete;
  MpvDevice& operator=(const MpvDevice&) = delete;

  int Send(std::string_view command, std::span<const std::string_view> params, std::string* reply) override;

  // Closes any video and ends the engine (the next open starts it anew); the
  // program calls it before its windows go away.
  void ShutDown();

 private:
  // Tests and benchmarks reach the engine through it (mpv/engine_probe.h).
  friend struct MpvDeviceProbe;

  bool EnsureHandle();
  void DestroyHandle();
  void DrainEvents();
  // Waits up to timeoutSeconds for one event and handles it; false when there was
  // none or the engine has shut down (then destroyed).
  bool NextEvent(double timeoutSeconds);
  void HandleEvent(const void* event);
  void WindowClosedByUser();
  int Open(const std::string& alias, const std::string& file);
  int Close();
  int SeekTo(long long ms);
  // After "stop", or at the end of the file.
  bool Stopped();
  int Play();
  int ShowWindow();
  int Step(bool reverse);
  int SetSubtitles(const std::string& document);
  long long LengthMs();
  long long PositionMs();
  long long SizeProperty(const char* name);
  long long FrameRateThousandths();

  MpvDeviceOptions options_;
  mpv_handle* mpv_ = nullptr;
  plat::VideoSurface* surface_ = nullptr;  // the window drawn into, while the engine lives
  bool hiddenByUser_ = false;              // the user closed the window of the open video
  std::string alias_;                      // the open alias; empty when nothing is open
  std::string title_;                      // the video window's title
  long long subtitleTrack_ = -1;           // mpv's id of the handed-over subtitles, or -1
  bool loaded_ = false;
  bool stopped_ = false;
  long long entryId_ = -1;
  long long lengthMs_ = 0;
  long long lastPositionMs_ = 0;
  bool seekPending_ = false;
  long long seekTargetMs_ = 0;
  std::chrono::steady_clock::time_point seekTime_;
};

// Where the video window goes on the desktop: at the picture's own size, made
// smaller to fit two thirds of the screen; beside the owner (the dialog's frame),
// level with its top, on the side with more room, overlapping it where that side
// is too narrow; centred without an owner. A size of 0 stands for 640 x 360.
plat::Rect VideoWindowPlace(const plat::Rect& desk, const plat::Rect* owner, int width, int height);

// Installs the process's libmpv device as the playback device.
void UseMpvDevice();
// Uninstalls it and ends its engine; every way out of the program calls it before
// the front end's windows go away.
void ShutDownMpvDevice();

}  // namespace playback
