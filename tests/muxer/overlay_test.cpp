// The subtitle overlay: rendered once per change of the shown entries, blended only
// inside its rectangle.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "muxer/overlay.h"

namespace {

constexpr int kW = 320, kH = 240;

struct Frame {
  std::vector<std::uint8_t> y = std::vector<std::uint8_t>(kW * kH, 60);
  std::vector<std::uint8_t> u = std::vector<std::uint8_t>(kW * kH / 4, 128);
  std::vector<std::uint8_t> v = std::vector<std::uint8_t>(kW * kH / 4, 128);
  void Blend(const muxer::SubtitleOverlay& o) {
    std::uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int lines[3] = {kW, kW / 2, kW / 2};
    o.Blend(planes, lines);
  }
};

std::vector<muxer::SubEntry> Entries() {
  return {{1000, 3000, "First"}, {2000, 4000, "Overlapping"}, {5000, 6000, "日本語\n二行目"}, {7000, 7000, "never"}};
}

TEST(Overlay, RendersOnlyWhenTheShownEntriesChange) {
  muxer::SubtitleOverlay o;
  std::string error;
  ASSERT_TRUE(o.Init(kW, kH, 1.0, muxer::ColorMatrix::Bt601, Entries(), &error)) << error;
  struct {
    long long ms;
    bool draws;
    int renders;  // after this time
  } steps[] = {
      {0, false, 0},    {999, false, 0},  {1000, true, 1}, {1500, true, 1}, {2000, true, 2},
      {2999, true, 2},  {3000, true, 3},  {3999, true, 3}, {4000, false, 3}, {5000, true, 4},
      {5999, true, 4},  {6000, false, 4}, {7000, false, 4}, {5500, true, 5},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(o.Update(s.ms), s.draws) << s.ms;
    EXPECT_EQ(o.RenderCount(), s.renders) << s.ms;
  }
}

// Whether a span of time shows any entry (the muxer copies only pictures that show
// none): each entry from its start up to, not including, its end; the entries
// unsorted, one long one started before shorter ones; the picture untouched.
TEST(Overlay, TellsWhetherASpanShowsAnyEntry) {
  muxer::SubtitleOverlay o;
  std::string error;
  std::vector<muxer::SubEntry> entries = Entries();
  entries.push_back({20000, 30000, "late"});
  entries.push_back({10000, 40000, "long"});
  entries.push_back({12000, 13000, "inside the long one"});
  ASSERT_TRUE(o.Init(kW, kH, 1.0, muxer::ColorMatrix::Bt601, entries, &error)) << error;
  const struct {
    long long from, to;
    bool shown;
  } spans[] = {
      {0, 999, false},      {0, 1000, true},      {2999, 2999, true},  {4000, 4999, false}, {3999, 4000, true},
      {6000, 6999, false},  {7000, 7000, false},  {6000, 9999, false}, {9000, 10000, true}, {39999, 50000, true},
      {40000, 50000, false}, {25000, 25000, true}, {-100, -1, false},
  };
  for (const auto& s : spans) EXPECT_EQ(o.AnyShownBetween(s.from, s.to), s.shown) << s.from << ".." << s.to;
  EXPECT_EQ(o.RenderCount(), 0);
  EXPECT_EQ(o.Picture(), nullptr);
}

TEST(Overlay, BlendsWhiteTextNearTheBottomAndNothingElse) {
  muxer::SubtitleOverlay o;
  std::string error;
  ASSERT_TRUE(o.Init(kW, kH, 1.0, muxer::ColorMatrix::Bt601, Entries(), &error)) << error;
  Frame f;
  ASSERT_TRUE(o.Update(5500));
  f.Blend(o);
  int changedTop = 0, bright = 0, dark = 0;
  int firstRow = kH, lastRow = -1;
  for (int y = 0; y < kH; ++y) {
    bool rowChanged = false;
    for (int x = 0; x < kW; ++x) {
      std::uint8_t v = f.y[static_cast<std::size_t>(y * kW + x)];
      if (v == 60) continue;
      rowChanged = true;
      if (y < kH / 2) ++changedTop;
      if (v > 200) ++bright;
      if (v < 40) ++dark;
    }
    if (rowChanged) {
      firstRow = std::min(firstRow, y);
      lastRow = y;
    }
  }
  EXPECT_EQ(changedTop, 0);
  EXPECT_GT(bright, 40);  // the white fill of the glyphs
  EXPECT_GT(dark, 40);    // their dark outline
  // Two lines of text: a band taller than one line of a sixteenth of the height.
  EXPECT_GT(lastRow - firstRow, kH / 16 + kH / 32);
  EXPECT_LT(lastRow, kH);

  // With nothing shown, a frame stays as it was.
  Frame g;
  EXPECT_FALSE(o.Update(4500));
  g.Blend(o);
  EXPECT_EQ(g.y, Frame().y);
}

// A second Init starts over: only its own entries are shown, counted from none.
TEST(Overlay, ASecondInitShowsOnlyItsOwnEntries) {
  muxer::SubtitleOverlay o;
  std::string error;
  ASSERT_TRUE(o.Init(kW, kH, 1.0, muxer::ColorMatrix::Bt601, Entries(), &error)) << error;
  ASSERT_TRUE(o.Update(5500));
  ASSERT_TRUE(o.Init(kW, kH, 1.0, muxer::ColorMatrix::Bt601, {{500, 1500, "Only"}}, &error)) << error;
  EXPECT_EQ(o.RenderCount(), 0);
  Frame untouched;
  untouched.Blend(o);  // nothing of the first Init's picture
  EXPECT_EQ(untouched.y, Frame().y);
  const struct {
    long long ms;
    bool draws;
  } steps[] = {{0, false}, {1000, true}, {2500, false}, {5500, false}, {1200, true}};
  for (const auto& s : steps) EXPECT_EQ(o.Update(s.ms), s.draws) << s.ms;
  EXPECT_EQ(o.RenderCount(), 2);
}

}  // namespace
