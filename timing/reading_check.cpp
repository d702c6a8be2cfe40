// The reading rules on the main dialog: columns, the check dialog, the rules
// dialog, the mends and the editor's figures.
#include "timing/reading_check.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "encoding/codepage.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "playback/device.h"
#include "settings/settings_file.h"
#include "timetext/time_text.h"
#include "ui/ids.h"
#include "ui/shell.h"
#include "winapi/host.h"

namespace timing {
namespace {

// Measures the table's rows against one set of reading rules and mends the rows that break them.
// The rules in force are the shared g_choice, which the two column callbacks, the checks, the
// mends and the editor's figures all read at the moment they run. Whoever replaces it must
// therefore refresh what is already on screen, as SetReadingRules does. A mend measures the whole
// table with TableFigures, lets a readability function pick the changes for the chosen rows, and
// writes them between BeginEntryEdit and EndEntryEdit.
readability::RuleChoice g_choice = [] {
  readability::RuleChoice c;
  c.rules = readability::FindPreset(c.key)->rules;
  c.own = c.rules;
  return c;
}();

const char* Caption() { return plat::Lit("ﾒｯｾｰｼﾞ"); }

plat::Window Table(plat::Window dlg) { return plat::GetDlgItem(dlg, ids::kEntryTable); }

subfiles::CharRules TableRules(plat::Window dlg) { return entries::GetTableEncoding(dlg).rules; }

// The cells come in the order start, end, text. The character rules and half width are passed in
// so that TableFigures can look them up once for the whole table.
readability::RowFigures FiguresOf(subfiles::CharRules rules, std::uint32_t halfWidth,
                                  std::span<const std::string_view, 3> cells) {
  readability::RowFigures r;
  r.startMs = entries::TimeTextMilliseconds(cells[0]);
  r.endMs = entries::TimeTextMilliseconds(cells[1]);
  r.text = readability::MeasureText(rules, cells[2], halfWidth);
  return r;
}

// A column callback is handed the list, not the dialog, so the dialog is reached as its parent.
// Nothing is cached: each call measures the row again.
readability::RowFigures RowFiguresOf(plat::Window list, int row) {
  plat::Window dlg = plat::ParentOf(list);
  const auto cells = entries::GetEntryTextViews(dlg, row);
  return FiguresOf(TableRules(dlg), g_choice.rules.HalfWidthHalves(), cells);
}

// A text made at run time (UTF-8) as code-page bytes; not through Lit, which keeps
// each text it is given.
std::string Bytes(const std::string& utf8) { return plat::Utf8ToCodePage(utf8); }

plat::DerivedCell DurationCell(plat::Window list, int row, int) {
  const readability::RowFigures r = RowFiguresOf(list, row);
  const readability::Rules& rules = g_choice.rules;
  const std::int64_t d = r.endMs - r.startMs;
  plat::DerivedCell cell;
  cell.text = Bytes(readability::FormatSeconds(d));
  // The unsigned limit widens to 64 signed bits, so a negative duration counts as too short even
  // with a minimum of 0. A maximum of 0 means no upper limit. With limits 1000 and 7000, 999 and
  // 7001 are marked, 1000 and 7000 are not.
  if (d < rules.minDurationMs) {
    cell.marked = true;
    cell.note = "短すぎます (基準 " + readability::FormatSeconds(rules.minDurationMs) + "秒以上)";
  } else if (rules.maxDurationMs > 0 && d > rules.maxDurationMs) {
    cell.marked = true;
    cell.note = "長すぎます (基準 " + readability::FormatSeconds(rules.maxDurationMs) + "秒以下)";
  }
  return cell;
}

plat::DerivedCell SpeedCell(plat::Window list, int row, int) {
  const readability::RowFigures r = RowFiguresOf(list, row);
  const readability::Rules& rules = g_choice.rules;
  const std::int64_t d = r.endMs - r.startMs;
  plat::DerivedCell cell;
  cell.text = Bytes(readability::FormatTenths(readability::ReadingSpeedTenths(r.text, d)));
  // The mark is decided from the measured text and the duration, not from the figure shown in the
  // cell.
  if (readability::ReadingSpeedOver(rules, r.text, d)) {
    cell.marked = true;
    cell.note = "速すぎます (基準 " + readability::FormatTenths(rules.cpsTenths) + "文字/秒以下)";
  }
  return cell;
}

// The rows a mend works on: the selected ones when more than one is, else all.
std::vector<std::size_t> ChosenRows(plat::Window dlg) {
  plat::Window list = Table(dlg);
  std::vector<std::size_t> rows;
  if (plat::ListSelectedCount(list) > 1) {
    // The search starts before the first row with -1, goes on from each row found, and ends at a
    // negative result.
    for (int r = plat::ListNextSelected(list, -1); r >= 0; r = plat::ListNextSelected(list, r))
      rows.push_back(static_cast<std::size_t>(r));
  } else {
    // An empty table gives an empty list here, so the mends have no rows to work on.
    rows.resize(static_cast<std::size_t>(plat::ListRowCount(list)));
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
  }
  return rows;
}

// A time in the form of the cell it replaces: the dot form when the old text has
// '.' before its milliseconds, else the colon form.
std::string TimeTextLike(std::string_view old, std::int64_t ms) {
  // Both forms below take 32-bit values, so a negative time becomes 0 and a larger one stops at
  // INT32_MAX before the casts.
  ms = std::clamp<std::int64_t>(ms, 0, INT32_MAX);
  char text[entries::kTimeTextSize];
  // In "01:02:03.456" the dot is the fourth character from the end. Text shorter than 9
  // characters, an empty cell included, takes the colon form.
  const bool dot = old.size() >= 9 && old[old.size() - 4] == '.';
  if (dot) {
    entries::FormatDotTimeText(static_cast<std::uint32_t>(ms), text);
  } else {
    const auto v = static_cast<std::int32_t>(ms);
    // 3723456 ms splits into 1 hour, 2 minutes, 3 seconds and 456 ms. The hours are not wrapped at
    // 24.
    entries::FormatColonTimeText(v / 3600000, v / 60000 % 60, v / 1000 % 60, v % 1000, text);
  }
  return text;
}

int ApplyEnds(plat::Window dlg, const std::vector<readability::EndChange>& changes) {
  // Leaving before BeginEntryEdit means that a mend with nothing to change opens no edit at all.
  if (changes.empty()) return 0;
  entries::BeginEntryEdit(dlg);
  for (const readability::EndChange& c : changes) {
    const int row = static_cast<int>(c.row);
    // The old text is read before it is overwritten, because its separator decides the form of the
    // new one.
    const std::string text = TimeTextLike(entries::GetEntryTextView(dlg, row, entries::kEndColumn), c.endMs);
    entries::SetEntryText(dlg, row, entries::kEndColumn, text.c_str());
  }
  entries::EndEntryEdit(dlg);
  return static_cast<int>(changes.size());
}

void SayChanged(plat::Window dlg, int count, bool removed = false) {
  plat::MessageBox(dlg, Bytes(MendedText(count, removed)), Caption(), plat::kMbOk);
}

template <auto Mend>
int RunEndMend(plat::Window dlg) {
  // All rows are measured even when few are chosen: the chosen values are table row numbers, and
  // they must match positions in this vector.
  const std::vector<readability::RowFigures> rows = TableFigures(dlg);
  const std::vector<std::size_t> chosen = ChosenRows(dlg);
  return ApplyEnds(dlg, Mend(g_choice.rules, ReadingFrameRate(dlg), rows, chosen));
}

void SaveRules(plat::Window dlg) {
  // The file is read again just before writing, so that the settings in it other than the rules
  // are carried over into the saved copy.
  settings::LoadResult loaded = settings::LoadSettingsFile(settings::SettingsFilePath());
  readability::RulesToIni(g_choice, &loaded.ini);
  std::string error;
  if (!settings::SaveSettingsFile(settings::SettingsFilePath(), loaded.ini, &error)) {
    const std::string text = "字幕の基準を設定ファイルに保存できませんでした。\n" + error;
    plat::MessageBox(dlg, Bytes(text), Caption(), plat::kMbOk);
  }
}

}  // namespace

// ---- Rules ------------------------------------------------------------------

void LoadReadingRules(plat::Window dlg) {
  const std::string path = settings::SettingsFilePath();
  LoadReadingRules(dlg, settings::LoadSettingsFile(path), path);
}

// Unlike SetReadingRules, this does not write the rules back. The list cannot see g_choice change,
// so it is told that its derived cells are out of date.
void LoadReadingRules(plat::Window dlg, const settings::LoadResult& loaded, const std::string& path) {
  g_choice = readability::RulesFromIni(loaded.ini);
  plat::ListDerivedColumnsChanged(Table(dlg));
  std::string text;
  // One message at most: a file set aside is reported in preference to a read error, and with
  // neither the text stays empty.
  if (!loaded.setAside.empty()) {
    text = "設定ファイルが壊れていたため、使わずに残しました: " + loaded.setAside;
  } else if (!loaded.error.empty()) {
    text = "設定ファイルを読めませんでした: " + path + "\n" + loaded.error;
  }
  if (text.empty()) return;
  // Said over the window once it shows.
  plat::CurrentHost().Post([dlg, text] {
    // The dialog may have ended by the time the posted call runs, so that is tested first. The
    // text is captured by value because the local is gone by then.
    if (!plat::IsDialogEnded(dlg)) plat::MessageBox(dlg, Bytes(text), Caption(), plat::kMbOk);
  });
}

// The reference follows later changes of the rules. A caller that wants to edit them takes a copy
// and hands it to SetReadingRules.
const readability::RuleChoice& CurrentRuleChoice() { return g_choice; }

void SetReadingRules(plat::Window dlg, const readability::RuleChoice& choice) {
  // This comes first, since the refreshes and the save below all read g_choice. Saving comes last,
  // so a failure message appears over windows that already show the new rules, which stay in force
  // for this run.
  g_choice = choice;
  plat::ListDerivedColumnsChanged(Table(dlg));
  ShowEditorFigures(dlg);
  FollowReadingCheck(dlg);
  SaveRules(dlg);
}

void InstallReadingColumns(plat::Window dlg) {
  plat::ListSetDerivedColumns(Table(dlg),
                              {{plat::Lit("秒数"), 60, DurationCell}, {plat::Lit("文字/秒"), 60, SpeedCell}});
  // The window widens by the two columns, as far as the screen allows, so that they
  // show beside the four at their places and widths; it stays centred.
  int wanted = 0;
  for (const plat::DerivedColumn& c : plat::ListDerivedColumns(Table(dlg))) wanted += c.width;
  const plat::Rect window = plat::GetWindowRect(dlg);
  const plat::Rect desktop = plat::GetDesktopRect();
  const int width = window.right - window.left;
  // With 120 wanted, a desktop 1024 wide and a window 960 wide, the growth is 64. A window wider
  // than the desktop gives a negative room, which becomes 0.
  const int growth = std::clamp(desktop.right - desktop.left - width, 0, wanted);
  if (growth == 0) return;
  int clientWidth = 0, clientHeight = 0;
  plat::GetClientSize(dlg, &clientWidth, &clientHeight);
  // This call takes the client size and the later one the outer size. Both grow by the same
  // amount, as the frame stays as it is.
  plat::UserResizeDialog(dlg, clientWidth + growth, clientHeight);
  // Half the growth goes to the left to keep the centre, but the window does not pass the
  // desktop's left edge.
  const int left = std::max(desktop.left, window.left - growth / 2);
  plat::SetWindowPosAndShow(dlg, left, window.top, width + growth, window.bottom - window.top);
}

std::int32_t VideoFrameRate() {
  std::string reply;
  // A failed command and a negative figure both end as 0, which ReadingFrameRate takes as the sign
  // to try the FPS list.
  if (playback::SendPlaybackCommand("status kirvo frame rate", &reply) != playback::kPlaybackOk) return 0;
  return std::max(0, entries::ParseDecimal(reply.c_str()));
}

std::int32_t ReadingFrameRate(plat::Window dlg) {
  // The open video's own rate, else the FPS list's choice, read as the list's own
  // texts are ("29.971").
  std::int32_t rate = VideoFrameRate();
  // The list is read only when the video gave no rate. "29.971" reads as 29971; a text that is no
  // figure sets the rate to 0.
  if (rate <= 0 && !readability::ReadThousandths(plat::WindowText(plat::GetDlgItem(dlg, ids::kFrameRateList)), &rate))
    rate = 0;
  return readability::GapFrameRate(g_choice.rules, rate);
}

std::vector<readability::RowFigures> TableFigures(plat::Window dlg) {
  const int count = entries::GetEntryCount(dlg);
  // Element i is table row i, with no row left out, so positions in the result serve as row
  // numbers in the checks and mends.
  std::vector<readability::RowFigures> rows(static_cast<std::size_t>(count));
  const subfiles::CharRules rules = TableRules(dlg);
  const std::uint32_t halfWidth = g_choice.rules.HalfWidthHalves();
  for (int row = 0; row < count; ++row)
    rows[static_cast<std::size_t>(row)] = FiguresOf(rules, halfWidth, entries::GetEntryTextViews(dlg, row));
  return rows;
}

std::vector<readability::Problem> CheckReading(plat::Window dlg) {
  return readability::CheckRows(g_choice.rules, ReadingFrameRate(dlg), TableFigures(dlg));
}

// ---- Mends ------------------------------------------------------------------

int LengthenShortRows(plat::Window dlg) { return RunEndMend<readability::LengthenShortEnds>(dlg); }
int ShortenOverlappingRows(plat::Window dlg) { return RunEndMend<readability::ShortenOverlaps>(dlg); }
int OpenRowGaps(plat::Window dlg) { return RunEndMend<readability::OpenGaps>(dlg); }

int RemoveEmptyRows(plat::Window dlg) {
  const std::vector<std::size_t> empty = readability::EmptyRows(TableFigures(dlg), ChosenRows(dlg));
  if (empty.empty()) return 0;
  plat::RowRuns runs;
  // The row numbers were found before any deletion. They stay right because all the rows go in one
  // deletion, not one after another.
  for (std::size_t r : empty) runs.Add(static_cast<std::uint32_t>(r));
  entries::BeginEntryEdit(dlg);
  // DeleteSelectedEntries works on the selection, so the empty rows must be selected first.
  plat::ListSelectRuns(Table(dlg), runs);
  entries::DeleteSelectedEntries(dlg);
  entries::EndEntryEdit(dlg);
  return static_cast<int>(empty.size());
}

void OnLengthenShortRows(plat::Window dlg) { SayChanged(dlg, LengthenShortRows(dlg)); }
void OnShortenOverlappingRows(plat::Window dlg) { SayChanged(dlg, ShortenOverlappingRows(dlg)); }
void OnOpenRowGaps(plat::Window dlg) { SayChanged(dlg, OpenRowGaps(dlg)); }
void OnRemoveEmptyRows(plat::Window dlg) { SayChanged(dlg, RemoveEmptyRows(dlg), true); }

std::string MendedText(int count, bool removed) {
  if (count == 0) return "直す行はありません。";
  if (removed) return "空の字幕を" + std::to_string(count) + "行削除しました。";
  return std::to_string(count) + "行を直しました。";
}

// ---- The editor's figures ---------------------------------------------------

void ShowEditorFigures(plat::Window dlg) {
  plat::Window figures = plat::GetDlgItem(dlg, ids::kEditorFigures);
  // A dialog without the figures line has nothing to show, and the fields are not read.
  if (!figures) return;
  auto field = [dlg](int id) {
    char text[16];
    plat::GetDlgItemText(dlg, id, text, sizeof text);
    // Widened before the multiplications below: 1000 hours is 3600000000 ms, which does not fit in
    // 32 bits.
    return std::int64_t{entries::ParseDecimal(text)};
  };
  auto time = [&field](int h, int m, int s, int ms) {
    return field(h) * 3600000 + field(m) * 60000 + field(s) * 1000 + field(ms);
  };
  const std::int64_t start = time(ids::kStartHours, ids::kStartMinutes, ids::kStartSeconds, ids::kStartMillis);
  const std::int64_t end = time(ids::kEndHours, ids::kEndMinutes, ids::kEndSeconds, ids::kEndMillis);
  const readability::TextMeasure text = readability::MeasureText(
      TableRules(dlg), plat::WindowText(plat::GetDlgItem(dlg, ids::kText)), g_choice.rules.HalfWidthHalves());
  const readability::Rules& rules = g_choice.rules;
  const std::int64_t d = end - start;
  std::string line = "秒数 " + readability::FormatSeconds(d);
  // The same tests as in the table's columns, so that a row and its text in the editor are judged
  // alike.
  if (d < rules.minDurationMs)
    line += " (短すぎ)";
  else if (rules.maxDurationMs > 0 && d > rules.maxDurationMs)
    line += " (長すぎ)";
  line += "   文字/秒 " + readability::FormatTenths(readability::ReadingSpeedTenths(text, d));
  if (readability::ReadingSpeedOver(rules, text, d)) line += " (速すぎ)";
  line += "   最長の行 " + readability::FormatHalves(text.longestLine) + "文字";
  // The longest line is counted in halves and the limit in whole characters, so a limit of 13
  // allows 26 halves. The cast keeps the doubling from overflowing, and 0 means no limit.
  if (rules.maxLineChars > 0 && text.longestLine > std::uint64_t{rules.maxLineChars} * 2) line += " (長すぎ)";
  const std::string bytes = Bytes(line);
  // This runs at every change of a field, so the control is written only when its text would
  // differ.
  if (plat::WindowText(figures) != bytes) plat::SetWindowText(figures, bytes);
}

}  // namespace timing
