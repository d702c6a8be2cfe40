// The video player: commands to the playback device under the alias "kirvo", the
// position trackbar and the position timer.
#pragma once

#include <span>
#include <string>

#include "winapi/window.h"

namespace preview {

void OpenVideo(plat::Window dlg);
// Told of every media file the player opens (with its path and length) and of every
// close (with an empty path): the timeline strip follows the player.
using MediaObserver = void (*)(plat::Window dlg, const std::string& path, long long lengthMs);
void SetMediaObserver(MediaObserver observer);
// Opens and plays the video at path (what OpenVideo does once a video is chosen).
// False when the device refused it: the message box then says why, after
// failurePrefix (code-page text, empty or ending in a line break).
bool OpenVideoFile(plat::Window dlg, const std::string& path, const std::string& failurePrefix = std::string());
// The transport buttons 124 (resume), 125 (pause), 126 (seek to start) and 127
// (seek to end), each with the command text it sends.
struct TransportCommand {
  int id;
  const char* command;
};
std::span<const TransportCommand> TransportCommands();
// Sends the command text of a transport button; any other id sends nothing.
void SendTransportCommand(plat::Window dlg, int buttonId);
// Menu command 214 (F5): pauses a playing video and plays any other.
void TogglePlayPause(plat::Window dlg);
// Menu commands 215 and 216: one frame back or forward, paused; the position
// display shows the new frame's time at once.
void StepFrameBack(plat::Window dlg);
void StepFrameForward(plat::Window dlg);
void CloseVideo(plat::Window dlg);
void ShutDownPlayer(plat::Window dlg);
void SeekFromTrackbar(plat::Window dlg, plat::Window trackbar);
// Sends "seek kirvo to MS" for a position in milliseconds (the trackbar and the
// ten-second steps); the result is not looked at.
void SendSeek(long long ms);

}  // namespace preview
