// The libmpv playback device.
//
// Behaviour of the commands, as a player user expects it:
// - open: the file must exist and be a regular file; mpv loads it paused, and the
//   device waits (bounded) for the load, refusing files without a moving picture
//   (audio only, still images), playlists and folders. Nothing shows until
//   "window": the handle starts with no video output (vo=null).
// - window: switches the video output on, so mpv's window opens beside the main
//   dialog. Its close button (and nothing else) pauses and hides it again; the file
//   stays loaded and the next "window" shows it anew.
// - play, resume: play on; at the end or after "stop", from the start.
// - pause: pause. stop: pause and go back to the start (the file stays loaded).
// - seek: keeps playing or paused as before; a position past the end goes to the
//   end, a negative one to the start. Until mpv has landed, the position is the
//   seek's target.
// - close: unloads the file and hides the window; the handle is kept for the next
//   open. If mpv shuts down by itself, the handle is made anew at the next open.
// - status length|position: decimal milliseconds; status mode: playing, paused,
//   stopped.
#include "platform/playback/mpv_device.h"

#include <mpv/client.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/view.h"
#include "platform/window.h"

namespace playback {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long long kMaxMs = std::numeric_limits<std::int32_t>::max();

long long SecondsToMs(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  double ms = std::round(seconds * 1000.0);
  return ms > static_cast<double>(kMaxMs) ? kMaxMs : static_cast<long long>(ms);
}

// mpv takes a path beginning with a protocol name ("x://") or "-" as something other
// than a local file; a relative path is anchored so that it always names a file.
std::string AsLocalPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string local;
  local.reserve(path.size() + 2);
  local.append("./").append(path);
  return local;
}

// Where mpv's window goes: beside the first (main) dialog, level with its top, on
// the side with more room, and no larger than that room.
void PlaceVideoWindow(mpv_handle* mpv) {
  std::vector<plat::Window> dialogs = plat::AllDialogs();
  if (dialogs.empty()) return;
  plat::Rect desk = plat::GetDesktopRect();
  plat::Rect dlg = plat::GetWindowRect(dialogs.front());
  // A gap for the frames that a window manager draws around both windows.
  constexpr int kGap = 16;
  int right = desk.right - dlg.right - kGap;
  int left = dlg.left - desk.left - kGap;
  int room = right >= left ? right : left;
  int top = dlg.top > desk.top ? dlg.top : desk.top;
  int height = desk.bottom - top;
  if (room < 160 || height < 120) {  // no room: mpv centres its window
    mpv_set_property_string(mpv, "geometry", "");
    mpv_set_property_string(mpv, "autofit-larger", "");
    return;
  }
  int x = right >= left ? dlg.right + kGap : desk.left;
  char geometry[48], fit[48];
  std::snprintf(geometry, sizeof geometry, "+%d+%d", x, top);
  std::snprintf(fit, sizeof fit, "%dx%d", room, height);
  mpv_set_property_string(mpv, "geometry", geometry);
  mpv_set_property_string(mpv, "autofit-larger", fit);
}

bool FlagProperty(mpv_handle* mpv, const char* name) {
  int flag = 0;
  return mpv_get_property(mpv, name, MPV_FORMAT_FLAG, &flag) >= 0 && flag != 0;
}

// True when the loaded file has a video track that is neither a still image nor
// cover art.
bool HasMovingPicture(mpv_handle* mpv) {
  mpv_node tracks;
  if (mpv_get_property(mpv, "track-list", MPV_FORMAT_NODE, &tracks) < 0) return false;
  bool found = false;
  if (tracks.format == MPV_FORMAT_NODE_ARRAY) {
    for (int i = 0; i < tracks.u.list->num && !found; ++i) {
      const mpv_node& t = tracks.u.list->values[i];
      if (t.format != MPV_FORMAT_NODE_MAP) continue;
      bool video = false, still = false;
      for (int k = 0; k < t.u.list->num; ++k) {
        const char* key = t.u.list->keys[k];
        const mpv_node& v = t.u.list->values[k];
        if (std::strcmp(key, "type") == 0 && v.format == MPV_FORMAT_STRING) {
          video = std::strcmp(v.u.string, "video") == 0;
        } else if ((std::strcmp(key, "image") == 0 || std::strcmp(key, "albumart") == 0) &&
                   v.format == MPV_FORMAT_FLAG && v.u.flag) {
          still = true;
        }
      }
      found = video && !still;
    }
  }
  mpv_free_node_contents(&tracks);
  return found;
}

int Command(mpv_handle* mpv, std::initializer_list<const char*> words) {
  std::vector<const char*> argv(words);
  argv.push_back(nullptr);
  return mpv_command(mpv, argv.data());
}

}  // namespace

MpvDevice::MpvDevice(MpvDeviceOptions options) : options_(options) {}

MpvDevice::~MpvDevice() { DestroyHandle(); }

bool MpvDevice::EnsureHandle() {
  if (mpv_) return true;
  // mpv refuses to start unless numbers are formatted the C way.
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle* mpv = mpv_create();
  if (!mpv) return false;
  const char* ao = options_.headless ? "null" : options_.audioOutput.c_str();
  struct {
    const char* name;
    const char* value;
  } settings[] = {
      {"vo", "null"},  // hidden until "window"
      {"ao", ao},
      {"idle", "yes"},
      {"keep-open", "yes"},
      {"force-window", "no"},
      {"pause", "yes"},
      {"hr-seek", "yes"},
      {"sub-auto", "no"},
      {"audio-file-auto", "no"},
      {"cover-art-auto", "no"},
      {"load-scripts", "no"},
      {"ytdl", "no"},
      {"osc", "no"},
      {"input-default-bindings", "no"},
      {"title", "${filename} - Kirvo Ridaziz"},
  };
  for (const auto& s : settings) mpv_set_option_string(mpv, s.name, s.value);
  if (mpv_initialize(mpv) < 0) {
    mpv_terminate_destroy(mpv);
    return false;
  }
  // Closing the video window pauses and hides it instead of quitting mpv.
  Command(mpv, {"define-section", "kirvo-window", "CLOSE_WIN set pause yes; set vo null\n", "force"});
  Command(mpv, {"enable-section", "kirvo-window"});
  mpv_ = mpv;
  return true;
}

void MpvDevice::DestroyHandle() {
  if (!mpv_) return;
  mpv_terminate_destroy(mpv_);
  mpv_ = nullptr;
  loaded_ = false;
  seekPending_ = false;
}

void MpvDevice::HandleEvent(const void* data) {
  const mpv_event* e = static_cast<const mpv_event*>(data);
  switch (e->event_id) {
    case MPV_EVENT_PLAYBACK_RESTART:
      seekPending_ = false;
      break;
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(e->data);
      if (end->playlist_entry_id == entryId_) loaded_ = false;
      break;
    }
    default:
      break;
  }
}

void MpvDevice::DrainEvents() {
  while (mpv_) {
    mpv_event* e = mpv_wait_event(mpv_, 0);
    if (e->event_id == MPV_EVENT_NONE) return;
    if (e->event_id == MPV_EVENT_SHUTDOWN) {
      DestroyHandle();
      return;
    }
    HandleEvent(e);
  }
}

int MpvDevice::Open(const std::string& alias, const std::string& file) {
  if (!alias_.empty()) return kPlaybackAliasInUse;
  struct stat st;
  if (file.empty()) return kPlaybackFileNotFound;
  if (::stat(file.c_str(), &st) != 0) return errno == EACCES ? kPlaybackNotPlayable : kPlaybackFileNotFound;
  if (!S_ISREG(st.st_mode)) return kPlaybackNotAFile;
  if (!EnsureHandle()) return kPlaybackEngineFailed;

  // Start each file paused and hidden, with nothing of the last one left.
  mpv_set_property_string(mpv_, "pause", "yes");
  mpv_set_property_string(mpv_, "vo", "null");
  DrainEvents();
  if (!mpv_) return kPlaybackEngineFailed;

  std::string local = AsLocalPath(file);
  const char* argv[] = {"loadfile", local.c_str(), "replace", nullptr};
  mpv_node result;
  if (mpv_command_ret(mpv_, argv, &result) < 0) return kPlaybackNotPlayable;
  long long id = -1;
  if (result.format == MPV_FORMAT_NODE_MAP) {
    for (int i = 0; i < result.u.list->num; ++i) {
      if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
          result.u.list->values[i].format == MPV_FORMAT_INT64) {
        id = result.u.list->values[i].u.int64;
      }
    }
  }
  mpv_free_node_contents(&result);

  // Wait for this entry to load (and show its first frame) or to fail.
  const auto deadline = Clock::now() + std::chrono::milliseconds(options_.openTimeoutMs);
  bool started = false, fileLoaded = false;
  int outcome = kPlaybackOpenTimedOut;
  while (Clock::now() < deadline) {
    double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    mpv_event* e = mpv_wait_event(mpv_, left > 0 ? left : 0);
    if (e->event_id == MPV_EVENT_NONE) continue;
    if (e->event_id == MPV_EVENT_SHUTDOWN) {
      DestroyHandle();
      return kPlaybackEngineFailed;
    }
    if (e->event_id == MPV_EVENT_START_FILE) {
      const auto* start = static_cast<const mpv_event_start_file*>(e->data);
      started = started || start->playlist_entry_id == id || id < 0;
    } else if (e->event_id == MPV_EVENT_END_FILE) {
      const auto* end = static_cast<const mpv_event_end_file*>(e->data);
      if (end->playlist_entry_id == id) {
        outcome = kPlaybackNotPlayable;  // unknown data, or a playlist or folder (redirect)
        break;
      }
    } else if (e->event_id == MPV_EVENT_FILE_LOADED && started) {
      fileLoaded = true;
    } else if (e->event_id == MPV_EVENT_PLAYBACK_RESTART && fileLoaded) {
      outcome = kPlaybackOk;
      break;
    }
  }
  if (outcome == kPlaybackOpenTimedOut && fileLoaded) outcome = kPlaybackOk;  // loaded, first frame late
  if (outcome == kPlaybackOk && !HasMovingPicture(mpv_)) outcome = kPlaybackNoVideo;
  if (outcome != kPlaybackOk) {
    // Also drops the entries a playlist or folder expanded into.
    Command(mpv_, {"stop"});
    return outcome;
  }
  alias_ = alias;
  entryId_ = id;
  loaded_ = true;
  stopped_ = false;
  seekPending_ = false;
  lastPositionMs_ = 0;
  lengthMs_ = 0;
  LengthMs();
  return kPlaybackOk;
}

int MpvDevice::Close() {
  alias_.clear();
  if (mpv_) {
    if (loaded_) Command(mpv_, {"stop"});
    mpv_set_property_string(mpv_, "vo", "null");
  }
  loaded_ = false;
  seekPending_ = false;
  entryId_ = -1;
  return kPlaybackOk;
}

long long MpvDevice::LengthMs() {
  double duration = 0;
  if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &duration) >= 0) lengthMs_ = SecondsToMs(duration);
  return lengthMs_;
}

long long MpvDevice::PositionMs() {
  // A seek that mpv never reports as landed stops counting after a second.
  if (seekPending_ && Clock::now() - seekTime_ > std::chrono::seconds(1)) seekPending_ = false;
  if (seekPending_) return seekTargetMs_;
  double pos = 0;
  if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &pos) >= 0) lastPositionMs_ = SecondsToMs(pos);
  // The last audio block can end a little after the picture: never past the length.
  if (lengthMs_ > 0 && lastPositionMs_ > lengthMs_) return lengthMs_;
  return lastPositionMs_;
}

int MpvDevice::SeekTo(long long ms) {
  long long length = LengthMs();
  if (ms < 0) ms = 0;
  if (length > 0 && ms > length) ms = length;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%lld.%03lld", ms / 1000, ms % 1000);
  if (Command(mpv_, {"seek", seconds, "absolute+exact"}) < 0) return kPlaybackCommandFailed;
  seekPending_ = true;
  seekTargetMs_ = ms;
  seekTime_ = Clock::now();
  return kPlaybackOk;
}

bool MpvDevice::Stopped() { return stopped_ || FlagProperty(mpv_, "eof-reached"); }

int MpvDevice::Play() {
  if (Stopped()) {
    int r = SeekTo(0);
    if (r != kPlaybackOk) return r;
  }
  stopped_ = false;
  return mpv_set_property_string(mpv_, "pause", "no") < 0 ? kPlaybackCommandFailed : kPlaybackOk;
}

int MpvDevice::ShowWindow() {
  if (options_.headless) return kPlaybackOk;
  char* vo = mpv_get_property_string(mpv_, "vo");
  bool hidden = !vo || std::strcmp(vo, "null") == 0 || vo[0] == '\0';
  mpv_free(vo);
  if (!hidden) return kPlaybackOk;
  PlaceVideoWindow(mpv_);
  return mpv_set_property_string(mpv_, "vo", options_.videoOutputs.c_str()) < 0 ? kPlaybackCommandFailed
                                                                                : kPlaybackOk;
}

int MpvDevice::Send(std::string_view command, std::span<const std::string_view> params, std::string* reply) {
  if (reply) reply->clear();
  PlaybackCommand cmd;
  int parsed = ParsePlaybackCommand(command, params, &cmd);
  if (parsed != kPlaybackOk) return parsed;
  DrainEvents();

  if (cmd.verb == PlaybackCommand::Verb::Open) return Open(cmd.alias, cmd.file);
  if (alias_.empty() || cmd.alias != alias_) return kPlaybackUnknownAlias;
  if (cmd.verb == PlaybackCommand::Verb::Close) return Close();
  if (cmd.verb == PlaybackCommand::Verb::Set) return kPlaybackOk;  // milliseconds is the only format
  if (!mpv_ || !loaded_) return kPlaybackNoFileLoaded;

  switch (cmd.verb) {
    case PlaybackCommand::Verb::Play:
    case PlaybackCommand::Verb::Resume:
      return Play();
    case PlaybackCommand::Verb::Pause:
      return mpv_set_property_string(mpv_, "pause", "yes") < 0 ? kPlaybackCommandFailed : kPlaybackOk;
    case PlaybackCommand::Verb::Stop: {
      mpv_set_property_string(mpv_, "pause", "yes");
      int r = SeekTo(0);
      if (r == kPlaybackOk) stopped_ = true;
      return r;
    }
    case PlaybackCommand::Verb::Window:
      return ShowWindow();
    case PlaybackCommand::Verb::Seek:
      stopped_ = false;  // a chosen position: play goes on from there
      if (cmd.seekTo == PlaybackCommand::SeekTo::Start) return SeekTo(0);
      if (cmd.seekTo == PlaybackCommand::SeekTo::End) return SeekTo(LengthMs());
      return SeekTo(cmd.seekMs);
    case PlaybackCommand::Verb::Status: {
      std::string answer;
      if (cmd.query == PlaybackCommand::Query::Length) {
        answer = std::to_string(LengthMs());
      } else if (cmd.query == PlaybackCommand::Query::Position) {
        answer = std::to_string(PositionMs());
      } else if (Stopped()) {
        answer = "stopped";
      } else {
        answer = FlagProperty(mpv_, "pause") ? "paused" : "playing";
      }
      if (reply) *reply = std::move(answer);
      return kPlaybackOk;
    }
    default:
      return kPlaybackBadCommand;
  }
}

void MpvDevice::EngineCommandForTest(const std::vector<std::string>& words) {
  if (!mpv_) return;
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  mpv_command(mpv_, argv.data());
}

std::string MpvDevice::EnginePropertyForTest(const char* name) {
  if (!mpv_) return "";
  char* value = mpv_get_property_string(mpv_, name);
  std::string text = value ? value : "";
  mpv_free(value);
  return text;
}

void UseMpvDevice() {
  static std::unique_ptr<MpvDevice> device;
  if (!device) {
    const char* headless = std::getenv("KIRVO_PLAYBACK_HEADLESS");
    MpvDeviceOptions options;
    options.headless = headless && std::strcmp(headless, "1") == 0;
    device = std::make_unique<MpvDevice>(options);
  }
  SetPlaybackDevice(device.get());
}

}  // namespace playback
