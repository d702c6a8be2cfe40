// The timeline control: a strip that shows a stretch of a sound (its envelope, or
// its spectrum), a time scale, a play position and blocks in lanes. Its state is a
// model, as every control's is: the program sets what is shown, and the pointer's
// presses, moves, releases and wheel turns come to the dialog as notifications, to
// be interpreted there; a front end only draws the model and passes the pointer on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "winapi/messages.h"

namespace plat {

// A stretch of sound: the lowest and highest sample of its channels mixed, in 16-bit
// units of full scale; min > max where nothing is known (yet).
struct TimelinePeak {
  std::int16_t min = INT16_MAX;
  std::int16_t max = INT16_MIN;
};

// Where a timeline's sound comes from. Read on the program's thread, never waits.
class TimelineSound {
 public:
  virtual ~TimelineSound() = default;
  // One peak a pixel: pixel i covers [fromMs + i·msPerPixel, fromMs + (i+1)·msPerPixel).
  virtual void Peaks(double fromMs, double msPerPixel, std::span<TimelinePeak> out) const = 0;
  // The spectrum of the same pixels, `bands` levels from low to high frequency each
  // (0 silent .. 255 loud), band-major by pixel; false when it cannot be had.
  virtual bool Spectrum(double fromMs, double msPerPixel, int pixels, int bands, std::vector<std::uint8_t>* out) const {
    (void)fromMs;
    (void)msPerPixel;
    (void)pixels;
    (void)bands;
    (void)out;
    return false;
  }
  // Grows whenever more of the sound is known: a view draws again when it changed.
  virtual std::uint64_t Version() const = 0;
};

struct TimelineBlock {
  int row = 0;  // the table row it stands for
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  int lane = 0;
  std::string label;  // UTF-8
  bool selected = false;
};

struct TimelineModel {
  double startMs = 0;  // the time at the left edge
  double msPerPixel = 10;
  std::int64_t lengthMs = 0;
  std::int64_t positionMs = -1;  // the play position; -1: none shown
  std::vector<TimelineBlock> blocks;
  int lanes = 1;
  const TimelineSound* sound = nullptr;  // the program's; null: none
  std::string message;                   // UTF-8, shown where the sound would be ("音声がありません")
  bool spectrum = false;                 // the spectrum instead of the envelope
  int widthPx = 0, heightPx = 0;         // the strip's size as the front end has it
};

// The model (an empty one for a control of another kind).
const TimelineModel& TimelineOf(Window ctl);
void TimelineSetView(Window ctl, double startMs, double msPerPixel);
void TimelineSetPosition(Window ctl, std::int64_t positionMs);
void TimelineSetBlocks(Window ctl, std::vector<TimelineBlock> blocks, int lanes);
// The sound (the caller keeps it alive until it sets another or null), its length
// and the message shown instead of it.
void TimelineSetSound(Window ctl, const TimelineSound* sound, std::int64_t lengthMs, std::string message);
void TimelineSetSpectrum(Window ctl, bool spectrum);
// Asks the view to draw again (more of the sound is known).
void TimelineRedraw(Window ctl);

// The strip's layout of lanes, which the front end draws and hit-testing uses: the
// time scale on top, the lanes of blocks at the bottom, the sound between.
struct TimelineLayout {
  int scaleHeight = 14;
  int laneTop = 0;
  int laneHeight = 16;
};
TimelineLayout TimelineLayoutOf(const TimelineModel& m);

// What the pointer did, notified to the dialog as kMsgNotify with code
// kTlnPointer and l pointing to a TimelineNotify.
constexpr int kTlnPointer = -1200;
constexpr int kTlnResized = -1201;  // the strip's size changed (TimelineOf says to what)
enum class PointerAction : std::uint8_t { Press, Move, Release, Wheel };
struct TimelinePointer {
  PointerAction action = PointerAction::Press;
  double x = 0, y = 0;  // pixels from the strip's top left
  bool ctrl = false, shift = false;
  double wheelSteps = 0;  // Wheel: notches, positive away from the user
};
struct TimelineNotify {
  NotifyHeader header;
  TimelinePointer pointer;
};
// What the pointer did on the strip, as the user did it.
void UserTimelinePointer(Window ctl, const TimelinePointer& pointer);
// The front end gave the strip this size, in pixels.
void UserTimelineResize(Window ctl, int widthPx, int heightPx);

}  // namespace plat

namespace plat {

// Shows a control below the dialog's client area, the dialog growing by its height
// and a gap above it, or hides it, the dialog shrinking back by as much; while it
// is shown, a resize by the user never takes the dialog below it. The control keeps
// its height (its template's).
void ShowControlBelow(Window ctl, bool show);
// The client area's least size: the template's, with the controls shown below it.
void DialogMinimumClientSize(Window dlg, int* width, int* height);
// How much of the client area's height the controls shown below it take (the size
// a dialog keeps between runs leaves them out).
int HeightBelowTemplate(Window dlg);

}  // namespace plat
