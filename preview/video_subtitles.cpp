// The table's subtitles over the playing video: a scan of the rows' times whenever
// the rows change, and an ASS document of the entries around the play position.
//
// What is drawn follows what the muxer burns in: the rows' texts in the lines that
// the SubRip writer saves and the muxer reads (formats/text_lines.h), an entry
// shown from its start up to its end and never when it ends at or before its start,
// entries out of order or overlapping as they are, in the order of their start (as
// the muxer gives them to libass), and texts in UTF-8.
#include "preview/video_subtitles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "entries/document.h"
#include "entries/entry_editor.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "formats/text_lines.h"
#include "look/subtitle_look.h"
#include "playback/device.h"
#include "preview/position.h"
#include "timetext/time_text.h"
#include "ui/ids.h"

namespace preview {

namespace {

// The span handed over: from half a minute behind the position to a minute and a
// half ahead; a new one once the position is less than half a minute from its end
// or before its start (a seek back).
constexpr std::int64_t kBehindMs = 30000;
constexpr std::int64_t kAheadMs = 90000;
constexpr std::int64_t kMarginMs = 30000;

// The times of a row; it shows from start up to end, and never when end <= start.
struct Times {
  std::int32_t start;
  std::int32_t end;
  bool Holds(std::int64_t ms) const { return end > start && start <= ms && ms < end; }
};

struct VideoSubtitles {
  plat::Window dlg = nullptr;
  bool open = false;  // a video is open in dlg and its size known
  int width = 0;
  int height = 0;
  bool scanned = false;
  std::uint64_t tableChanges = 0;  // the table's change count at the scan
  std::string charset;             // and the table's encoding then
  std::vector<Times> rows;         // the times of every row, by row
  bool current = false;            // the device holds the document for [from, to)
  bool drawn = false;              // the device holds a document at all
  std::int64_t from = 0;
  std::int64_t to = 0;
};

VideoSubtitles g_subs;

// A time cell as a copy into a time text's holder leaves it: at most
// kTimeTextSize - 1 bytes, up to a zero byte.
std::string_view HeldTimeText(std::string_view cell) {
  cell = cell.substr(0, entries::kTimeTextSize - 1);
  if (cell.size() >= 8 && cell.size() <= 16) {
    // The usual cell, looked at in two words that cover it: no zero byte, all of it.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    std::uint64_t a, b;
    std::memcpy(&a, cell.data(), 8);
    std::memcpy(&b, cell.data() + cell.size() - 8, 8);
    if ((((a - kOnes) & ~a) | ((b - kOnes) & ~b)) & (kOnes * 0x80)) return cell.substr(0, cell.find('\0'));
    return cell;
  }
  return cell.substr(0, cell.find('\0'));
}

Times ReadTimes(plat::Window dlg, int row) {
  const auto [start, end, text] = entries::GetEntryTextViews(dlg, row);
  return Times{entries::ParseTimeText(HeldTimeText(start)), entries::ParseTimeText(HeldTimeText(end))};
}

// Every row's times, read a run of rows at a time.
void ScanRows(plat::Window dlg) {
  const int rows = entries::GetEntryCount(dlg);
  g_subs.rows.clear();
  g_subs.rows.reserve(static_cast<std::size_t>(rows));
  constexpr int kRunRows = 256;
  std::array<std::string_view, 3 * kRunRows> views;
  for (int row = 0; row < rows; row += kRunRows) {
    const int n = std::min(kRunRows, rows - row);
    entries::GetEntryTextViewRun(dlg, row, std::span(views.data(), 3 * static_cast<std::size_t>(n)));
    for (int i = 0; i < n; ++i) {
      g_subs.rows.push_back(Times{entries::ParseTimeText(HeldTimeText(views[3 * static_cast<std::size_t>(i)])),
                                  entries::ParseTimeText(HeldTimeText(views[3 * static_cast<std::size_t>(i) + 1]))});
    }
  }
}

// Brings the rows' times up to date when the rows or the table's encoding have
// changed since the last look: only the rows written or appended since then when
// the table can tell them, else all. True when anything changed.
bool RescanIfChanged(plat::Window dlg) {
  plat::Window list = plat::GetDlgItem(dlg, ids::kEntryTable);
  const std::uint64_t changes = plat::ListChangeCount(list);
  const std::string& charset = plat::TextCharset(list);
  if (g_subs.scanned && changes == g_subs.tableChanges && charset == g_subs.charset) return false;
  std::vector<int> written;
  bool updated =
      g_subs.scanned && charset == g_subs.charset && plat::ListRowsChangedSince(list, g_subs.tableChanges, &written);
  for (std::size_t i = 0; updated && i < written.size(); ++i) {
    const auto row = static_cast<std::size_t>(written[i]);
    if (row < g_subs.rows.size()) {
      g_subs.rows[row] = ReadTimes(dlg, written[i]);
    } else if (row == g_subs.rows.size()) {
      g_subs.rows.push_back(ReadTimes(dlg, written[i]));
    } else {
      updated = false;
    }
  }
  if (!updated) ScanRows(dlg);
  g_subs.tableChanges = changes;
  g_subs.charset = charset;
  g_subs.scanned = true;
  return true;
}

// A row's text as the muxer reads it back from the saved file, in ASS form.
std::string AssTextOf(plat::Window dlg, int row) {
  const std::string_view text = entries::GetEntryTextView(dlg, row, entries::kTextColumn);
  return mux::SubRipToAssText(entries::TableTextToUtf8(dlg, subfiles::JoinedTextLines(text)));
}

void HandOver(const std::string& document) {
  playback::SendPlaybackCommand("subtitles kirvo ?", {document}, nullptr);
  g_subs.drawn = !document.empty();
}

void HandOverSpan(plat::Window dlg, std::int64_t position) {
  g_subs.from = std::max<std::int64_t>(0, position - kBehindMs);
  g_subs.to = position + kAheadMs;
  std::vector<int> near;
  for (std::size_t row = 0; row < g_subs.rows.size(); ++row) {
    const Times& t = g_subs.rows[row];
    if (t.end > t.start && t.end > g_subs.from && t.start < g_subs.to) near.push_back(static_cast<int>(row));
  }
  auto startOf = [](int row) { return g_subs.rows[static_cast<std::size_t>(row)].start; };
  std::stable_sort(near.begin(), near.end(), [&](int a, int b) { return startOf(a) < startOf(b); });
  std::string document = mux::AssDocumentHeader(g_subs.width, g_subs.height);
  for (int row : near) {
    const Times& t = g_subs.rows[static_cast<std::size_t>(row)];
    mux::AppendAssEvent(&document, t.start, t.end, AssTextOf(dlg, row));
  }
  HandOver(document);
  g_subs.current = true;
}

bool Checked(plat::Window dlg, int id) { return plat::IsMenuItemChecked(plat::GetMenu(dlg), id); }

void ToggleCheck(plat::Window dlg, int id) {
  plat::Menu menu = plat::GetMenu(dlg);
  plat::CheckMenuItem(menu, id, !plat::IsMenuItemChecked(menu, id));
}

}  // namespace

void StartVideoSubtitles(plat::Window dlg) {
  std::int32_t width = 0, height = 0;
  g_subs.open = QueryPlaybackNumber("status kirvo width", &width) &&
                QueryPlaybackNumber("status kirvo height", &height) && width > 0 && height > 0;
  g_subs.dlg = dlg;
  g_subs.width = width;
  g_subs.height = height;
  g_subs.scanned = false;
  g_subs.current = false;
  g_subs.drawn = false;  // a newly opened file has no subtitles of ours
  entries::AddDocumentObserver(dlg, SyncVideoSubtitles);
  SyncVideoSubtitles(dlg);
}

void StopVideoSubtitles(plat::Window dlg) {
  entries::RemoveDocumentObserver(dlg, SyncVideoSubtitles);
  g_subs.open = false;
  g_subs.current = false;
  g_subs.drawn = false;
}

void VideoPositionMoved() {
  if (g_subs.open) SyncVideoSubtitles(g_subs.dlg);
}

void SyncVideoSubtitles(plat::Window dlg) {
  if (!g_subs.open || g_subs.dlg != dlg) return;
  if (!Checked(dlg, ids::kMenuShowSubtitles)) {
    if (g_subs.drawn) HandOver(std::string());
    g_subs.current = false;
    return;
  }
  if (RescanIfChanged(dlg)) g_subs.current = false;
  std::int32_t position = 0;
  if (!QueryPlaybackNumber("status kirvo position", &position)) return;
  if (!g_subs.current || position < g_subs.from || position > g_subs.to - kMarginMs) HandOverSpan(dlg, position);
}

void ToggleVideoSubtitles(plat::Window dlg) {
  ToggleCheck(dlg, ids::kMenuShowSubtitles);
  SyncVideoSubtitles(dlg);
}

void ToggleFollowPosition(plat::Window dlg) { ToggleCheck(dlg, ids::kMenuFollowPosition); }

void FollowPlayPosition(plat::Window dlg) {
  if (!g_subs.open || g_subs.dlg != dlg || !Checked(dlg, ids::kMenuFollowPosition)) return;
  if (RescanIfChanged(dlg)) g_subs.current = false;
  std::int32_t position = 0;
  if (!QueryPlaybackNumber("status kirvo position", &position)) return;
  int row = -1;
  for (std::size_t r = 0; r < g_subs.rows.size() && row == -1; ++r) {
    if (g_subs.rows[r].Holds(position)) row = static_cast<int>(r);
  }
  plat::Window list = plat::GetDlgItem(dlg, ids::kEntryTable);
  if (row == -1 || (plat::ListSelectedCount(list) == 1 && plat::ListIsSelected(list, row))) return;
  if (entries::EditorHoldsOwnInput(dlg)) return;
  plat::ListSetSelected(list, -1, false);
  plat::ListSetSelected(list, row, true);
  plat::ListEnsureVisible(list, row);
  entries::LoadEditorFromSelection(dlg);
}

}  // namespace preview
