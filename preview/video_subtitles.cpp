// The table's subtitles over the playing video: a scan of the rows' times whenever
// the rows change, and an ASS document of the entries around the play position.
//
// What is drawn follows what the muxer burns in: the rows as the SubRip writer saves
// them (the text cut to a cell's 2047 bytes, line breaks of any kind as one, empty
// lines left out), an entry shown from its start up to its end and never when it
// ends at or before its start, entries out of order or overlapping as they are, in
// the order of their start (as the muxer gives them to libass), and texts in UTF-8.
#include "preview/video_subtitles.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "entries/entry_editor.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "entries/time_text.h"
#include "mux/subtitle_look.h"
#include "platform/playback/device.h"
#include "ui/ids.h"

namespace preview {

namespace {

// The span handed over: from half a minute behind the position to a minute and a
// half ahead; a new one once the position is less than half a minute from its end
// or before its start (a seek back).
constexpr std::int64_t kBehindMs = 30000;
constexpr std::int64_t kAheadMs = 90000;
constexpr std::int64_t kMarginMs = 30000;
constexpr int kTextCapacity = 2048;

struct Cue {
  std::int32_t start;
  std::int32_t end;
  int row;
};

struct VideoSubtitles {
  plat::Window dlg = nullptr;
  bool open = false;  // a video is open in dlg and its size known
  int width = 0;
  int height = 0;
  bool scanned = false;
  std::uint64_t tableChanges = 0;  // the table's change count at the scan
  std::string charset;             // and the table's encoding then
  std::vector<Cue> cues;           // the rows that show at some time
  bool current = false;            // the device holds the document for [from, to)
  bool drawn = false;              // the device holds a document at all
  std::int64_t from = 0;
  std::int64_t to = 0;
};

VideoSubtitles g_subs;

bool QueryNumber(const char* command, std::int64_t* value) {
  std::string reply;
  if (playback::SendPlaybackCommand(command, &reply) != playback::kPlaybackOk) return false;
  *value = entries::ParseDecimal(reply.c_str());
  return true;
}

void ScanRows(plat::Window dlg) {
  const int rows = entries::GetEntryCount(dlg);
  g_subs.cues.clear();
  g_subs.cues.reserve(static_cast<std::size_t>(rows));
  char start[entries::kTimeTextSize], end[entries::kTimeTextSize];
  for (int row = 0; row < rows; ++row) {
    entries::GetEntryText(dlg, row, entries::kStartColumn, start, sizeof start);
    entries::GetEntryText(dlg, row, entries::kEndColumn, end, sizeof end);
    const std::int32_t s = entries::ParseTimeText(start), e = entries::ParseTimeText(end);
    if (e > s) g_subs.cues.push_back(Cue{s, e, row});
  }
  plat::Window list = plat::GetDlgItem(dlg, ids::kEntryTable);
  g_subs.tableChanges = plat::ListChangeCount(list);
  g_subs.charset = plat::TextCharset(list);
  g_subs.scanned = true;
}

// A row's text as the muxer reads it back from the saved file, in ASS form.
std::string AssTextOf(plat::Window dlg, int row) {
  char text[kTextCapacity];
  const int n = entries::GetEntryText(dlg, row, entries::kTextColumn, text, sizeof text);
  std::string lines;
  lines.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n;) {
    int j = i;
    while (j < n && text[j] != '\r' && text[j] != '\n') ++j;
    if (j > i) {
      if (!lines.empty()) lines += '\n';
      lines.append(text + i, static_cast<std::size_t>(j - i));
    }
    i = (j + 1 < n && text[j] == '\r' && text[j + 1] == '\n') ? j + 2 : j + 1;
  }
  return mux::SubRipToAssText(entries::TableTextToUtf8(dlg, lines));
}

void HandOver(const std::string& document) {
  playback::SendPlaybackCommand("subtitles kirvo ?", {document}, nullptr);
  g_subs.drawn = !document.empty();
}

void HandOverSpan(plat::Window dlg, std::int64_t position) {
  g_subs.from = std::max<std::int64_t>(0, position - kBehindMs);
  g_subs.to = position + kAheadMs;
  std::vector<Cue> near;
  for (const Cue& c : g_subs.cues) {
    if (c.end > g_subs.from && c.start < g_subs.to) near.push_back(c);
  }
  std::stable_sort(near.begin(), near.end(), [](const Cue& a, const Cue& b) { return a.start < b.start; });
  std::string document = mux::AssDocumentHeader(g_subs.width, g_subs.height);
  for (const Cue& c : near) mux::AppendAssEvent(&document, c.start, c.end, AssTextOf(dlg, c.row));
  HandOver(document);
  g_subs.current = true;
}

bool Checked(plat::Window dlg, int id) { return plat::IsMenuItemChecked(plat::GetMenu(dlg), id); }

void ToggleCheck(plat::Window dlg, int id) {
  plat::Menu menu = plat::GetMenu(dlg);
  plat::CheckMenuItem(menu, id, !plat::IsMenuItemChecked(menu, id));
}

// Scans the rows again when they or the table's encoding have changed since the
// last scan; true when so.
bool RescanIfChanged(plat::Window dlg) {
  plat::Window list = plat::GetDlgItem(dlg, ids::kEntryTable);
  if (g_subs.scanned && plat::ListChangeCount(list) == g_subs.tableChanges && plat::TextCharset(list) == g_subs.charset)
    return false;
  ScanRows(dlg);
  return true;
}

}  // namespace

void StartVideoSubtitles(plat::Window dlg) {
  std::int64_t width = 0, height = 0;
  g_subs.open = QueryNumber("status kirvo width", &width) && QueryNumber("status kirvo height", &height) &&
                width > 0 && height > 0;
  g_subs.dlg = dlg;
  g_subs.width = static_cast<int>(width);
  g_subs.height = static_cast<int>(height);
  g_subs.scanned = false;
  g_subs.current = false;
  g_subs.drawn = false;  // a newly opened file has no subtitles of ours
  SyncVideoSubtitles(dlg);
}

void StopVideoSubtitles() {
  g_subs.open = false;
  g_subs.current = false;
  g_subs.drawn = false;
}

void SyncVideoSubtitles(plat::Window dlg) {
  if (!g_subs.open || g_subs.dlg != dlg) return;
  if (!Checked(dlg, ids::kMenuShowSubtitles)) {
    if (g_subs.drawn) HandOver(std::string());
    g_subs.current = false;
    return;
  }
  if (RescanIfChanged(dlg)) g_subs.current = false;
  std::int64_t position = 0;
  if (!QueryNumber("status kirvo position", &position)) return;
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
  std::int64_t position = 0;
  if (!QueryNumber("status kirvo position", &position)) return;
  int row = -1;
  for (const Cue& c : g_subs.cues) {
    if (c.start <= position && position < c.end) {
      row = c.row;
      break;
    }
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
