/*
 * Drives the timeline strip of one dialog at a time: it hands the strip control its sound, the
 * blocks made from the entry table and the play position, and turns pointer actions into seeks,
 * scrolls, zooms and edits of row times. The state sits in g_strip, which OpenStrip sets up and
 * CloseStrip clears. StripTick polls the player and the sound sources, while SyncStripBlocks
 * compares the table, view and selection with what was last shown and rebuilds only what differs.
 * A drag writes its times to the table, not to the blocks, so the blocks catch up at the next
 * SyncStripBlocks.
 */
#include "timeline/strip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "entries/entry_editor.h"
#include "entries/entry_table.h"
#include "playback/device.h"
#include "preview/player.h"
#include "sound/envelope_cache.h"
#include "sound/envelope_source.h"
#include "sound/spectrum.h"
#include "timeline/strip_logic.h"
#include "timetext/time_text.h"
#include "ui/ids.h"

namespace timeline {

namespace {

// The strip's sound, from the envelope being made and, while the spectrum is shown,
// the spectrum of the stretch on screen.
class EnvelopeSound : public plat::TimelineSound {
 public:
  // Both pointers are borrowed from g_strip; CloseStrip sets them to null before it destroys what
  // they point to.
  void Set(const sound::EnvelopeSource* source) { source_ = source; }
  void SetSpectrum(sound::SpectrumSource* spectrum) { spectrum_ = spectrum; }
  bool Spectrum(double fromMs, double msPerPixel, int pixels, int bands,
                std::vector<std::uint8_t>* out) const override {
    // False means there is no spectrum to draw from, and out is left as it was.
    if (!spectrum_) return false;
    spectrum_->Columns(fromMs, msPerPixel, pixels, bands, out);
    return true;
  }
  void Peaks(double fromMs, double msPerPixel, std::span<plat::TimelinePeak> out) const override {
    const sound::Envelope* e = source_ ? source_->Get() : nullptr;
    if (!e) {
      // Without an envelope the whole span is still filled, so the caller does not read leftover
      // values.
      std::fill(out.begin(), out.end(), plat::TimelinePeak{});
      return;
    }
    peaks_.resize(out.size());
    e->Pixels(fromMs, msPerPixel, peaks_);
    for (size_t i = 0; i < out.size(); ++i) out[i] = {peaks_[i].min, peaks_[i].max};
  }
  std::uint64_t Version() const override {
    const sound::Envelope* e = source_ ? source_->Get() : nullptr;
    // The 1 added tells an envelope with nothing published yet (1) from no envelope at all (0).
    // The spectrum's version is shifted above the published count, so a step in either one changes
    // the sum, and StripTick redraws on that change.
    const std::uint64_t envelope = e ? static_cast<std::uint64_t>(e->PublishedCount()) + 1 : 0;
    return envelope + (spectrum_ ? spectrum_->Version() << 32 : 0);
  }

 private:
  const sound::EnvelopeSource* source_ = nullptr;
  sound::SpectrumSource* spectrum_ = nullptr;
  // Scratch space reused between calls to Peaks, which is const, hence mutable; two calls must not
  // overlap.
  mutable std::vector<sound::Peak> peaks_;
};

// A row's block, kept for every timed row in the order of their starts.
struct RowSpan {
  std::int64_t startMs;
  std::int64_t endMs;
  int row;
  int lane;
};

struct Strip {
  plat::Window dlg = nullptr;
  bool open = false;
  std::unique_ptr<sound::EnvelopeSource> source;
  std::unique_ptr<sound::SpectrumSource> spectrum;  // made when the spectrum is first shown
  std::string path;
  EnvelopeSound sound;
  std::uint64_t soundVersion = 0;
  sound::EnvelopeState state = sound::EnvelopeState::Probing;
  std::int64_t lengthMs = 0;
  // It is -1 while no end is being watched for.
  std::int64_t stopAtMs = -1;  // a range being played pauses here
  bool viewTouched = false;    // the author scrolled or zoomed: a resize keeps the scale
  // The rows as blocks, by start, and what they were built from.
  std::vector<RowSpan> spans;
  // The longest block bounds how far before the screen ShowBlocks has to start looking.
  std::int64_t longestMs = 0;
  int lanes = 1;
  // All bits set stands for "not yet read", so the first SyncStripBlocks rebuilds the spans.
  std::uint64_t tableChanges = ~std::uint64_t{0};
  // What the control's blocks were last made for.
  double shownStart = -1, shownScale = -1;
  int shownSelected = -2, shownSelectedCount = -1;
  // Set by RebuildSpans and cleared by ShowBlocks; it covers edits that change the rows but
  // neither the view nor the selection.
  bool spansChanged = true;
  // The pointer.
  bool pressed = false;
  // A press alone is not a drag; this turns true once the pointer has moved far enough.
  bool dragging = false;
  // True between BeginEntryEdit and the EndEntryEdit that EndDrag owes it.
  bool editOpen = false;
  double pressX = 0;
  Drag drag;
  // The times last written by the drag, so that moves which snap to the same times write nothing.
  Times written{-1, -1};
};

Strip g_strip;

// Pressed at x = 100, the drag starts at 103 or 97, so a click with a slight tremble does not
// shift the row.
constexpr double kDragThresholdPx = 3;
constexpr std::size_t kLabelBytes = 120;

plat::Window Control(plat::Window dlg) { return plat::GetDlgItem(dlg, ids::kTimelineStrip); }
plat::Window Table(plat::Window dlg) { return plat::GetDlgItem(dlg, ids::kEntryTable); }

View ViewOf(plat::Window ctl) {
  const plat::TimelineModel& m = plat::TimelineOf(ctl);
  // The width is at least 1, so a control not yet laid out does not give an empty view.
  return View{m.startMs, m.msPerPixel, std::max(1, m.widthPx)};
}

Lanes LanesOf(const plat::TimelineModel& m) {
  plat::TimelineLayout l = plat::TimelineLayoutOf(m);
  return Lanes{l.laneTop, l.laneHeight, std::max(1, m.lanes)};
}

// The control's view is set only here, which keeps it clamped to the sound's length and the
// envelope source told which stretch is on screen. A view from 10000 ms at 20 ms per pixel and 800
// pixels wide focuses 10000 to 26000.
void ApplyView(plat::Window dlg, View v) {
  v = Clamp(v, g_strip.lengthMs);
  plat::TimelineSetView(Control(dlg), v.startMs, v.msPerPixel);
  if (g_strip.source) {
    g_strip.source->Focus(static_cast<std::int64_t>(v.startMs),
                          static_cast<std::int64_t>(v.startMs + v.widthPx * v.msPerPixel));
  }
}

// The first line of a row's text, as a label.
std::string Label(plat::Window table, int row) {
  std::string_view text = plat::ListCell(table, row, entries::kTextColumn);
  // find gives npos when there is no line break, which is larger than the size, so the minimum
  // still holds. "ab\r\ncd" is cut at 2.
  std::size_t end = std::min({text.find('\r'), text.find('\n'), text.size(), kLabelBytes});
  return plat::ControlTextToUtf8(table, text.substr(0, end));
}

// Every timed row as a block by its start, with its lane; a row whose start cannot be
// read or ends before it starts is not drawn.
void RebuildSpans(plat::Window dlg) {
  plat::Window table = Table(dlg);
  const int rows = plat::ListRowCount(table);
  std::vector<Block> blocks;
  blocks.reserve(static_cast<std::size_t>(rows));
  // The cells a run of rows at a time, as the video's subtitles read them.
  constexpr int kRunRows = 256;
  // Three cells to a row: the start at 3 * i and the end at 3 * i + 1. With 600 rows the runs are
  // 256, 256 and 88.
  std::array<std::string_view, 3 * kRunRows> cells;
  for (int first = 0; first < rows; first += kRunRows) {
    const int n = std::min(kRunRows, rows - first);
    entries::GetEntryTextViewRun(dlg, first, std::span(cells.data(), 3 * static_cast<std::size_t>(n)));
    for (int i = 0; i < n; ++i) {
      const std::string_view startText = cells[3 * static_cast<std::size_t>(i)];
      if (startText.empty()) continue;  // a row not timed
      std::int64_t start = entries::TimeTextMilliseconds(startText);
      std::int64_t end = entries::TimeTextMilliseconds(cells[3 * static_cast<std::size_t>(i) + 1]);
      // A row that ends exactly at its start passes and is kept as a block of no length.
      if (start < 0 || end < start) continue;
      blocks.push_back({first + i, start, end, -1});
    }
  }
  // The blocks go in with lane -1, and their lanes are read back below, so this has to come before
  // the copy into spans.
  g_strip.lanes = AssignLanes(blocks);
  g_strip.spans.clear();
  g_strip.spans.reserve(blocks.size());
  g_strip.longestMs = 0;
  for (const Block& b : blocks) {
    g_strip.spans.push_back({b.startMs, b.endMs, b.row, b.lane});
    g_strip.longestMs = std::max(g_strip.longestMs, b.endMs - b.startMs);
  }
  auto byStart = [](const RowSpan& a, const RowSpan& b) { return a.startMs < b.startMs; };
  // ShowBlocks searches the spans by binary search, so they must be in order of start. Rows with
  // equal starts keep their relative order.
  if (!std::is_sorted(g_strip.spans.begin(), g_strip.spans.end(), byStart)) {
    std::stable_sort(g_strip.spans.begin(), g_strip.spans.end(), byStart);
  }
  g_strip.spansChanged = true;
}

// The blocks on screen (and a screen either side), with their labels and selection.
void ShowBlocks(plat::Window dlg) {
  plat::Window ctl = Control(dlg);
  plat::Window table = Table(dlg);
  View v = ViewOf(ctl);
  const double span = v.widthPx * v.msPerPixel;
  const double from = v.startMs - span, to = v.startMs + 2 * span;
  // Only the starts are sorted, so a block that begins well before the range may still reach into
  // it. With the screen at 60000 to 70000, the range is 50000 to 80000; if the longest block is
  // 8000 ms, the search begins at 42000, since one starting earlier ends before 50000.
  auto first =
      std::lower_bound(g_strip.spans.begin(), g_strip.spans.end(), static_cast<std::int64_t>(from) - g_strip.longestMs,
                       [](const RowSpan& s, std::int64_t ms) { return s.startMs < ms; });
  std::vector<plat::TimelineBlock> blocks;
  for (auto it = first; it != g_strip.spans.end() && static_cast<double>(it->startMs) < to; ++it) {
    // The extra reach backwards also brings in short blocks that are over before the range; they
    // are dropped here.
    if (static_cast<double>(it->endMs) < from) continue;
    blocks.push_back(
        {it->row, it->startMs, it->endMs, it->lane, Label(table, it->row), plat::ListIsSelected(table, it->row)});
  }
  plat::TimelineSetBlocks(ctl, std::move(blocks), g_strip.lanes);
  // These record what the blocks were made for; SyncStripBlocks compares against them.
  g_strip.shownStart = v.startMs;
  g_strip.shownScale = v.msPerPixel;
  g_strip.shownSelected = plat::ListNextSelected(table, -1);
  g_strip.shownSelectedCount = plat::ListSelectedCount(table);
  g_strip.spansChanged = false;
}

std::int64_t PlayPosition() {
  std::string reply;
  // StripTick takes a negative position as "not known" and leaves the marker and the view alone.
  if (playback::SendPlaybackCommand("status kirvo position", &reply) != playback::kPlaybackOk) return -1;
  return entries::ParseDecimal(reply.c_str());
}

// The row's times as the table's cells, in the colon form the editor writes.
void WriteTimes(plat::Window dlg, int row, const Times& t) {
  auto put = [&](int column, std::int64_t ms) {
    char text[entries::kTimeTextSize];
    // Times below zero become 0 and those too large for 32 bits become INT32_MAX. 3723004 ms is
    // then split into 1, 2, 3 and 4: hours, minutes, seconds and milliseconds.
    const auto total = static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, 0, INT32_MAX));
    entries::FormatColonTimeText(total / 3600000, total / 60000 % 60, total / 1000 % 60, total % 1000, text);
    // A cell that already reads the same is not written again, so dragging one edge need not touch
    // the other cell.
    if (plat::ListCell(Table(dlg), row, column) != text) entries::SetEntryText(dlg, row, column, text);
  };
  put(entries::kStartColumn, t.startMs);
  put(entries::kEndColumn, t.endMs);
}

void EndDrag(plat::Window dlg) {
  // The edit is closed only if one was opened, so this can be called with no drag under way, as
  // Press and CloseStrip do.
  if (g_strip.editOpen) {
    entries::EndEntryEdit(dlg);
    g_strip.editOpen = false;
  }
  g_strip.pressed = false;
  g_strip.dragging = false;
}

Snap SnapNow() {
  Snap s;
  if (g_strip.source) s.framesPer1000s = g_strip.source->FramesPer1000s();
  return s;
}

void OnPointer(plat::Window dlg, const plat::TimelinePointer& p) {
  plat::Window ctl = Control(dlg);
  const plat::TimelineModel& m = plat::TimelineOf(ctl);
  View v = ViewOf(ctl);
  switch (p.action) {
    case plat::PointerAction::Press: {
      // Closes a drag whose release did not arrive, so its undo step ends before a new one can
      // begin.
      EndDrag(dlg);
      // The hit test runs on the blocks the control holds. They are copied, so the loop after
      // ShowEntry does not depend on the control keeping them.
      std::vector<Block> shown;
      shown.reserve(m.blocks.size());
      for (const plat::TimelineBlock& b : m.blocks) shown.push_back({b.row, b.startMs, b.endMs, b.lane});
      Hit hit = HitTest(v, LanesOf(m), shown, p.x, p.y);
      if (hit.row < 0) {
        // A click on the sound or the scale: the player goes there.
        const auto ms = static_cast<long long>(std::max(0.0, std::round(MsAt(v, p.x))));
        preview::SendSeek(ms);
        plat::TimelineSetPosition(ctl, ms);
        return;
      }
      entries::ShowEntry(dlg, hit.row);
      for (const Block& b : shown) {
        if (b.row != hit.row) continue;
        // The drag keeps the times and the pointer's time as they were at the press. Each move is
        // worked out from these, not from the previous move, so snapping does not add up.
        g_strip.drag = Drag{hit.part, hit.row, b.startMs, b.endMs, MsAt(v, p.x)};
      }
      g_strip.pressed = true;
      g_strip.pressX = p.x;
      g_strip.written = {g_strip.drag.startMs, g_strip.drag.endMs};
      return;
    }
    case plat::PointerAction::Move: {
      if (!g_strip.pressed) return;
      if (!g_strip.dragging && std::abs(p.x - g_strip.pressX) < kDragThresholdPx) return;
      Times t = DragTo(g_strip.drag, MsAt(v, p.x), SnapNow());
      // The edit is opened at the first real move, so a plain click opens no undo step.
      if (!g_strip.dragging) {
        g_strip.dragging = true;
        // The whole drag, however many moves, is one undo step.
        entries::BeginEntryEdit(dlg);
        g_strip.editOpen = true;
      }
      if (t == g_strip.written) return;
      WriteTimes(dlg, g_strip.drag.row, t);
      g_strip.written = t;
      // The editor shows the selected row, so it is loaded again after the table's cells change.
      entries::LoadEditorFromSelection(dlg);
      return;
    }
    case plat::PointerAction::Release:
      EndDrag(dlg);
      return;
    case plat::PointerAction::Wheel:
      g_strip.viewTouched = true;
      if (p.ctrl) {
        // The factor is 0.8 for one step, 0.64 for two and 1.25 for one step the other way, so
        // opposite steps cancel out.
        ApplyView(dlg, ZoomAround(v, p.x, std::pow(0.8, p.wheelSteps), g_strip.lengthMs));
      } else {
        // One step scrolls an eighth of the width: 100 pixels in a strip of 800.
        ApplyView(dlg, ScrollBy(v, -p.wheelSteps * v.widthPx / 8.0, g_strip.lengthMs));
      }
      return;
  }
}

// The first selected row's times; false without one or when they cannot be read.
bool SelectedTimes(plat::Window dlg, Times* out) {
  const int row = plat::ListNextSelected(Table(dlg), -1);
  if (row < 0) return false;
  std::array<std::string_view, 3> cells = entries::GetEntryTextViews(dlg, row);
  if (cells[0].empty()) return false;
  out->startMs = entries::TimeTextMilliseconds(cells[0]);
  out->endMs = entries::TimeTextMilliseconds(cells[1]);
  // The end must lie after the start, as an empty range has nothing to play. The times may have
  // been written to out even when this is false.
  return out->startMs >= 0 && out->endMs > out->startMs;
}

// Plays [from, to) and pauses at its end (the strip's tick watches for it).
void PlayRange(plat::Window dlg, std::int64_t from, std::int64_t to) {
  preview::SendSeek(from);
  playback::SendPlaybackCommand("resume kirvo");
  // With no strip open, StripTick returns at once and could not pause the player, so no end is
  // kept and playback runs on.
  g_strip.stopAtMs = IsStripOpen(dlg) ? to : -1;
  if (IsStripOpen(dlg)) plat::TimelineSetPosition(Control(dlg), from);
}

// The spectrum instead of the envelope, or back; its worker is made the first time.
void ShowSpectrum(plat::Window dlg, bool spectrum) {
  plat::Window ctl = Control(dlg);
  // Once made, the source stays until CloseStrip, so switching back and forth does not start it
  // again.
  if (spectrum && IsStripOpen(dlg) && !g_strip.spectrum) {
    g_strip.spectrum = std::make_unique<sound::SpectrumSource>(g_strip.path, 0);
    g_strip.sound.SetSpectrum(g_strip.spectrum.get());
  }
  plat::TimelineSetSpectrum(ctl, spectrum);
}

const char* MessageOf(sound::EnvelopeState s) {
  switch (s) {
    case sound::EnvelopeState::NoSound:
      return "音声がありません";
    case sound::EnvelopeState::Failed:
      return "音声を読めません";
    default:
      return "";
  }
}

}  // namespace

void OpenStrip(plat::Window dlg, const std::string& path, long long lengthMs) {
  CloseStrip(dlg);
  plat::Window ctl = Control(dlg);
  if (!ctl) return;
  g_strip.dlg = dlg;
  g_strip.open = true;
  // At least 1, so that a length of zero still leaves a range to show.
  g_strip.lengthMs = std::max<std::int64_t>(1, lengthMs);
  sound::EnvelopeRequest request;
  request.path = path;
  request.cacheDir = sound::DefaultCacheDir();
  // The first screen, as Opening shows it: the first half minute.
  request.focusFromMs = 0;
  request.focusToMs = std::min<std::int64_t>(g_strip.lengthMs, 30000);
  g_strip.path = path;
  g_strip.source = std::make_unique<sound::EnvelopeSource>(request);
  g_strip.sound.Set(g_strip.source.get());
  g_strip.soundVersion = 0;
  g_strip.state = sound::EnvelopeState::Probing;
  // The spans are rebuilt even if the table's change count is the same as when the strip was last
  // open.
  g_strip.tableChanges = ~std::uint64_t{0};
  g_strip.stopAtMs = -1;
  plat::TimelineSetSound(ctl, &g_strip.sound, g_strip.lengthMs, "");
  // ShowSpectrum needs the open flag and the path, so both are set before this.
  ShowSpectrum(dlg, plat::IsMenuItemChecked(plat::GetMenu(dlg), ids::kMenuTimelineSpectrum));
  g_strip.viewTouched = false;
  plat::ShowControlBelow(ctl, true);  // the front end may give the strip its size here
  ApplyView(dlg, Opening(std::max(1, plat::TimelineOf(ctl).widthPx), g_strip.lengthMs));
  plat::TimelineSetPosition(ctl, 0);
  SyncStripBlocks(dlg);
  plat::SetTimer(dlg, ids::kTimelineTimer, kStripTickMs);
}

void CloseStrip(plat::Window dlg) {
  if (!g_strip.open || g_strip.dlg != dlg) return;
  // The order matters: the undo step is closed and the timer stopped first, then the control and
  // the sound let go of the sources, and only then are the sources destroyed.
  EndDrag(dlg);
  plat::KillTimer(dlg, ids::kTimelineTimer);
  plat::Window ctl = Control(dlg);
  plat::TimelineSetSound(ctl, nullptr, 0, "");
  plat::TimelineSetBlocks(ctl, {}, 1);
  plat::TimelineSetPosition(ctl, -1);
  plat::ShowControlBelow(ctl, false);
  g_strip.sound.Set(nullptr);
  g_strip.sound.SetSpectrum(nullptr);
  g_strip.source.reset();  // stops its threads
  g_strip.spectrum.reset();
  g_strip.open = false;
  g_strip.dlg = nullptr;
  g_strip.spans.clear();
}

bool IsStripOpen(plat::Window dlg) { return g_strip.open && g_strip.dlg == dlg; }

void StripTick(plat::Window dlg) {
  if (!IsStripOpen(dlg)) return;
  plat::Window ctl = Control(dlg);
  std::int64_t position = PlayPosition();
  if (position >= 0) {
    // The position is polled, so the pause comes at the first tick at or past the end. Clearing
    // stopAtMs lets the player be resumed from there without being paused again.
    if (g_strip.stopAtMs >= 0 && position >= g_strip.stopAtMs) {
      playback::SendPlaybackCommand("pause kirvo");
      g_strip.stopAtMs = -1;
    }
    plat::TimelineSetPosition(ctl, position);
    // The view stays put during a drag, or the time under a still pointer would change.
    if (StripFollows(dlg) && !g_strip.dragging) ApplyView(dlg, Follow(ViewOf(ctl), position, g_strip.lengthMs));
  }
  sound::EnvelopeState state = g_strip.source->State();
  if (state != g_strip.state) {
    g_strip.state = state;
    plat::TimelineSetSound(ctl, &g_strip.sound, g_strip.lengthMs, MessageOf(state));
  }
  std::uint64_t version = g_strip.sound.Version();
  if (version != g_strip.soundVersion) {
    g_strip.soundVersion = version;
    plat::TimelineRedraw(ctl);
  }
}

void OnStripNotify(plat::Window dlg, const plat::NotifyHeader* header) {
  if (!header || !IsStripOpen(dlg)) return;
  if (header->code == plat::kTlnResized) {
    plat::Window ctl = Control(dlg);
    View v = ViewOf(ctl);
    // An untouched view is fitted anew to the new width; one the user has scrolled or zoomed is
    // only clamped again.
    if (!g_strip.viewTouched) v = Opening(v.widthPx, g_strip.lengthMs);
    ApplyView(dlg, v);
  } else if (header->code == plat::kTlnPointer) {
    // The header is the start of a larger struct only for this code, so the cast must stay behind
    // the check.
    OnPointer(dlg, reinterpret_cast<const plat::TimelineNotify*>(header)->pointer);
  }
}

void SyncStripBlocks(plat::Window dlg) {
  if (!IsStripOpen(dlg)) return;
  plat::Window table = Table(dlg);
  std::uint64_t changes = plat::ListChangeCount(table);
  // Reading all the rows is the costly part, so it waits for the table's change count to move; a
  // scroll or a new selection only remakes the blocks from the spans at hand.
  if (changes != g_strip.tableChanges) {
    g_strip.tableChanges = changes;
    RebuildSpans(dlg);
  }
  const plat::TimelineModel& m = plat::TimelineOf(Control(dlg));
  if (g_strip.spansChanged || m.startMs != g_strip.shownStart || m.msPerPixel != g_strip.shownScale ||
      plat::ListNextSelected(table, -1) != g_strip.shownSelected ||
      plat::ListSelectedCount(table) != g_strip.shownSelectedCount)
    ShowBlocks(dlg);
}

void ToggleStripFollow(plat::Window dlg) {
  plat::Menu menu = plat::GetMenu(dlg);
  // The menu's check mark is itself the setting; StripTick reads it through StripFollows at its
  // next run.
  plat::CheckMenuItem(menu, ids::kMenuTimelineFollow, !plat::IsMenuItemChecked(menu, ids::kMenuTimelineFollow));
}

bool StripFollows(plat::Window dlg) { return plat::IsMenuItemChecked(plat::GetMenu(dlg), ids::kMenuTimelineFollow); }

void ToggleStripSpectrum(plat::Window dlg) {
  plat::Menu menu = plat::GetMenu(dlg);
  const bool spectrum = !plat::IsMenuItemChecked(menu, ids::kMenuTimelineSpectrum);
  // The mark is kept even with no strip open, and OpenStrip reads it to choose the spectrum or the
  // envelope.
  plat::CheckMenuItem(menu, ids::kMenuTimelineSpectrum, spectrum);
  ShowSpectrum(dlg, spectrum);
}

void PlaySelectedRow(plat::Window dlg) {
  Times t;
  if (SelectedTimes(dlg, &t)) PlayRange(dlg, t.startMs, t.endMs);
}

void PlayBeforeStart(plat::Window dlg) {
  Times t;
  // A row that starts less than kCueCheckMs into the sound is played from 0, for a shorter
  // stretch.
  if (SelectedTimes(dlg, &t)) PlayRange(dlg, std::max<std::int64_t>(0, t.startMs - kCueCheckMs), t.startMs);
}

void PlayAfterEnd(plat::Window dlg) {
  Times t;
  if (SelectedTimes(dlg, &t)) PlayRange(dlg, t.endMs, t.endMs + kCueCheckMs);
}

}  // namespace timeline
