// The libmpv playback device.
//
// Behaviour of the commands, as a player user expects it:
// - open: the file must exist and be a regular file holding one video; mpv loads it
//   paused, and the device waits (bounded) for the load, refusing files without a
//   moving picture (audio only, still images) and every file that names further
//   files (playlists, mpv EDL, cue sheets, concat lists, folders, archives).
// - window: shows the video window (the front end's video surface, made once)
//   beside the main dialog. The engine draws into that one window for the device's
//   whole life: its video output is set once, when the engine starts, and never
//   switched. Closing the window by hand pauses and hides it; the file stays loaded,
//   and play or resume shows it again.
// - play, resume: play on; at the end or after "stop", from the start.
// - pause: pause. stop: pause and go back to the start (the file stays loaded).
// - seek: keeps playing or paused as before; a position past the end goes to the
//   end, a negative one to the start. Until mpv has landed, the position is the
//   seek's target.
// - step: pauses and shows the next frame, or with "reverse" the previous one; it
//   returns once that frame is on screen (bounded), so the position is its time.
// - subtitles: the bound ASS document replaces the subtitles drawn over the video
//   (an empty document removes them); the video goes on as it was. A document mpv
//   cannot read is refused, and the subtitles drawn stay.
// - close: unloads the file and hides the window; the engine is kept for the next
//   open. If mpv shuts down by itself, it is made anew at the next open.
// - status length|position: decimal milliseconds; status mode: playing, paused,
//   stopped; status width|height: the picture's size in pixels; status frame rate:
//   the video's frames a second in thousandths, as its container gives them, else
//   as mpv measures them while it plays (0 when neither is known).
//
// Sound goes to the first output that works, and to none (mpv's null output, which
// keeps the clock running) on a machine without a sound device.
#include "mpv/mpv_device.h"

#include <fcntl.h>
#include <mpv/client.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "winapi/video_surface.h"
#include "winapi/view.h"
#include "winapi/window.h"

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

// The dialog the video window belongs to: the program's first (main) dialog, or
// null when there is none.
plat::Window OwnerDialog() {
  std::vector<plat::Window> dialogs = plat::AllDialogs();
  return dialogs.empty() ? nullptr : dialogs.front();
}

}  // namespace

plat::Rect VideoWindowPlace(const plat::Rect& desk, const plat::Rect* owner, int width, int height) {
  if (width <= 0 || height <= 0) {
    width = 640;
    height = 360;
  }
  // The picture's own size, made smaller (never larger) to fit two thirds of the
  // screen's width and height.
  const int deskWidth = desk.right - desk.left, deskHeight = desk.bottom - desk.top;
  const long long maxWidth = std::max(64, deskWidth * 2 / 3), maxHeight = std::max(48, deskHeight * 2 / 3);
  long long w = width, h = height;
  if (w > maxWidth) {
    h = h * maxWidth / w;
    w = maxWidth;
  }
  if (h > maxHeight) {
    w = w * maxHeight / h;
    h = maxHeight;
  }
  w = std::max<long long>(w, 1);
  h = std::max<long long>(h, 1);
  // A gap for the frames that a window manager draws around both windows.
  constexpr int kGap = 16;
  long long x = desk.left + (deskWidth - w) / 2, top = desk.top + (deskHeight - h) / 2;
  if (owner) {
    // Beside the owner, level with its top, on the side with more room; where that
    // side is narrower than the window, the window overlaps the owner rather than
    // leave the screen.
    const int right = desk.right - owner->right - kGap, left = owner->left - desk.left - kGap;
    x = right >= left ? std::min<long long>(owner->right + kGap, desk.right - w)
                      : std::max<long long>(desk.left, owner->left - kGap - w);
    top = std::clamp<long long>(owner->top, desk.top, std::max<long long>(desk.top, desk.bottom - h));
  }
  return plat::Rect{static_cast<int>(x), static_cast<int>(top), static_cast<int>(x + w), static_cast<int>(top + h)};
}

namespace {

// The last part of a path, for the window's title.
std::string FileName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when the file's first bytes are text: every video container is binary, and
// a text file that mpv would open (a playlist, an mpv EDL file, a cue sheet, a
// concat or HLS list, a SMIL or DASH document) is a list of further files. Only
// the raw YUV4MPEG stream starts with a line of text, and it is binary after it.
bool LooksLikeText(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char head[4096];
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n <= 0) return false;
  std::string_view bytes(reinterpret_cast<const char*>(head), static_cast<std::size_t>(n));
  if (bytes.starts_with("YUV4MPEG2 ")) return false;
  for (unsigned char c : bytes) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
    if (c == 0x7F) return false;
  }
  return true;
}

// Demuxers that play pieces of other files or expand into further entries.
bool IsListFormat(const char* format) {
  static constexpr std::string_view kLists[] = {"edl", "cue",  "playlist", "libarchive", "mf",
                                                "hls", "dash", "concat",   "disc",       "timeline"};
  if (!format) return false;
  for (std::string_view list : kLists) {
    if (list == format) return true;
  }
  return false;
}

// What libavformat may read a file with: only demuxers that read the one file they
// are given (containers, bare streams, sound and single pictures, which are then
// refused with a reason of their own, and the ASS document of the subtitles drawn
// over the video), each checked after probing and before it reads anything. Left
// out are those that open files a file names: HLS, DASH, ffconcat lists, numbered
// image sequences, VobSub indexes, SDP descriptions. What they open on their own
// can only be a file.
constexpr char kLavfOptions[] =
    "format_whitelist=[avi,mov,matroska,mpeg,mpegts,mpegtsraw,flv,live_flv,asf,ogg,rm,nut,mxf,dv,wtv,nuv,gxf,ivf,"
    "smjpeg,mpjpeg,yuv4mpegpipe,gif,apng,bink,smk,flic,roq,thp,psxstr,nsv,vivo,r3d,film_cpk,pva,ty,xmv,"
    "mpegvideo,m4v,h261,h263,h264,hevc,vc1,cavsvideo,dirac,obu,av1,avs2,avs3,mjpeg,dnxhd,"
    "mp3,aac,ac3,eac3,dts,dtshd,truehd,mlp,flac,wav,w64,aiff,caf,au,voc,mpc,mpc8,wv,tta,ape,amr,loas,"
    "png_pipe,jpeg_pipe,bmp_pipe,webp_pipe,gif_pipe,tiff_pipe,qoi_pipe,jpegls_pipe,jpegxl_pipe,j2k_pipe,"
    "dpx_pipe,exr_pipe,pam_pipe,pbm_pipe,pgm_pipe,ppm_pipe,pcx_pipe,psd_pipe,sgi_pipe,sunrast_pipe,svg_pipe,"
    "xbm_pipe,xpm_pipe,xwd_pipe,ass],protocol_whitelist=file,enable_drefs=0";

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
  plat::VideoSurface* surface = options_.headless ? nullptr : plat::CurrentVideoSurface();
  std::uint64_t wid = surface ? surface->NativeId() : 0;
  std::string widText = std::to_string(wid);
  const char* ao = options_.headless ? "null" : options_.audioOutput.c_str();
  struct {
    const char* name;
    const char* value;
  } settings[] = {
      // The one video output of the engine's life, drawing into the surface; kept
      // while no file is loaded, so the window is never made anew.
      {"vo", wid ? options_.videoOutputs.c_str() : "null"},
      {"wid", wid ? widText.c_str() : "-1"},
      {"force-window", wid ? "yes" : "no"},
      {"ao", ao},
      {"idle", "yes"},
      {"keep-open", "yes"},
      {"pause", "yes"},
      {"hr-seek", "yes"},
      {"sid", "no"},  // only the subtitles the program hands over are drawn
      {"sub-auto", "no"},
      {"sub-ass-override", "no"},
      {"audio-file-auto", "no"},
      {"cover-art-auto", "no"},
      // Nothing that a file says may open another file. Every file is read through
      // libavformat, within the demuxers that read one file: mpv's own list readers
      // (playlists, EDL, cue sheets, archives, ordered Matroska chapters) are never
      // tried, and a list libavformat knows is refused before it opens a file it names.
      {"demuxer", "lavf"},
      {"demuxer-lavf-o", kLavfOptions},
      {"access-references", "no"},
      {"ordered-chapters", "no"},
      {"load-unsafe-playlists", "no"},
      {"load-scripts", "no"},
      {"ytdl", "no"},
      {"osc", "no"},
      // Keys are the program's: mpv loads none of its own bindings, and its window
      // takes no key, which reaches the video window and its menu keys instead.
      {"input-builtin-bindings", "no"},
      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"},
      {"input-cursor", "no"},
      {"cursor-autohide", "no"},
  };
  // Every setting holds, or the engine does not start: none of the ones above may be
  // left out silently (an output list mpv cannot read included).
  bool accepted = true;
  for (const auto& s : settings) accepted = mpv_set_option_string(mpv, s.name, s.value) >= 0 && accepted;
  if (!accepted || mpv_initialize(mpv) < 0) {
    mpv_terminate_destroy(mpv);
    return false;
  }
  mpv_ = mpv;
  if (surface) {
    surface_ = surface;
    surface_->SetClosedByUser([this] { WindowClosedByUser(); });
  }
  return true;
}

void MpvDevice::DestroyHandle() {
  if (surface_) {
    surface_->SetClosedByUser(nullptr);
    surface_->Hide();
    surface_ = nullptr;
  }
  if (mpv_) mpv_terminate_destroy(mpv_);
  mpv_ = nullptr;
  loaded_ = false;
  seekPending_ = false;
  subtitleTrack_ = -1;
}

void MpvDevice::ShutDown() {
  Close();
  DestroyHandle();
}

void MpvDevice::WindowClosedByUser() {
  if (mpv_ && loaded_) mpv_set_property_string(mpv_, "pause", "yes");
  hiddenByUser_ = true;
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

bool MpvDevice::NextEvent(double timeoutSeconds) {
  mpv_event* e = mpv_wait_event(mpv_, timeoutSeconds);
  if (e->event_id == MPV_EVENT_SHUTDOWN) {
    DestroyHandle();
    return false;
  }
  HandleEvent(e);
  return e->event_id != MPV_EVENT_NONE;
}

void MpvDevice::DrainEvents() {
  while (mpv_ && NextEvent(0)) {
  }
}

int MpvDevice::Open(const std::string& alias, const std::string& file) {
  if (!alias_.empty()) return kPlaybackAliasInUse;
  struct stat st;
  if (file.empty()) return kPlaybackFileNotFound;
  if (::stat(file.c_str(), &st) != 0) return errno == EACCES ? kPlaybackNotPlayable : kPlaybackFileNotFound;
  if (!S_ISREG(st.st_mode)) return kPlaybackNotAFile;
  // A list of other files is refused before mpv reads any of them.
  if (LooksLikeText(file)) return kPlaybackNotPlayable;
  if (!EnsureHandle()) return kPlaybackEngineFailed;

  // Start each file paused, with nothing of the last one left.
  mpv_set_property_string(mpv_, "pause", "yes");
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
  if (outcome == kPlaybackOk) {
    char* format = mpv_get_property_string(mpv_, "file-format");
    if (IsListFormat(format)) outcome = kPlaybackNotPlayable;
    mpv_free(format);
  }
  if (outcome == kPlaybackOk && !HasMovingPicture(mpv_)) outcome = kPlaybackNoVideo;
  if (outcome != kPlaybackOk) {
    // Also drops the entries a playlist or folder expanded into.
    Command(mpv_, {"stop"});
    return outcome;
  }
  alias_ = alias;
  title_ = FileName(file) + " - Kirvo Ridaziz";
  entryId_ = id;
  loaded_ = true;
  stopped_ = false;
  seekPending_ = false;
  subtitleTrack_ = -1;
  lastPositionMs_ = 0;
  lengthMs_ = 0;
  LengthMs();
  return kPlaybackOk;
}

int MpvDevice::Close() {
  alias_.clear();
  if (mpv_ && loaded_) Command(mpv_, {"stop"});
  if (surface_) surface_->Hide();
  hiddenByUser_ = false;
  loaded_ = false;
  seekPending_ = false;
  subtitleTrack_ = -1;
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

long long MpvDevice::SizeProperty(const char* name) {
  std::int64_t value = 0;
  if (mpv_get_property(mpv_, name, MPV_FORMAT_INT64, &value) < 0 || value < 0) return 0;
  return value;
}

long long MpvDevice::FrameRateThousandths() {
  for (const char* name : {"container-fps", "estimated-vf-fps"}) {
    double fps = 0;
    if (mpv_get_property(mpv_, name, MPV_FORMAT_DOUBLE, &fps) < 0 || !std::isfinite(fps) || fps <= 0) continue;
    // A thousand frames a second at most: a container's odd figure is no rate.
    if (fps > 1000) continue;
    return std::llround(fps * 1000);
  }
  return 0;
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

int MpvDevice::Step(bool reverse) {
  // A seek still under way lands first, so the step starts from its frame.
  auto deadline = Clock::now() + std::chrono::seconds(1);
  while (mpv_ && seekPending_ && Clock::now() < deadline) NextEvent(0.02);
  if (!mpv_ || !loaded_) return kPlaybackNoFileLoaded;
  mpv_set_property_string(mpv_, "pause", "yes");
  double before = -1;
  mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &before);
  if (Command(mpv_, {reverse ? "frame-back-step" : "frame-step"}) < 0) return kPlaybackCommandFailed;
  seekPending_ = false;
  stopped_ = false;
  // Done when the frame has changed and mpv has paused on it again; at either end
  // of the file there is no other frame, and the wait ends at its bound.
  deadline = Clock::now() + std::chrono::seconds(1);
  while (mpv_ && Clock::now() < deadline) {
    NextEvent(0.01);
    if (!mpv_) break;
    double now = -1;
    if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &now) >= 0 && now != before &&
        FlagProperty(mpv_, "pause"))
      break;
    if (!reverse && FlagProperty(mpv_, "eof-reached")) break;
  }
  return mpv_ ? kPlaybackOk : kPlaybackEngineFailed;
}

int MpvDevice::SetSubtitles(const std::string& document) {
  const long long old = subtitleTrack_;
  long long track = -1;
  if (!document.empty()) {
    // mpv reads the document from memory; the new track is selected before the old
    // one goes, so nothing flickers and the video goes on as it was. A document mpv
    // refuses leaves the old track shown, and still ours to replace or remove.
    std::string url = "memory://" + document;
    if (Command(mpv_, {"sub-add", url.c_str(), "select", "kirvo"}) < 0) return kPlaybackCommandFailed;
    std::int64_t sid = -1;
    if (mpv_get_property(mpv_, "sid", MPV_FORMAT_INT64, &sid) >= 0) track = sid;
  }
  subtitleTrack_ = track;
  if (old >= 0 && old != track) {
    std::string oldId = std::to_string(old);
    Command(mpv_, {"sub-remove", oldId.c_str()});
  }
  return kPlaybackOk;
}

bool MpvDevice::Stopped() { return stopped_ || FlagProperty(mpv_, "eof-reached"); }

int MpvDevice::Play() {
  if (hiddenByUser_) ShowWindow();
  if (Stopped()) {
    int r = SeekTo(0);
    if (r != kPlaybackOk) return r;
  }
  stopped_ = false;
  return mpv_set_property_string(mpv_, "pause", "no") < 0 ? kPlaybackCommandFailed : kPlaybackOk;
}

int MpvDevice::ShowWindow() {
  hiddenByUser_ = false;
  if (!surface_ || surface_->IsShown()) return kPlaybackOk;
  plat::Window owner = OwnerDialog();
  plat::Rect ownerRect;
  if (owner) ownerRect = plat::GetWindowRect(owner);
  surface_->Show(VideoWindowPlace(plat::GetDesktopRect(), owner ? &ownerRect : nullptr,
                                  static_cast<int>(SizeProperty("dwidth")), static_cast<int>(SizeProperty("dheight"))),
                 title_, owner);
  return kPlaybackOk;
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
    case PlaybackCommand::Verb::Step:
      return Step(cmd.reverse);
    case PlaybackCommand::Verb::Subtitles:
      return SetSubtitles(cmd.file);
    case PlaybackCommand::Verb::Status: {
      std::string answer;
      switch (cmd.query) {
        case PlaybackCommand::Query::Length:
          answer = std::to_string(LengthMs());
          break;
        case PlaybackCommand::Query::Position:
          answer = std::to_string(PositionMs());
          break;
        case PlaybackCommand::Query::Width:
          answer = std::to_string(SizeProperty("width"));
          break;
        case PlaybackCommand::Query::Height:
          answer = std::to_string(SizeProperty("height"));
          break;
        case PlaybackCommand::Query::FrameRate:
          answer = std::to_string(FrameRateThousandths());
          break;
        case PlaybackCommand::Query::Mode:
          answer = Stopped() ? "stopped" : FlagProperty(mpv_, "pause") ? "paused" : "playing";
          break;
      }
      if (reply) *reply = std::move(answer);
      return kPlaybackOk;
    }
    default:
      return kPlaybackBadCommand;
  }
}

namespace {
std::unique_ptr<MpvDevice> g_mpvDevice;
}

void UseMpvDevice() {
  if (!g_mpvDevice) {
    const char* headless = std::getenv("KIRVO_PLAYBACK_HEADLESS");
    MpvDeviceOptions options;
    options.headless = headless && std::strcmp(headless, "1") == 0;
    if (const char* outputs = std::getenv("KIRVO_VIDEO_OUTPUTS"); outputs && *outputs) options.videoOutputs = outputs;
    g_mpvDevice = std::make_unique<MpvDevice>(options);
  }
  SetPlaybackDevice(g_mpvDevice.get());
}

void ShutDownMpvDevice() {
  if (!g_mpvDevice) return;
  if (CurrentPlaybackDevice() == g_mpvDevice.get()) SetPlaybackDevice(nullptr);
  g_mpvDevice->ShutDown();
  g_mpvDevice.reset();
}

}  // namespace playback
