// The position display, capture into the editor's time fields, and ten-second steps.
//
// A status query that fails (above all when no video is open) leaves everything as
// it is: the label, the trackbar and the fields keep what they show, and no step is
// taken. A failed query has no position to show, and writing 0 would wipe the
// display and a time the user typed.
#include "preview/position.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "playback/device.h"
#include "preview/player.h"
#include "timetext/time_text.h"
#include "ui/ids.h"

namespace preview {

bool QueryPlaybackNumber(const char* command, std::int32_t* value) {
  std::string reply;
  if (playback::SendPlaybackCommand(command, &reply) != playback::kPlaybackOk) return false;
  *value = entries::ParseDecimal(reply.c_str());
  return true;
}

namespace {

constexpr std::int32_t kStepMs = 10000;

bool QueryPosition(std::int32_t* p) { return QueryPlaybackNumber("status kirvo position", p); }

struct Split {
  std::int32_t seconds, hours, minutes, secs, millis;
};

Split SplitPosition(std::int32_t p) {
  Split s;
  s.seconds = p / 1000;
  s.millis = p % 1000;
  s.hours = s.seconds / 3600;
  s.minutes = (s.seconds / 60) % 60;
  s.secs = s.seconds % 60;
  return s;
}

void Capture(plat::Window dlg, int hoursId, int minutesId, int secondsId, int millisId) {
  std::int32_t p;
  if (!QueryPosition(&p)) return;
  Split s = SplitPosition(p);
  char text[16];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(s.hours));
  plat::SetDlgItemText(dlg, hoursId, text);
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(s.minutes));
  plat::SetDlgItemText(dlg, minutesId, text);
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(s.secs));
  plat::SetDlgItemText(dlg, secondsId, text);
  std::snprintf(text, sizeof text, "%03d", static_cast<int>(s.millis));
  plat::SetDlgItemText(dlg, millisId, text);
}

}  // namespace

void UpdatePositionDisplay(plat::Window dlg) {
  std::int32_t p;
  if (!QueryPosition(&p)) return;
  Split s = SplitPosition(p);
  // To the millisecond, so that a frame step shows the frame's own time.
  char label[48];
  std::snprintf(label, sizeof label, "%02d:%02d:%02d.%03d", static_cast<int>(s.hours), static_cast<int>(s.minutes),
                static_cast<int>(s.secs), static_cast<int>(s.millis));
  plat::SetDlgItemText(dlg, ids::kPositionLabel, label);
  // Setting the position raises no scroll message, so no seek follows.
  plat::TrackSetPos(plat::GetDlgItem(dlg, ids::kPositionTrackbar), s.seconds, true);
}

void CaptureStartTime(plat::Window dlg) {
  Capture(dlg, ids::kStartHours, ids::kStartMinutes, ids::kStartSeconds, ids::kStartMillis);
}

void CaptureEndTime(plat::Window dlg) {
  Capture(dlg, ids::kEndHours, ids::kEndMinutes, ids::kEndSeconds, ids::kEndMillis);
}

void StepBack(plat::Window) {
  std::int32_t p;
  if (!QueryPosition(&p)) return;
  // Within the first ten seconds the button does nothing (it does not go to 0).
  if (p > kStepMs) SendSeek(static_cast<long long>(p) - kStepMs);
}

void StepForward(plat::Window) {
  std::int32_t length, p;
  if (!QueryPlaybackNumber("status kirvo length", &length) || !QueryPosition(&p)) return;
  // At least a second must be left; the step itself is ten seconds, and may pass
  // the end. Wide arithmetic: no wrap-around near the 32-bit limit.
  if (static_cast<long long>(p) + 1000 > length) return;
  SendSeek(static_cast<long long>(p) + kStepMs);
}

}  // namespace preview
