#include "timeline/strip_logic.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace timeline {

namespace {

constexpr int64_t kMillion = 1000000;  // framesPer1000s · ms / kMillion = frames

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Frames are counted to within 2^63: times below about three years at 1000 fps.
constexpr int64_t kLongestMs = int64_t{1} << 36;

int64_t Bounded(int64_t ms) { return std::clamp<int64_t>(ms, 0, kLongestMs); }

// The millisecond at or before the start of frame n.
int64_t FrameStart(int64_t n, int64_t f) { return FloorDiv(n * kMillion, f); }
// The first frame whose start (as FrameStart gives it) is at or after ms.
int64_t FrameAtOrAfter(int64_t ms, int64_t f) { return CeilDiv(ms * f, kMillion); }

}  // namespace

double MsAt(const View& v, double x) { return v.startMs + x * v.msPerPixel; }
double XAt(const View& v, double ms) { return (ms - v.startMs) / v.msPerPixel; }

View Clamp(View v, int64_t lengthMs) {
  v.widthPx = std::max(1, v.widthPx);
  double length = static_cast<double>(std::max<int64_t>(lengthMs, 1));
  double coarsest = std::max(kFinestMsPerPixel, length / v.widthPx);
  if (!(v.msPerPixel >= kFinestMsPerPixel)) v.msPerPixel = kFinestMsPerPixel;  // NaN as well
  v.msPerPixel = std::min(v.msPerPixel, coarsest);
  double lastStart = std::max(0.0, length - v.widthPx * v.msPerPixel);
  if (!(v.startMs >= 0)) v.startMs = 0;
  v.startMs = std::min(v.startMs, lastStart);
  return v;
}

View ZoomAround(const View& v, double x, double factor, int64_t lengthMs) {
  double at = MsAt(v, x);
  View z = v;
  z.msPerPixel = v.msPerPixel * factor;
  z = Clamp(z, lengthMs);  // the scale first, then the start for it
  z.startMs = at - x * z.msPerPixel;
  return Clamp(z, lengthMs);
}

View ScrollBy(const View& v, double pixels, int64_t lengthMs) {
  View s = v;
  s.startMs += pixels * v.msPerPixel;
  return Clamp(s, lengthMs);
}

View Follow(const View& v, int64_t positionMs, int64_t lengthMs) {
  double span = v.widthPx * v.msPerPixel;
  double p = static_cast<double>(positionMs);
  if (p >= v.startMs && p <= v.startMs + 0.9 * span) return v;
  View f = v;
  f.startMs = p - 0.1 * span;
  return Clamp(f, lengthMs);
}

View Opening(int widthPx, int64_t lengthMs) {
  View v;
  v.widthPx = std::max(1, widthPx);
  v.msPerPixel = static_cast<double>(std::min<int64_t>(std::max<int64_t>(lengthMs, 1), 30000)) / v.widthPx;
  return Clamp(v, lengthMs);
}

int AssignLanes(std::span<Block> blocks) {
  std::vector<size_t> order;
  order.reserve(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].startMs >= 0) {
      order.push_back(i);
    } else {
      blocks[i].lane = -1;
    }
  }
  auto earlier = [&](size_t a, size_t b) {
    return blocks[a].startMs != blocks[b].startMs ? blocks[a].startMs < blocks[b].startMs
                                                  : blocks[a].endMs < blocks[b].endMs;
  };
  // Tables are mostly in time order already: a look costs far less than a sort.
  if (!std::is_sorted(order.begin(), order.end(), earlier)) std::stable_sort(order.begin(), order.end(), earlier);
  std::vector<int64_t> laneEnd;  // where the last block of each lane ends
  for (size_t i : order) {
    Block& b = blocks[i];
    int64_t end = std::max(b.endMs, b.startMs);
    size_t lane = 0;
    while (lane < laneEnd.size() && laneEnd[lane] > b.startMs) ++lane;
    if (lane == laneEnd.size()) laneEnd.push_back(end);
    laneEnd[lane] = end;
    b.lane = static_cast<int>(lane);
  }
  return std::max<int>(1, static_cast<int>(laneEnd.size()));
}

Hit HitTest(const View& v, const Lanes& lanes, std::span<const Block> blocks, double x, double y) {
  Hit best;
  if (lanes.height <= 0 || y < lanes.top) return best;
  int lane = static_cast<int>((y - lanes.top) / lanes.height);
  if (lane >= lanes.count) return best;
  double bestDistance = 0;
  bool bestInside = false;
  for (const Block& b : blocks) {
    if (b.lane != lane || b.startMs < 0) continue;
    double xs = XAt(v, static_cast<double>(b.startMs)), xe = XAt(v, static_cast<double>(b.endMs));
    if (x < xs - kEdgePx || x > xe + kEdgePx) continue;
    // A narrow block keeps its middle third to be moved by.
    double zone = std::min(kEdgePx, (xe - xs) / 3);
    struct Candidate {
      Part part;
      double distance;
      bool inside;  // on the block's side of the edge
    } candidates[] = {{Part::StartEdge, std::abs(x - xs), x >= xs}, {Part::EndEdge, std::abs(x - xe), x <= xe}};
    for (const Candidate& c : candidates) {
      if (c.distance > std::max(zone, 1.0)) continue;
      bool better = best.part == Part::None || best.part == Part::Body || c.distance < bestDistance ||
                    (c.distance == bestDistance && c.inside && !bestInside);
      if (better) {
        best = {c.part, b.row};
        bestDistance = c.distance;
        bestInside = c.inside;
      }
    }
    if (best.part == Part::None && x >= xs && x <= xe) best = {Part::Body, b.row};
  }
  return best;
}

int64_t SnapToFrame(int64_t ms, const Snap& snap) {
  ms = Bounded(ms);
  int64_t f = snap.framesPer1000s;
  if (f <= 0) return ms;
  // The nearest frame start: frame n starts at n · 10^6 / f ms.
  int64_t n = FloorDiv(ms * f + kMillion / 2, kMillion);
  return Bounded(FrameStart(n, f));
}

Times DragTo(const Drag& drag, double pointerMs, const Snap& snap) {
  Times t{drag.startMs, drag.endMs};
  if (!std::isfinite(pointerMs)) return t;
  int64_t f = snap.framesPer1000s;
  int64_t pointer = Bounded(static_cast<int64_t>(std::llround(std::clamp(pointerMs, -1.0, 1e12))));
  switch (drag.part) {
    case Part::StartEdge: {
      // Never at or past the end: at most the last frame start before it.
      int64_t latest = f > 0 ? FrameStart(FrameAtOrAfter(drag.endMs, f) - 1, f) : drag.endMs - 1;
      t.startMs = std::clamp<int64_t>(SnapToFrame(pointer, snap), 0, std::max<int64_t>(0, latest));
      break;
    }
    case Part::EndEdge: {
      int64_t earliest = f > 0 ? FrameStart(FrameAtOrAfter(drag.startMs + 1, f), f) : drag.startMs + 1;
      t.endMs = std::max(SnapToFrame(pointer, snap), earliest);
      break;
    }
    case Part::Body: {
      int64_t length = drag.endMs - drag.startMs;
      int64_t moved = drag.startMs + static_cast<int64_t>(std::llround(pointerMs - drag.pressMs));
      t.startMs = SnapToFrame(moved, snap);
      t.endMs = t.startMs + length;
      break;
    }
    case Part::None:
      break;
  }
  return t;
}

}  // namespace timeline
