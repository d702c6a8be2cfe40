// The video player: every operation is one or more command texts to the playback
// device under the alias "kirvo". The player keeps no state of its own; it asks the
// device or simply sends its command.
#include "preview/player.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "encoding/codepage.h"
#include "playback/device.h"
#include "preview/position.h"
#include "preview/video_subtitles.h"
#include "subfiles/opening.h"
#include "timetext/time_text.h"
#include "ui/ids.h"

namespace preview {

namespace {
MediaObserver g_mediaObserver = nullptr;
}  // namespace

void SetMediaObserver(MediaObserver observer) { g_mediaObserver = observer; }

void OpenVideo(plat::Window dlg) {
  std::string path;
  if (!subfiles::ChooseFileToOpen(dlg, &path, "video")) return;  // cancelled: whatever plays goes on
  OpenVideoFile(dlg, path);
}

bool OpenVideoFile(plat::Window dlg, const std::string& path, const std::string& failurePrefix) {
  playback::SendPlaybackCommand("close kirvo");
  StopVideoSubtitles(dlg);
  if (g_mediaObserver) g_mediaObserver(dlg, std::string(), 0);
  // The path travels as a bound parameter, never inside the command text.
  int code = playback::SendPlaybackCommand("open ? type mpegvideo alias kirvo notify", {path}, nullptr);
  if (code != playback::kPlaybackOk) {
    // The timer is left alone: after an earlier video it keeps ticking.
    std::string text = failurePrefix;
    text += playback::PlaybackErrorText(code);
    plat::MessageBox(dlg, text, plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
    return false;
  }
  playback::SendPlaybackCommand("set kirvo time format milliseconds");
  std::string reply;
  playback::SendPlaybackCommand("status kirvo length", &reply);
  std::int32_t length = entries::ParseDecimal(reply.c_str());

  // Whole seconds; the range's maximum keeps only the low 16 bits.
  plat::Window bar = plat::GetDlgItem(dlg, ids::kPositionTrackbar);
  int maxSeconds = static_cast<int>(static_cast<std::uint32_t>(length / 1000) & 0xFFFFu);
  plat::TrackSetRange(bar, 0, maxSeconds, false);
  plat::TrackSetPageSize(bar, 1);
  plat::TrackSetTicFreq(bar, 1);

  // The table's subtitles are on the first frame already.
  StartVideoSubtitles(dlg);
  playback::SendPlaybackCommand("window kirvo");
  playback::SendPlaybackCommand("play kirvo");
  plat::SetTimer(dlg, ids::kPositionTimer, 200);
  VideoPositionMoved();
  if (g_mediaObserver) g_mediaObserver(dlg, path, length);
  return true;
}

namespace {
constexpr TransportCommand kTransportCommands[] = {
    {ids::kResume, "resume kirvo"},
    {ids::kPause, "pause kirvo"},
    {ids::kSeekStart, "seek kirvo to start"},
    {ids::kSeekEnd, "seek kirvo to end"},
};
}  // namespace

std::span<const TransportCommand> TransportCommands() { return kTransportCommands; }

void SendTransportCommand(plat::Window, int buttonId) {
  for (const TransportCommand& row : kTransportCommands) {
    if (row.id == buttonId) playback::SendPlaybackCommand(row.command);
  }
  VideoPositionMoved();
}

void TogglePlayPause(plat::Window) {
  std::string mode;
  if (playback::SendPlaybackCommand("status kirvo mode", &mode) != playback::kPlaybackOk) return;
  playback::SendPlaybackCommand(mode == "playing" ? "pause kirvo" : "resume kirvo");
  VideoPositionMoved();
}

void StepFrameBack(plat::Window dlg) {
  if (playback::SendPlaybackCommand("step kirvo reverse") == playback::kPlaybackOk) UpdatePositionDisplay(dlg);
  VideoPositionMoved();
}

void StepFrameForward(plat::Window dlg) {
  if (playback::SendPlaybackCommand("step kirvo") == playback::kPlaybackOk) UpdatePositionDisplay(dlg);
  VideoPositionMoved();
}

void CloseVideo(plat::Window dlg) {
  plat::KillTimer(dlg, ids::kPositionTimer);
  playback::SendPlaybackCommand("stop kirvo");
  playback::SendPlaybackCommand("close kirvo");
  StopVideoSubtitles(dlg);
  if (g_mediaObserver) g_mediaObserver(dlg, std::string(), 0);
}

void ShutDownPlayer(plat::Window dlg) { CloseVideo(dlg); }

void SeekFromTrackbar(plat::Window, plat::Window trackbar) {
  SendSeek(static_cast<long long>(plat::TrackGetPos(trackbar)) * 1000);
}

void SendSeek(long long ms) {
  char command[64];
  std::snprintf(command, sizeof command, "seek kirvo to %lld", ms);
  playback::SendPlaybackCommand(command);
  VideoPositionMoved();
}

}  // namespace preview
