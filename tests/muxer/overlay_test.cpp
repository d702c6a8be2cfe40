// The subtitle overlay: rendered once per change of the shown entries, blended only
// inside its rectangle; lines shown together laid out as libass lays out the
// preview's document, each line staying where it is while it is shown.
#include <gtest/gtest.h>

extern "C" {
#include <ass/ass.h>
}

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "look/subtitle_look.h"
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
      {0, false, 0},   {999, false, 0},  {1000, true, 1},  {1500, true, 1},  {2000, true, 2},
      {2999, true, 2}, {3000, true, 3},  {3999, true, 3},  {4000, false, 3}, {5000, true, 4},
      {5999, true, 4}, {6000, false, 4}, {7000, false, 4}, {5500, true, 5},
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
      {0, 999, false},       {0, 1000, true},      {2999, 2999, true},  {4000, 4999, false}, {3999, 4000, true},
      {6000, 6999, false},   {7000, 7000, false},  {6000, 9999, false}, {9000, 10000, true}, {39999, 50000, true},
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

// The rows of a picture: from its top to below its bottom (0, 0 when none).
struct Rows {
  int top = 0, bottom = 0;
  bool operator==(const Rows&) const = default;
};
Rows RowsOf(const muxer::SubtitleOverlay& o) {
  const auto p = o.Picture();
  return p ? Rows{p->y, p->y + p->h} : Rows{};
}

bool SamePicture(const muxer::OverlayPicture& a, const muxer::OverlayPicture& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.lumaAlpha == b.lumaAlpha &&
         a.chromaAlpha == b.chromaAlpha && a.lumaPm == b.lumaPm && a.uPm == b.uPm && a.vPm == b.vPm;
}

// Lines that come one after another, none ending before a later one: at every time
// the picture is the one of those lines alone, rendered afresh (the look of each
// set of lines does not depend on how it came about), stacked up from the bottom
// in the order of the file.
TEST(Overlay, StacksLinesThatComeOneAfterAnotherFromTheBottomInFileOrder) {
  const struct {
    const char* name;
    std::vector<muxer::SubEntry> entries;
    std::vector<long long> times;
  } cases[] = {
      {"three lines join",
       {{1000, 9000, "First line"}, {2000, 9000, "Second"}, {3000, 9000, "日本語\n二行目"}},
       {1000, 1500, 2000, 2500, 3000, 8999}},
      {"one at a time", {{1000, 2000, "Alone"}, {2000, 3000, "Next"}, {4000, 5000, "Later"}}, {1000, 2000, 3500, 4000}},
      {"a narrow line beside a wide one",
       {{1000, 9000, "A rather wide line of text across"}, {1500, 9000, "."}, {2000, 9000, "Third"}},
       {1000, 1500, 2000, 5000}},
      {"two start together", {{1000, 9000, "Upper?"}, {1000, 9000, "Lower?"}, {1000, 9000, "Third"}}, {1000, 4000}},
  };
  for (const auto& c : cases) {
    muxer::SubtitleOverlay o;
    std::string error;
    ASSERT_TRUE(o.Init(kW, kH, 1.0, muxer::ColorMatrix::Bt601, c.entries, &error)) << error;
    for (long long ms : c.times) {
      std::vector<muxer::SubEntry> shown;
      for (const muxer::SubEntry& e : c.entries) {
        if (e.startMs <= ms && ms < e.endMs) shown.push_back(e);
      }
      muxer::SubtitleOverlay alone;
      ASSERT_TRUE(alone.Init(kW, kH, 1.0, muxer::ColorMatrix::Bt601, shown, &error)) << error;
      ASSERT_EQ(o.Update(ms), alone.Update(ms)) << c.name << " at " << ms;
      if (!o.Picture()) continue;
      EXPECT_TRUE(SamePicture(*o.Picture(), *alone.Picture())) << c.name << " at " << ms;
    }
  }
}

// A line that ends leaves the others where they are: they do not jump down while
// they are read; the room it leaves is taken by the next line that comes.
TEST(Overlay, LinesStayWhereTheyAreWhenALowerOneEnds) {
  muxer::SubtitleOverlay o;
  std::string error;
  ASSERT_TRUE(o.Init(kW, kH, 1.0, muxer::ColorMatrix::Bt601,
                     {{1000, 3000, "Line"}, {1500, 5000, "Line"}, {2000, 6000, "Line"}, {4000, 6000, "Line"}}, &error))
      << error;
  ASSERT_TRUE(o.Update(1000));
  const Rows one = RowsOf(o);
  ASSERT_TRUE(o.Update(2500));
  const Rows three = RowsOf(o);
  EXPECT_EQ(three.bottom, one.bottom);
  EXPECT_LT(three.top, one.top);
  ASSERT_TRUE(o.Update(3500));  // the bottom line has gone; the two above stay
  const Rows upper = RowsOf(o);
  EXPECT_EQ(upper.top, three.top);
  EXPECT_LT(upper.bottom, three.bottom);
  ASSERT_TRUE(o.Update(4500));  // a new line takes the bottom row again
  EXPECT_EQ(RowsOf(o), three);
  ASSERT_TRUE(o.Update(5500));  // the middle one has gone: the top and bottom stay
  EXPECT_EQ(RowsOf(o), three);
}

// The columns drawn in rows from..to of the picture (0, 0 when none).
std::pair<int, int> ColumnsIn(const muxer::OverlayPicture& p, int from, int to) {
  int left = p.x + p.w, right = p.x;
  for (int y = std::max(from, p.y); y < std::min(to, p.y + p.h); ++y) {
    for (int x = 0; x < p.w; ++x) {
      if (!p.lumaAlpha[static_cast<std::size_t>((y - p.y) * p.w + x)]) continue;
      left = std::min(left, p.x + x);
      right = std::max(right, p.x + x + 1);
    }
  }
  return left < right ? std::pair{left, right} : std::pair{0, 0};
}

// An entry early in the file that starts later than the line shown goes above it:
// the line already shown stays at the bottom.
TEST(Overlay, ALaterStartGoesAboveWhateverItsPlaceInTheFile) {
  muxer::SubtitleOverlay o;
  std::string error;
  ASSERT_TRUE(o.Init(kW, kH, 1.0, muxer::ColorMatrix::Bt601,
                     {{3000, 5000, "A wide line from early in the file"}, {1000, 5000, "Short"}}, &error))
      << error;
  ASSERT_TRUE(o.Update(1000));
  const Rows first = RowsOf(o);
  // The bottom line's rows below the top few, which the outline and shadow of a
  // line above may reach into.
  const int from = first.top + 4;
  const auto shortColumns = ColumnsIn(*o.Picture(), from, first.bottom);
  ASSERT_TRUE(o.Update(3000));
  const Rows both = RowsOf(o);
  EXPECT_EQ(both.bottom, first.bottom);
  EXPECT_LT(both.top, first.top);
  EXPECT_EQ(ColumnsIn(*o.Picture(), from, first.bottom), shortColumns);  // still the short line
}

// libass over the preview's ASS document, rendered at the same times one after
// another as the player does; the overlay shows the lines in the same places.
TEST(Overlay, PlacesTheLinesAsThePreviewDocumentDoes) {
  const std::vector<muxer::SubEntry> entries = {
      {1000, 3000, "First"}, {1500, 5000, "Second line"}, {2000, 6000, "二行の\n字幕"},     {4000, 7000, "Fourth"},
      {4500, 4600, "Brief"}, {8000, 9000, "Alone"},       {8500, 9500, "<i>Italic</i> too"}};
  const long long times[] = {1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 4600, 5000, 6500, 7500, 8000, 8500, 9200};
  muxer::SubtitleOverlay o;
  std::string error;
  ASSERT_TRUE(o.Init(kW, kH, 1.0, muxer::ColorMatrix::Bt601, entries, &error)) << error;

  std::string doc = mux::AssDocumentHeader(kW, kH);
  for (const muxer::SubEntry& e : entries) mux::AppendAssEvent(&doc, e.startMs, e.endMs, mux::SubRipToAssText(e.text));
  std::unique_ptr<ASS_Library, void (*)(ASS_Library*)> library(ass_library_init(), ass_library_done);
  ASSERT_TRUE(library);
  ass_set_message_cb(
      library.get(), [](int, const char*, va_list, void*) {}, nullptr);
  std::unique_ptr<ASS_Renderer, void (*)(ASS_Renderer*)> renderer(ass_renderer_init(library.get()), ass_renderer_done);
  ASSERT_TRUE(renderer);
  ass_set_frame_size(renderer.get(), kW, kH);
  ass_set_storage_size(renderer.get(), kW, kH);
  ass_set_fonts(renderer.get(), mux::kSubtitleFontFamily, "sans-serif", ASS_FONTPROVIDER_FONTCONFIG, nullptr, 1);
  std::unique_ptr<ASS_Track, void (*)(ASS_Track*)> track(
      ass_read_memory(library.get(), doc.data(), doc.size(), nullptr), ass_free_track);
  ASSERT_TRUE(track);

  for (long long ms : times) {
    int x0 = kW, y0 = kH, x1 = 0, y1 = 0;
    for (ASS_Image* im = ass_render_frame(renderer.get(), track.get(), ms, nullptr); im; im = im->next) {
      if (im->w <= 0 || im->h <= 0) continue;
      x0 = std::min(x0, im->dst_x);
      y0 = std::min(y0, im->dst_y);
      x1 = std::max(x1, im->dst_x + im->w);
      y1 = std::max(y1, im->dst_y + im->h);
    }
    const bool drawn = x1 > x0 && y1 > y0;
    ASSERT_EQ(o.Update(ms), drawn) << ms;
    if (!drawn) continue;
    const auto p = o.Picture();
    // The overlay's rectangle: the images' bounds, the near edges down to even.
    EXPECT_EQ(p->x, x0 & ~1) << ms;
    EXPECT_EQ(p->y, y0 & ~1) << ms;
    EXPECT_EQ(p->x + p->w, std::min(kW, (x1 + 1) & ~1)) << ms;
    EXPECT_EQ(p->y + p->h, std::min(kH, (y1 + 1) & ~1)) << ms;
  }
}

// A change of the entries shown that changes nothing drawn (an entry without text
// comes or goes, or the next entry shows the same text in the same place) keeps
// the picture as it is, without compositing it again.
TEST(Overlay, KeepsThePictureWhenNothingDrawnChanges) {
  muxer::SubtitleOverlay o;
  std::string error;
  ASSERT_TRUE(o.Init(kW, kH, 1.0, muxer::ColorMatrix::Bt601,
                     {{1000, 5000, "Shown"}, {2000, 3000, ""}, {5000, 6000, "Shown"}, {7000, 8000, "Shown"}}, &error))
      << error;
  ASSERT_TRUE(o.Update(1000));
  const auto shown = o.Picture();
  for (long long ms : {2000, 3000, 5000}) {
    ASSERT_TRUE(o.Update(ms)) << ms;
    EXPECT_EQ(o.Picture(), shown) << ms;
  }
  EXPECT_EQ(o.RenderCount(), 4);
  EXPECT_FALSE(o.Update(6500));
  ASSERT_TRUE(o.Update(7000));  // the same text again after a time without any
  ASSERT_NE(o.Picture(), nullptr);
  EXPECT_TRUE(SamePicture(*o.Picture(), *shown));
}

}  // namespace
