// The timeline strip's arithmetic, with no window: which part of the sound is on
// screen and at what scale, the lanes that keep overlapping subtitles apart, what
// lies under the pointer, and the times a drag gives. The strip's glue and the Qt
// widget build on it; tests drive it directly.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace timeline {

// The visible stretch: the time at the left edge, milliseconds a pixel, the width.
struct View {
  double startMs = 0;
  double msPerPixel = 10;
  int widthPx = 1;
};

inline constexpr double kFinestMsPerPixel = 1.0;  // zoomed in as far as it goes

double MsAt(const View& v, double x);
double XAt(const View& v, double ms);
// Kept within the sound: no further out than the whole of lengthMs on the width, no
// further in than a millisecond a pixel, the left edge within [0, length − width].
View Clamp(View v, int64_t lengthMs);
// The scale multiplied by factor (above 1 out, below 1 in) with the time under x staying under x.
View ZoomAround(const View& v, double x, double factor, int64_t lengthMs);
// Moved by pixels (positive: later).
View ScrollBy(const View& v, double pixels, int64_t lengthMs);
// The view that keeps the play position in sight as it plays: unchanged while it is
// within the middle of the strip, else turned on so that it stands at a tenth of the
// width from the left.
View Follow(const View& v, int64_t positionMs, int64_t lengthMs);
// The whole sound, or the first stretch of it at the opening scale.
View Opening(int widthPx, int64_t lengthMs);

// A row of the table as a block. startMs < 0: a row not timed (not drawn).
struct Block {
  int row = 0;
  int64_t startMs = 0;
  int64_t endMs = 0;
  int lane = -1;
};

// Gives every timed block the lowest lane where it overlaps no other block (a
// block ending where another starts does not overlap it); returns the number of lanes.
int AssignLanes(std::span<Block> blocks);

enum class Part { None, StartEdge, EndEdge, Body };
struct Hit {
  Part part = Part::None;
  int row = -1;
};
// The strip's layout of lanes: the first lane's top and each lane's height, pixels.
struct Lanes {
  int top = 0;
  int height = 16;
  int count = 1;
};
inline constexpr double kEdgePx = 4;  // an edge is grabbed this near
// What lies at (x, y): the edge of a block within kEdgePx (of two edges that meet,
// the one on the pointer's side), else a block's body, else nothing.
Hit HitTest(const View& v, const Lanes& lanes, std::span<const Block> blocks, double x, double y);

// Times snap to the frames of a video: the millisecond at or before each frame's
// start, so that a subtitle starting there is on that frame. framesPer1000s 0: no snap.
struct Snap {
  int64_t framesPer1000s = 0;  // frames a thousand seconds (23976 for 23.976 fps)
};
int64_t SnapToFrame(int64_t ms, const Snap& snap);

struct Drag {
  Part part = Part::None;
  int row = -1;
  int64_t startMs = 0, endMs = 0;  // the row's times when the drag began
  double pressMs = 0;              // where the pointer went down
};
struct Times {
  int64_t startMs = 0;
  int64_t endMs = 0;
  bool operator==(const Times&) const = default;
};
// The row's times with the pointer at pointerMs: an edge follows the pointer (never
// past the other edge), a body moves whole and keeps its length; each snapped, and
// never before 0.
Times DragTo(const Drag& drag, double pointerMs, const Snap& snap);

}  // namespace timeline
