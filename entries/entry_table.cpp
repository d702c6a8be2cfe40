// The entry table on list control 100, its undo steps, its file and unsaved state,
// and what the window shows of them (the title, the undo and redo menu items).
#include "entries/entry_table.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <string_view>
#include <vector>

#include "entries/history.h"
#include "entries/table_encoding.h"
#include "timetext/time_text.h"
#include "encoding/codepage.h"
#include "winapi/row_pack.h"
#include "ui/ids.h"

namespace entries {

namespace {

// A state no history reaches: the table holds changes whatever undo does.
constexpr std::uint64_t kNeverClean = UINT64_MAX;

// The file, its layout, the merged mark and the clean state; the encoding is
// table_encoding.cpp's.
std::string g_fileName;
FileLayout g_layout;
bool g_merged = false;
std::uint64_t g_cleanState = 0;
// SetUnsavedChanges(false) inside an edit marks the state the edit ends in.
bool g_cleanAtEnd = false;
int g_editDepth = 0;
EntryTableObserver g_observer = nullptr;

// The rows of a run of appends are recorded as one insert when it ends, or before
// any other change, not one by one. g_appendFrom is the row count when the run began,
// kRunGoesOn after another change (the run goes on from the next append), kNoRun
// outside a run.
constexpr int kNoRun = -1;
constexpr int kRunGoesOn = -2;
int g_appendFrom = kNoRun;

plat::Window Table(plat::Window dlg) { return plat::GetDlgItem(dlg, ids::kEntryTable); }

struct ColumnSpec {
  const char* header;
  int width;
};
// The No. column holds seven digits (a row number up to 9,999,999) in the dialog font;
// the text column gives up what it takes, so the four still fill the table.
constexpr ColumnSpec kColumns[] = {{"No.", 48}, {"開始時間", 100}, {"終了時間", 100}, {"字幕", 277}};

// "*movie.srt - Kirvo Ridaziz" while unsaved, "Kirvo Ridaziz" alone without a file.
void ShowTitle(plat::Window dlg) {
  std::string title = HasUnsavedChanges(dlg) ? "*" : "";
  if (!g_fileName.empty()) {
    const std::size_t slash = g_fileName.rfind('/');
    title += plat::Utf8ToCodePage(slash == std::string::npos ? g_fileName : g_fileName.substr(slash + 1));
    title += " - ";
  }
  title += "Kirvo Ridaziz";
  if (plat::WindowText(dlg) != title) plat::SetWindowText(dlg, title);
}

// The window follows the table once no edit is open.
void TableChanged(plat::Window dlg) {
  if (g_editDepth > 0) return;
  ShowTitle(dlg);
  plat::Menu menu = plat::GetMenu(dlg);
  plat::EnableMenuItem(menu, ids::kMenuUndo, history::UndoCount() > 0);
  plat::EnableMenuItem(menu, ids::kMenuRedo, history::RedoCount() > 0);
  if (g_observer) g_observer(dlg);
}

// Brackets one change of the rows: a step of its own unless an edit is open. A
// change after SetUnsavedChanges(false) in the same edit undoes that mark.
class Edit {
 public:
  explicit Edit(plat::Window dlg) : dlg_(dlg) {
    BeginEntryEdit(dlg_);
    g_cleanAtEnd = false;
  }
  ~Edit() { EndEntryEdit(dlg_); }
  Edit(const Edit&) = delete;
  Edit& operator=(const Edit&) = delete;

 private:
  plat::Window dlg_;
};

// Records the rows appended so far in the open run as one insert; the run goes on.
void RecordAppendRun(plat::Window dlg) {
  if (g_appendFrom < 0) return;
  plat::Window list = Table(dlg);
  const int first = g_appendFrom;
  const int count = plat::ListRowCount(list);
  g_appendFrom = kRunGoesOn;  // also keeps the edit below from coming back here
  if (count <= first) return;
  Edit edit(dlg);
  history::RecordInsert(list, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count - first));
}

// The document as the history keeps it, and back.
TableDocument CurrentDocument(plat::Window dlg) {
  return TableDocument{g_fileName, GetTableEncoding(dlg), g_layout, g_merged, g_cleanState};
}

void TakeDocument(plat::Window dlg, const TableDocument& doc) {
  g_fileName = doc.fileName;
  g_layout = doc.layout;
  g_merged = doc.merged;
  g_cleanState = doc.cleanState;
  if (!subfiles::SameEncoding(doc.encoding, GetTableEncoding(dlg))) SetTableEncoding(dlg, doc.encoding);
}

bool StepThrough(plat::Window dlg, bool (*step)(plat::Window, TableDocument*)) {
  if (g_editDepth > 0) return false;
  RecordAppendRun(dlg);
  TableDocument doc = CurrentDocument(dlg);
  if (!step(Table(dlg), &doc)) return false;
  TakeDocument(dlg, doc);
  TableChanged(dlg);
  return true;
}

// Takes the document's file, layout, encoding and merged mark (not its clean state),
// recorded for undo inside an edit.
void ChangeDocument(plat::Window dlg, const TableDocument& next) {
  const bool fileChanges = next.fileName != g_fileName || next.layout.kind != g_layout.kind;
  const bool encodingChanges = !subfiles::SameEncoding(next.encoding, GetTableEncoding(dlg));
  if (!fileChanges && !encodingChanges && next.layout.lineEnds == g_layout.lineEnds && next.merged == g_merged) return;
  if (g_editDepth > 0) history::RecordDocument(Table(dlg), CurrentDocument(dlg), fileChanges);
  g_fileName = next.fileName;
  g_layout = next.layout;
  g_merged = next.merged;
  if (encodingChanges) SetTableEncoding(dlg, next.encoding);
  TableChanged(dlg);
}

plat::RowRuns AllRows(int count) {
  plat::RowRuns runs;
  runs.Add(0, static_cast<std::uint32_t>(count));
  return runs;
}

}  // namespace

void InitEntryTable(plat::Window dlg) {
  plat::Window list = Table(dlg);
  plat::ListSetExtendedStyle(list, plat::ListGetExtendedStyle(list) | plat::kLvsExFullRowSelect |
                                       plat::kLvsExGridLines | plat::kLvsExPositionNumbers);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
    plat::ListInsertColumn(list, i, plat::Lit(kColumns[i].header), kColumns[i].width, plat::kLvcfmtLeft);
  history::Reset();
  g_appendFrom = kNoRun;
  g_fileName.clear();
  g_layout = FileLayout{};
  g_merged = false;
  g_cleanState = history::CurrentState();
  SetTableEncoding(dlg, SystemEncoding());
  g_cleanAtEnd = false;
  g_editDepth = 0;
  TableChanged(dlg);
}

int GetEntryCount(plat::Window dlg) { return plat::ListRowCount(Table(dlg)); }

void AppendEntry(plat::Window dlg, int index, std::string_view start, std::string_view end, std::string_view text) {
  const std::string_view texts[] = {start, end, text};
  AppendEntry(dlg, index, texts);
}

void AppendEntry(plat::Window dlg, int index, std::span<const std::string_view, 3> texts) {
  plat::Window list = Table(dlg);
  // The number cell stays empty: the list shows each row's position there.
  constexpr int kFirstColumn = 1;
  if (g_appendFrom != kNoRun && index == plat::ListRowCount(list)) {
    if (g_appendFrom == kRunGoesOn) g_appendFrom = index;
    plat::ListInsertRowWithCells(list, index, texts, kFirstColumn);
    return;
  }
  Edit edit(dlg);
  const int at = plat::ListInsertRowWithCells(list, index, texts, kFirstColumn);
  history::RecordInsert(list, static_cast<std::uint32_t>(at), 1);
}

void BeginAppendEntries(plat::Window dlg, std::size_t rows, std::size_t bytes) {
  plat::Window list = Table(dlg);
  if (g_appendFrom == kNoRun) g_appendFrom = plat::ListRowCount(list);
  plat::ListBeginAppend(list, rows, bytes);
}

void EndAppendEntries(plat::Window dlg) {
  plat::ListEndAppend(Table(dlg));
  RecordAppendRun(dlg);
  g_appendFrom = kNoRun;
}

void AbandonAppendEntries(plat::Window dlg) {
  // The rows not yet recorded as a step's insert: those from g_appendFrom on.
  plat::Window list = Table(dlg);
  plat::ListAbandonAppend(list, g_appendFrom >= 0 ? g_appendFrom : plat::ListRowCount(list));
  g_appendFrom = kNoRun;
}

int GetEntryText(plat::Window dlg, int row, int column, char* buffer, int capacity) {
  return plat::ListGetCell(Table(dlg), row, column, buffer, capacity);
}

std::string_view GetEntryTextView(plat::Window dlg, int row, int column) {
  return plat::ListCell(Table(dlg), row, column);
}

std::array<std::string_view, 3> GetEntryTextViews(plat::Window dlg, int row) {
  std::array<std::string_view, 3> texts;
  plat::ListRowCells(Table(dlg), row, kStartColumn, texts);
  return texts;
}

void GetEntryTextViewRun(plat::Window dlg, int row, std::span<std::string_view> texts) {
  plat::ListRowRunCells(Table(dlg), row, kStartColumn, 3, texts);
}

void SetEntryText(plat::Window dlg, int row, int column, const char* text) {
  plat::Window list = Table(dlg);
  if (row < 0 || row >= plat::ListRowCount(list)) return;
  Edit edit(dlg);
  history::RecordCell(list, static_cast<std::uint32_t>(row), column, plat::ListCell(list, row, column));
  plat::ListSetCell(list, row, column, text);
}

int GetSelectedEntry(plat::Window dlg) { return plat::ListNextSelected(Table(dlg), -1); }

void DeleteSelectedEntries(plat::Window dlg) {
  plat::Window list = Table(dlg);
  if (plat::ListSelectedCount(list) == 0) return;
  Edit edit(dlg);
  plat::RowRuns runs = plat::ListSelectedRuns(list);
  plat::PackedRows rows = plat::ListCopyRows(list, &runs);
  plat::ListDeleteSelected(list);
  history::RecordRemove(list, std::move(runs), std::move(rows));
}

void DeleteAllEntries(plat::Window dlg) {
  plat::Window list = Table(dlg);
  Edit edit(dlg);
  const int count = plat::ListRowCount(list);
  if (count > 0) {
    plat::PackedRows rows = plat::ListCopyRows(list, nullptr);
    plat::ListDeleteAll(list);
    history::RecordRemove(list, AllRows(count), std::move(rows));
  }
  // A new table: no file, nothing unsaved; the encoding and line ends stay.
  SetEntryTableDocument(dlg, std::string(), GetTableEncoding(dlg));
  SetUnsavedChanges(dlg, false);
}

void BeginEntryEdit(plat::Window dlg) {
  RecordAppendRun(dlg);  // any other change comes after the rows appended before it
  if (g_editDepth++ == 0) history::Begin(Table(dlg));
}

void EndEntryEdit(plat::Window dlg) {
  if (g_editDepth == 0 || --g_editDepth > 0) return;
  history::End(Table(dlg));
  if (g_cleanAtEnd) g_cleanState = history::CurrentState();
  g_cleanAtEnd = false;
  TableChanged(dlg);
}

bool UndoEntries(plat::Window dlg) { return StepThrough(dlg, history::Undo); }
bool RedoEntries(plat::Window dlg) { return StepThrough(dlg, history::Redo); }

void SortEntriesByTime(plat::Window dlg) {
  plat::Window list = Table(dlg);
  const int count = plat::ListRowCount(list);
  struct Key {
    std::int64_t start, end;
  };
  std::vector<Key> keys(static_cast<std::size_t>(count));
  char text[kTimeTextSize];
  for (int r = 0; r < count; ++r) {
    GetEntryText(dlg, r, kStartColumn, text, sizeof text);
    keys[r].start = TimeTextMilliseconds(text);
    GetEntryText(dlg, r, kEndColumn, text, sizeof text);
    keys[r].end = TimeTextMilliseconds(text);
  }
  std::vector<std::uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&keys](std::uint32_t a, std::uint32_t b) {
    return keys[a].start != keys[b].start ? keys[a].start < keys[b].start : keys[a].end < keys[b].end;
  });
  bool moved = false;
  for (std::size_t i = 0; i < order.size() && !moved; ++i) moved = order[i] != i;
  if (!moved) return;
  Edit edit(dlg);
  plat::ListPermuteRows(list, order);
  history::RecordOrder(list, std::move(order));
}

const std::string& EntryTableFile(plat::Window dlg) {
  (void)dlg;
  return g_fileName;
}

const FileLayout& EntryTableLayout(plat::Window dlg) {
  (void)dlg;
  return g_layout;
}

bool EntryTableMerged(plat::Window dlg) {
  (void)dlg;
  return g_merged;
}

void SetEntryTableDocument(plat::Window dlg, const std::string& path, const subfiles::Encoding& encoding,
                           const FileLayout& layout) {
  TableDocument next = CurrentDocument(dlg);
  next.fileName = path;
  next.encoding = encoding;
  next.layout = layout;
  next.merged = false;
  ChangeDocument(dlg, next);
}

void SetEntryTableDocument(plat::Window dlg, const std::string& path, const subfiles::Encoding& encoding) {
  SetEntryTableDocument(dlg, path, encoding, FileLayout{subfiles::FileKind::Unsupported, g_layout.lineEnds});
}

void SetEntryTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding) {
  TableDocument next = CurrentDocument(dlg);
  next.encoding = encoding;
  ChangeDocument(dlg, next);
}

void MarkEntryTableMerged(plat::Window dlg) {
  TableDocument next = CurrentDocument(dlg);
  next.merged = true;
  ChangeDocument(dlg, next);
}

bool HasUnsavedChanges(plat::Window dlg) {
  (void)dlg;
  return g_cleanState != history::CurrentState();
}

void SetUnsavedChanges(plat::Window dlg, bool unsaved) {
  g_cleanAtEnd = false;
  if (unsaved) {
    g_cleanState = kNeverClean;
  } else if (g_editDepth > 0) {
    g_cleanAtEnd = true;
  } else {
    g_cleanState = history::CurrentState();
  }
  TableChanged(dlg);
}

bool ConfirmDiscardEntries(plat::Window dlg) {
  if (!HasUnsavedChanges(dlg) || GetEntryCount(dlg) == 0) return true;
  return plat::MessageBox(dlg, plat::Lit("変更が保存されていません。破棄しますか？"), plat::Lit("ﾒｯｾｰｼﾞ"),
                          plat::kMbOkCancel | plat::kMbDefCancel) == plat::kIdOk;
}

void ShowEntry(plat::Window dlg, int row) {
  plat::Window list = Table(dlg);
  if (row < 0 || row >= plat::ListRowCount(list)) return;
  plat::UserClickRow(list, row, false, false);
  plat::ListEnsureVisible(list, row);
}

void SetEntryTableObserver(EntryTableObserver observer) { g_observer = observer; }

}  // namespace entries
