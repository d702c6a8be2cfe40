// The playback device over libmpv. The video plays in mpv's own window, which
// appears on "window" beside the program's main dialog. Every command runs to its
// end on the calling (GUI) thread: "open" returns once the file has loaded or
// failed, within a bounded wait; mpv's events are read only inside commands, so no
// mpv thread ever calls into the program.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/playback/device.h"

struct mpv_handle;

namespace playback {

struct MpvDeviceOptions {
  // No video window and no sound: for tests and benchmarks. Also chosen by
  // UseMpvDevice when the environment variable KIRVO_PLAYBACK_HEADLESS is "1".
  bool headless = false;
  int openTimeoutMs = 5000;
  // The outputs "window" switches on: the GPU one where there is one, else plain
  // X11, else whatever mpv finds; and the sound output.
  std::string videoOutputs = "gpu,x11,";
  std::string audioOutput = "auto";
};

class MpvDevice : public PlaybackDevice {
 public:
  explicit MpvDevice(MpvDeviceOptions options = {});
  ~MpvDevice() override;
  MpvDevice(const MpvDevice&) = delete;
  MpvDevice& operator=(const MpvDevice&) = delete;

  int Send(std::string_view command, std::span<const std::string_view> params, std::string* reply) override;

  // For tests: runs an mpv command directly, e.g. {"keypress", "CLOSE_WIN"} (the
  // video window's close button) or {"quit"}.
  void EngineCommandForTest(const std::vector<std::string>& words);
  // For tests: an mpv property as text ("" when there is none).
  std::string EnginePropertyForTest(const char* name);

 private:
  bool EnsureHandle();
  void DestroyHandle();
  void DrainEvents();
  void HandleEvent(const void* event);
  int Open(const std::string& alias, const std::string& file);
  int Close();
  int SeekTo(long long ms);
  // After "stop", or at the end of the file.
  bool Stopped();
  int Play();
  int ShowWindow();
  long long LengthMs();
  long long PositionMs();

  MpvDeviceOptions options_;
  mpv_handle* mpv_ = nullptr;
  std::string alias_;  // the open alias; empty when nothing is open
  bool loaded_ = false;
  bool stopped_ = false;
  long long entryId_ = -1;
  long long lengthMs_ = 0;
  long long lastPositionMs_ = 0;
  bool seekPending_ = false;
  long long seekTargetMs_ = 0;
  std::chrono::steady_clock::time_point seekTime_;
};

// Installs the process's libmpv device as the playback device.
void UseMpvDevice();

}  // namespace playback
