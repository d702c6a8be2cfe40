// The strip's arithmetic: lanes, what lies under the pointer, drags and their
// snapping to frames, zoom, scroll and following the play position.
#include <gtest/gtest.h>

#include <random>

#include "timeline/strip_logic.h"

namespace {

using timeline::Block;
using timeline::Drag;
using timeline::Part;
using timeline::Snap;
using timeline::Times;
using timeline::View;

bool Overlap(const Block& a, const Block& b) { return a.startMs < b.endMs && b.startMs < a.endMs; }

TEST(StripLanes, OverlappingRowsNeverShareALaneAndEachTakesTheLowestFree) {
  std::mt19937 random(3);
  for (int round = 0; round < 20; ++round) {
    std::vector<Block> blocks;
    for (int i = 0; i < 300; ++i) {
      int64_t start = random() % 60000;
      blocks.push_back({i, start, start + 1 + static_cast<int64_t>(random() % 5000), -1});
    }
    blocks.push_back({300, -1, -1, 7});  // a row not timed
    int lanes = timeline::AssignLanes(blocks);
    EXPECT_EQ(blocks.back().lane, -1);
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
      ASSERT_GE(blocks[i].lane, 0);
      ASSERT_LT(blocks[i].lane, lanes);
      for (size_t j = i + 1; j + 1 < blocks.size(); ++j) {
        if (blocks[i].lane == blocks[j].lane) {
          ASSERT_FALSE(Overlap(blocks[i], blocks[j])) << i << " and " << j;
        }
      }
      // Every lane below its own holds a block that it overlaps (a block earlier in time).
      for (int lower = 0; lower < blocks[i].lane; ++lower) {
        bool taken = false;
        for (size_t j = 0; j + 1 < blocks.size() && !taken; ++j)
          taken = blocks[j].lane == lower && Overlap(blocks[i], blocks[j]);
        ASSERT_TRUE(taken) << "block " << i << " could have gone to lane " << lower;
      }
    }
  }
  std::vector<Block> touching = {{0, 0, 1000, -1}, {1, 1000, 2000, -1}, {2, 2000, 2000, -1}};
  EXPECT_EQ(timeline::AssignLanes(touching), 1);
  for (const Block& b : touching) EXPECT_EQ(b.lane, 0);
}

TEST(StripHits, EdgesBodiesAndLanesUnderThePointer) {
  std::vector<Block> blocks = {{0, 1000, 2000, -1}, {1, 2000, 3000, -1}, {2, 1500, 2500, -1}, {3, 5000, 5030, -1}};
  int count = timeline::AssignLanes(blocks);
  ASSERT_EQ(count, 2);
  View v{0, 10, 800};  // 10 ms a pixel: row 0 spans x 100..200
  timeline::Lanes lanes{20, 16, count};
  struct Case {
    double x, y;
    Part part;
    int row;
  } cases[] = {
      {100, 25, Part::StartEdge, 0}, {97, 25, Part::StartEdge, 0}, {95, 25, Part::None, -1},
      {150, 25, Part::Body, 0},      {198, 25, Part::EndEdge, 0},  {202, 25, Part::StartEdge, 1},
      {200, 25, Part::EndEdge, 0},  // where two edges meet, at the line itself: the earlier row's end
      {250, 25, Part::Body, 1},      {200, 40, Part::Body, 2},     {150, 40, Part::StartEdge, 2},
      {250, 52, Part::None, -1},      // below the last lane
      {250, 10, Part::None, -1},      // above the first
      {501, 25, Part::StartEdge, 3},  // a block three pixels wide: one pixel each edge, the middle moves
      {501.5, 25, Part::Body, 3},    {503, 25, Part::EndEdge, 3},
  };
  for (const Case& c : cases) {
    timeline::Hit h = timeline::HitTest(v, lanes, blocks, c.x, c.y);
    EXPECT_EQ(h.part, c.part) << c.x << "," << c.y;
    EXPECT_EQ(h.row, c.row) << c.x << "," << c.y;
  }
}

TEST(StripSnap, TimesGoToTheMillisecondAtOrBeforeTheNearestFrameStart) {
  struct Case {
    int64_t fps1000, ms, want;
  } cases[] = {
      {25000, 1000, 1000}, {25000, 1019, 1000}, {25000, 1021, 1040}, {25000, -5, 0},
      {23976, 41, 41},     {23976, 60, 41},     {23976, 63, 83},     {0, 1234, 1234},
      {29970, 1000, 1001}, {29970, 984, 967},  // frames 29 and 30 start at 967.6 and 1001.0 ms
  };
  for (const Case& c : cases)
    EXPECT_EQ(timeline::SnapToFrame(c.ms, Snap{c.fps1000}), c.want) << c.fps1000 << " " << c.ms;
  // Snapping a snapped time keeps it.
  for (int64_t ms = 0; ms < 5000; ms += 7) {
    int64_t once = timeline::SnapToFrame(ms, Snap{23976});
    EXPECT_EQ(timeline::SnapToFrame(once, Snap{23976}), once);
  }
}

TEST(StripDrags, EdgesFollowThePointerBodiesMoveWholeAndNothingTurnsInsideOut) {
  Snap none{0}, pal{25000};
  struct Case {
    Part part;
    double press, pointer;
    Snap snap;
    Times want;
  } cases[] = {
      {Part::StartEdge, 1000, 1234, none, {1234, 2000}},
      {Part::StartEdge, 1000, 1234, pal, {1240, 2000}},
      {Part::StartEdge, 1000, 2500, none, {1999, 2000}},  // never past the end
      {Part::StartEdge, 1000, 2500, pal, {1960, 2000}},   // the last frame before the end
      {Part::StartEdge, 1000, -300, pal, {0, 2000}},
      {Part::EndEdge, 2000, 2345, none, {1000, 2345}},
      {Part::EndEdge, 2000, 2345, pal, {1000, 2360}},
      {Part::EndEdge, 2000, 400, none, {1000, 1001}},
      {Part::EndEdge, 2000, 400, pal, {1000, 1040}},  // one frame at least
      {Part::Body, 1500, 1777, none, {1277, 2277}},
      {Part::Body, 1500, 1777, pal, {1280, 2280}},  // the start snaps, the length stays
      {Part::Body, 1500, 100, pal, {0, 1000}},      // never before 0
      {Part::None, 1500, 100, pal, {1000, 2000}},
  };
  for (const Case& c : cases) {
    Drag d{c.part, 4, 1000, 2000, c.press};
    Times t = timeline::DragTo(d, c.pointer, c.snap);
    EXPECT_EQ(t, c.want) << static_cast<int>(c.part) << " to " << c.pointer << " at " << c.snap.framesPer1000s << ": "
                         << t.startMs << ".." << t.endMs;
  }
}

TEST(StripView, ZoomKeepsTheTimeUnderThePointerWithinAMillisecondAPixelAndTheWholeSound) {
  const int64_t length = 7200000;  // two hours
  View v = timeline::Opening(1000, length);
  EXPECT_DOUBLE_EQ(v.msPerPixel, 30.0);
  EXPECT_DOUBLE_EQ(v.startMs, 0.0);
  v = timeline::ScrollBy(v, 100000, length);  // to 3,000,000 ms
  EXPECT_DOUBLE_EQ(v.startMs, 3000000.0);
  double under = timeline::MsAt(v, 400);
  View in = timeline::ZoomAround(v, 400, 0.5, length);
  EXPECT_DOUBLE_EQ(in.msPerPixel, 15.0);
  EXPECT_NEAR(timeline::MsAt(in, 400), under, 1e-6);
  for (int i = 0; i < 20; ++i) in = timeline::ZoomAround(in, 400, 0.5, length);
  EXPECT_DOUBLE_EQ(in.msPerPixel, timeline::kFinestMsPerPixel);
  EXPECT_NEAR(timeline::MsAt(in, 400), under, 1e-6);
  View out = v;
  for (int i = 0; i < 20; ++i) out = timeline::ZoomAround(out, 400, 2, length);
  EXPECT_DOUBLE_EQ(out.msPerPixel, 7200.0) << "the whole sound on the width";
  EXPECT_DOUBLE_EQ(out.startMs, 0.0);
  View end = timeline::ScrollBy(v, 1e9, length);
  EXPECT_DOUBLE_EQ(end.startMs, 7200000.0 - 30000.0) << "the right edge at the sound's end";
  EXPECT_DOUBLE_EQ(timeline::ScrollBy(v, -1e9, length).startMs, 0.0);
  // A sound shorter than the strip at the opening scale shows whole.
  View shortOne = timeline::Opening(1000, 5000);
  EXPECT_DOUBLE_EQ(shortOne.msPerPixel, 5.0);
}

TEST(StripView, FollowingTurnsThePageOnlyWhenThePositionLeavesTheMiddle) {
  const int64_t length = 600000;
  View v{10000, 10, 1000};  // 10 s .. 20 s
  EXPECT_DOUBLE_EQ(timeline::Follow(v, 15000, length).startMs, 10000.0);
  EXPECT_DOUBLE_EQ(timeline::Follow(v, 18999, length).startMs, 10000.0);
  EXPECT_DOUBLE_EQ(timeline::Follow(v, 19500, length).startMs, 18500.0);
  EXPECT_DOUBLE_EQ(timeline::Follow(v, 3000, length).startMs, 2000.0);
  EXPECT_DOUBLE_EQ(timeline::Follow(v, 599000, length).startMs, 590000.0) << "kept within the sound";
}

}  // namespace
