// The entry table on list control 100, its undo steps, its file and unsaved state,
// and what the window shows of them (the title, the undo and redo menu items).
#include "entries/entry_table.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <string_view>
#include <vector>

#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/history.h"
#include "entries/table_encoding.h"
#include "timetext/time_text.h"
#include "ui/ids.h"
#include "winapi/row_pack.h"

namespace entries {

namespace {

// A state no history reaches: the table holds changes whatever undo does.
constexpr std::uint64_t kNeverClean = UINT64_MAX;

// Document::appendFrom is either the row index where appended but unrecorded rows begin or one of
// these two negative marks: no run open, or a run open with nothing left to record.
constexpr int kNoRun = Document::kNoRun;
constexpr int kRunGoesOn = Document::kRunGoesOn;

plat::Window Table(plat::Window dlg) { return plat::GetDlgItem(dlg, ids::kEntryTable); }

// The place of an entry in kColumns becomes its column index in InitEntryTable, so the order here
// has to match the Column enum, which the readers and writers of cells use.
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
  const std::string& fileName = DocumentOf(dlg).file.fileName;
  if (!fileName.empty()) {
    // Only the part after the last slash is shown: for "/a/movie.srt" the slash is at 2 and the
    // title gets "movie.srt". A name without a slash is shown whole.
    const std::size_t slash = fileName.rfind('/');
    title += plat::Utf8ToCodePage(slash == std::string::npos ? fileName : fileName.substr(slash + 1));
    title += " - ";
  }
  title += "Kirvo Ridaziz";
  if (plat::WindowText(dlg) != title) plat::SetWindowText(dlg, title);
}

// The window follows the table once no edit is open.
void TableChanged(plat::Window dlg) {
  const Document& doc = DocumentOf(dlg);
  // Changes inside an edit stop here; EndEntryEdit calls again at depth 0, so title, menu and
  // observers follow once for the whole step.
  if (doc.editDepth > 0) return;
  ShowTitle(dlg);
  plat::Menu menu = plat::GetMenu(dlg);
  plat::EnableMenuItem(menu, ids::kMenuUndo, doc.history.UndoCount() > 0);
  plat::EnableMenuItem(menu, ids::kMenuRedo, doc.history.RedoCount() > 0);
  NotifyDocumentObservers(dlg);
}

// Brackets one change of the rows: a step of its own unless an edit is open. A
// change after SetUnsavedChanges(false) in the same edit undoes that mark.
class Edit {
 public:
  // Construct this before touching the rows: the history takes the selection at the start of the
  // step, and undo gives that selection back.
  explicit Edit(plat::Window dlg) : dlg_(dlg) {
    BeginEntryEdit(dlg_);
    DocumentOf(dlg_).cleanAtEnd = false;
  }
  ~Edit() { EndEntryEdit(dlg_); }
  Edit(const Edit&) = delete;
  Edit& operator=(const Edit&) = delete;

 private:
  plat::Window dlg_;
};

// Records the rows appended so far in the open run as one insert; the run goes on.
void RecordAppendRun(plat::Window dlg) {
  // Turns the open run into one insert: with appendFrom 10 and 15 rows in the table, it records
  // first 10, count 5. The next append then sets a new appendFrom.
  Document& doc = DocumentOf(dlg);
  if (doc.appendFrom < 0) return;
  plat::Window list = Table(dlg);
  const int first = doc.appendFrom;
  const int count = plat::ListRowCount(list);
  doc.appendFrom = kRunGoesOn;  // also keeps the edit below from coming back here
  // A run that appended nothing leaves no step behind.
  if (count <= first) return;
  Edit edit(dlg);
  doc.history.RecordInsert(list, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count - first));
}

// Takes the file, layout, merged mark and clean state the history gives back, and
// its encoding.
void TakeDocument(plat::Window dlg, const TableDocument& next) {
  Document& doc = DocumentOf(dlg);
  const subfiles::Encoding encoding = doc.file.encoding;
  doc.file = next;
  // The encoding in force is put back for the moment, so that the change goes through
  // SetTableEncoding, and only when the two encodings differ.
  doc.file.encoding = encoding;
  if (!subfiles::SameEncoding(next.encoding, encoding)) SetTableEncoding(dlg, next.encoding);
}

// Shared by undo and redo. It refuses while an edit is open, since that edit's changes are not yet
// a step on the undo stack.
bool StepThrough(plat::Window dlg, bool undo) {
  Document& doc = DocumentOf(dlg);
  if (doc.editDepth > 0) return false;
  // Rows appended in an open run become a step first, so undo takes them out before older changes.
  // For redo, recording them empties the redo stack, and the call returns false.
  RecordAppendRun(dlg);
  TableDocument next = doc.file;
  if (!(undo ? doc.history.Undo(Table(dlg), &next) : doc.history.Redo(Table(dlg), &next))) return false;
  TakeDocument(dlg, next);
  TableChanged(dlg);
  return true;
}

// Takes the document's file, layout, encoding and merged mark (not its clean state),
// recorded for undo inside an edit.
void ChangeDocument(plat::Window dlg, const TableDocument& next) {
  Document& doc = DocumentOf(dlg);
  // A change of line ends, encoding or merged mark does not count as a change of file. The history
  // swaps the clean state on undo only when the file changed.
  const bool fileChanges = next.fileName != doc.file.fileName || next.layout.format != doc.file.layout.format ||
                           next.layout.formatData != doc.file.layout.formatData;
  const bool encodingChanges = !subfiles::SameEncoding(next.encoding, doc.file.encoding);
  if (!fileChanges && !encodingChanges && next.layout.lineEnds == doc.file.layout.lineEnds &&
      next.merged == doc.file.merged)
    return;
  // Has to run before the assignments below, as it stores the old values for undo; of several
  // calls in one step the history keeps the first. Outside an edit the change is made without an
  // undo step.
  if (doc.editDepth > 0) doc.history.RecordDocument(Table(dlg), doc.file, fileChanges);
  doc.file.fileName = next.fileName;
  doc.file.layout = next.layout;
  doc.file.merged = next.merged;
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
  Document& doc = DocumentOf(dlg);
  // The reset comes before CurrentState is read below: an empty history is at state 0, and taking
  // that as the clean state makes the table start as saved.
  doc.history.Reset();
  doc.appendFrom = kNoRun;
  doc.file.fileName.clear();
  doc.file.layout = FileLayout{};
  doc.file.merged = false;
  doc.file.cleanState = doc.history.CurrentState();
  SetTableEncoding(dlg, SystemEncoding());
  doc.cleanAtEnd = false;
  // Must be 0 before TableChanged, which returns early while an edit counts as open.
  doc.editDepth = 0;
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
  Document& doc = DocumentOf(dlg);
  // The quick path, taken only in a run and at the end of the table: no step is opened per row,
  // and the first row after a recorded part sets where the next part begins. Any other insert goes
  // through Edit, which records the pending rows first.
  if (doc.appendFrom != kNoRun && index == plat::ListRowCount(list)) {
    if (doc.appendFrom == kRunGoesOn) doc.appendFrom = index;
    plat::ListInsertRowWithCells(list, index, texts, kFirstColumn);
    return;
  }
  Edit edit(dlg);
  const int at = plat::ListInsertRowWithCells(list, index, texts, kFirstColumn);
  // Records the position the list returned, not the index asked for, so that undo takes out the
  // row where it really went.
  doc.history.RecordInsert(list, static_cast<std::uint32_t>(at), 1);
}

void BeginAppendEntries(plat::Window dlg, std::size_t rows, std::size_t bytes) {
  plat::Window list = Table(dlg);
  Document& doc = DocumentOf(dlg);
  // A second call within an open run keeps the first start, so rows appended before it are still
  // recorded.
  if (doc.appendFrom == kNoRun) doc.appendFrom = plat::ListRowCount(list);
  plat::ListBeginAppend(list, rows, bytes);
}

void EndAppendEntries(plat::Window dlg) {
  plat::ListEndAppend(Table(dlg));
  RecordAppendRun(dlg);
  // RecordAppendRun leaves the run marked as going on, so it is closed here; otherwise later
  // appends would skip their own undo step.
  DocumentOf(dlg).appendFrom = kNoRun;
}

void AbandonAppendEntries(plat::Window dlg) {
  // The rows not yet recorded as a step's insert: those from where the run began.
  plat::Window list = Table(dlg);
  Document& doc = DocumentOf(dlg);
  // Rows an edit recorded during the run stay. If rows 0 to 4 were recorded and 5 to 7 came later,
  // the start passed is 5; with nothing unrecorded it is the row count.
  plat::ListAbandonAppend(list, doc.appendFrom >= 0 ? doc.appendFrom : plat::ListRowCount(list));
  doc.appendFrom = kNoRun;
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
  // Checked before the edit opens, so a bad row changes nothing. Text equal to the old one is not
  // checked for: it makes a step too.
  if (row < 0 || row >= plat::ListRowCount(list)) return;
  Edit edit(dlg);
  // The old text is read as a view into the table, valid only until the table changes, so it is
  // recorded before the cell is set.
  DocumentOf(dlg).history.RecordCell(list, static_cast<std::uint32_t>(row), column, plat::ListCell(list, row, column));
  plat::ListSetCell(list, row, column, text);
}

int GetSelectedEntry(plat::Window dlg) { return plat::ListNextSelected(Table(dlg), -1); }

void DeleteSelectedEntries(plat::Window dlg) {
  plat::Window list = Table(dlg);
  if (plat::ListSelectedCount(list) == 0) return;
  Edit edit(dlg);
  // Positions and contents are taken while the rows still exist; the history keeps both and puts
  // the rows back from them on undo.
  plat::RowRuns runs = plat::ListSelectedRuns(list);
  plat::PackedRows rows = plat::ListCopyRows(list, &runs);
  plat::ListDeleteSelected(list);
  DocumentOf(dlg).history.RecordRemove(list, std::move(runs), std::move(rows));
}

void DeleteAllEntries(plat::Window dlg) {
  plat::Window list = Table(dlg);
  // Opened even for an empty table, so that the removal and the change of document form one step
  // and one undo brings back both.
  Edit edit(dlg);
  const int count = plat::ListRowCount(list);
  if (count > 0) {
    plat::PackedRows rows = plat::ListCopyRows(list, nullptr);
    plat::ListDeleteAll(list);
    DocumentOf(dlg).history.RecordRemove(list, AllRows(count), std::move(rows));
  }
  // A new table: no file, nothing unsaved; the encoding and line ends stay.
  SetEntryTableDocument(dlg, std::string(), GetTableEncoding(dlg));
  // Comes inside the edit and after its start, because an Edit constructor clears this mark. The
  // clean state is then set when the edit ends.
  SetUnsavedChanges(dlg, false);
}

void BeginEntryEdit(plat::Window dlg) {
  RecordAppendRun(dlg);  // any other change comes after the rows appended before it
  Document& doc = DocumentOf(dlg);
  // Edits nest: only the outermost opens a step in the history, and inner ones just raise the
  // depth.
  if (doc.editDepth++ == 0) doc.history.Begin(Table(dlg));
}

void EndEntryEdit(plat::Window dlg) {
  Document& doc = DocumentOf(dlg);
  // An End without a Begin is ignored, and an inner End only lowers the depth.
  if (doc.editDepth == 0 || --doc.editDepth > 0) return;
  // End gives the step its state number, so the clean state can be read only afterwards. With the
  // last step at state 4 and the next number 5, reading it earlier would mark 4 clean and show the
  // finished edit as unsaved.
  doc.history.End(Table(dlg));
  if (doc.cleanAtEnd) doc.file.cleanState = doc.history.CurrentState();
  doc.cleanAtEnd = false;
  TableChanged(dlg);
}

bool UndoEntries(plat::Window dlg) { return StepThrough(dlg, true); }
bool RedoEntries(plat::Window dlg) { return StepThrough(dlg, false); }

void SortEntriesByTime(plat::Window dlg) {
  plat::Window list = Table(dlg);
  const int count = plat::ListRowCount(list);
  struct Key {
    std::int64_t start, end;
  };
  // Each row's times are parsed once here rather than in every comparison of the sort.
  std::vector<Key> keys(static_cast<std::size_t>(count));
  char text[kTimeTextSize];
  for (int r = 0; r < count; ++r) {
    GetEntryText(dlg, r, kStartColumn, text, sizeof text);
    keys[r].start = TimeTextMilliseconds(text);
    GetEntryText(dlg, r, kEndColumn, text, sizeof text);
    keys[r].end = TimeTextMilliseconds(text);
  }
  // order[i] is the present row that goes to place i. Starts of 3000, 1000 and 2000 ms give {1, 2,
  // 0}; the history stores the inverse, {2, 0, 1}, which undo applies.
  std::vector<std::uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&keys](std::uint32_t a, std::uint32_t b) {
    return keys[a].start != keys[b].start ? keys[a].start < keys[b].start : keys[a].end < keys[b].end;
  });
  // Rows already in order leave here before an edit opens, so no step is made and the redo stack
  // is kept.
  bool moved = false;
  for (std::size_t i = 0; i < order.size() && !moved; ++i) moved = order[i] != i;
  if (!moved) return;
  Edit edit(dlg);
  plat::ListPermuteRows(list, order);
  DocumentOf(dlg).history.RecordOrder(list, std::move(order));
}

const std::string& EntryTableFile(plat::Window dlg) { return DocumentOf(dlg).file.fileName; }
const FileLayout& EntryTableLayout(plat::Window dlg) { return DocumentOf(dlg).file.layout; }
bool EntryTableMerged(plat::Window dlg) { return DocumentOf(dlg).file.merged; }

void SetEntryTableDocument(plat::Window dlg, const std::string& path, const subfiles::Encoding& encoding,
                           const FileLayout& layout) {
  TableDocument next = DocumentOf(dlg).file;
  next.fileName = path;
  next.encoding = encoding;
  next.layout = layout;
  next.merged = false;
  ChangeDocument(dlg, next);
}

void SetEntryTableDocument(plat::Window dlg, const std::string& path, const subfiles::Encoding& encoding) {
  // Drops the format and its data, which belonged to the former file, but keeps the line ends.
  SetEntryTableDocument(dlg, path, encoding, FileLayout{nullptr, DocumentOf(dlg).file.layout.lineEnds, std::string()});
}

void SetEntryTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding) {
  TableDocument next = DocumentOf(dlg).file;
  next.encoding = encoding;
  ChangeDocument(dlg, next);
}

void MarkEntryTableMerged(plat::Window dlg) {
  TableDocument next = DocumentOf(dlg).file;
  next.merged = true;
  ChangeDocument(dlg, next);
}

bool HasUnsavedChanges(plat::Window dlg) {
  const Document& doc = DocumentOf(dlg);
  // Compares state numbers, not contents: typing an old text back still counts as unsaved, while
  // undoing to the saved step does not. During an open edit the number is still the one from
  // before it.
  return doc.file.cleanState != doc.history.CurrentState();
}

void SetUnsavedChanges(plat::Window dlg, bool unsaved) {
  Document& doc = DocumentOf(dlg);
  // The last call in an edit decides, so an earlier request to be clean at its end is dropped
  // first.
  doc.cleanAtEnd = false;
  if (unsaved) {
    doc.file.cleanState = kNeverClean;
  } else if (doc.editDepth > 0) {
    // The step under way has no state number yet, so EndEntryEdit sets the clean state.
    doc.cleanAtEnd = true;
  } else {
    doc.file.cleanState = doc.history.CurrentState();
  }
  TableChanged(dlg);
}

bool ConfirmDiscardEntries(plat::Window dlg) {
  // An empty table has no rows to lose, so it is given up without a question even when it counts
  // as unsaved.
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

}  // namespace entries
