// The report list control: columns, rows kept in the row storage, the selection,
// and the notifications and view changes of each.
#include <algorithm>
#include <charconv>

#include "winapi/window_object.h"

namespace plat {

// Keeps a report list's columns, rows and selection in its ListData, and passes changes on to the
// dialog's view and, for rows and selection, to Notify. Insertions and selection changes are
// stored and shown before they are notified, while deletions are notified first, when the rows can
// still be read. Between ListBeginAppend and ListEndAppend, rows added at the end are stored
// silently, and ListEndAppend then reports them as one block. Deletions and insertions elsewhere
// close such a run first. Selection changes are lists of (row, state) pairs that ApplySelection
// carries out.
void ApplySelection(Window list, const std::vector<std::pair<int, bool>>& changes) {
  ListData& d = RowsOf(list);
  std::vector<int> changed;
  for (auto [row, sel] : changes) {
    // Rows already in the wanted state are skipped, so a row listed twice with one state moves
    // selectedCount once and is notified once.
    if (!ValidRow(list, row) || (d.selected[row] != 0) == sel) continue;
    d.selected[row] = sel ? 1 : 0;
    d.selectedCount += sel ? 1 : -1;
    changed.push_back(row);
  }
  if (changed.empty()) return;
  if (DialogView* v = ViewOf(list)) v->SelectionChanged(list);
  // Up to 64 changed rows get a pair of notifications each; 65 or more share a single pair with
  // item -1, so a handler must take -1 as many rows.
  if (changed.size() <= 64) {
    for (int row : changed) {
      Notify(list, kLvnItemChanging, row);
      Notify(list, kLvnItemChanged, row);
    }
  } else {
    Notify(list, kLvnItemChanging, -1);
    Notify(list, kLvnItemChanged, -1);
  }
}

// Only builds the changes; nothing is selected until ApplySelection gets them. With rows 2 and 5
// selected, a call for 4 to 5 gives 2 off, 4 on and 5 on, and ApplySelection drops the last as no
// change. A range of -1 to -1 clears the selection.
std::vector<std::pair<int, bool>> SelectOnly(Window list, int first, int last) {
  std::vector<std::pair<int, bool>> changes;
  ListData& d = RowsOf(list);
  if (d.selectedCount > 0) {
    for (int r = 0; r < ListRowCount(list); ++r)
      if (d.selected[r] && (r < first || r > last)) changes.emplace_back(r, false);
  }
  for (int r = first; r <= last; ++r)
    if (r >= 0) changes.emplace_back(r, true);
  return changes;
}

void ListSetExtendedStyle(Window list, std::uint32_t styles) {
  RowsOf(list).exStyle = styles;
  if (DialogView* v = ViewOf(list)) v->ColumnsChanged(list);
}

std::uint32_t ListGetExtendedStyle(Window list) { return RowsOf(list).exStyle; }

void ListInsertColumn(Window list, int index, std::string_view header, int width, int format) {
  ListData& d = RowsOf(list);
  // A negative index puts the column first, one past the end puts it last.
  index = std::clamp(index, 0, static_cast<int>(d.columns.size()));
  d.columns.insert(d.columns.begin() + index, ListColumn{std::string(header), width, format});
  d.Widen(static_cast<int>(d.columns.size()));
  if (DialogView* v = ViewOf(list)) v->ColumnsChanged(list);
}

const std::vector<ListColumn>& ListColumns(Window list) { return RowsOf(list).columns; }

void ListSetDerivedColumns(Window list, std::vector<DerivedColumn> columns) {
  RowsOf(list).derived = std::move(columns);
  if (DialogView* v = ViewOf(list)) v->ColumnsChanged(list);
}

const std::vector<DerivedColumn>& ListDerivedColumns(Window list) { return RowsOf(list).derived; }

DerivedCell ListDerivedCell(Window list, int row, int derivedColumn) {
  const auto& derived = RowsOf(list).derived;
  // A row or column out of range gives an empty cell without calling the column's function.
  if (!ValidRow(list, row) || derivedColumn < 0 || derivedColumn >= static_cast<int>(derived.size())) return {};
  return derived[static_cast<std::size_t>(derivedColumn)].cell(list, row, derivedColumn);
}

void ListDerivedColumnsChanged(Window list) {
  if (DialogView* v = ViewOf(list)) v->DerivedCellsChanged(list);
}

int ListRowCount(Window list) {
  if (!list || !list->list) return 0;
  return list->list->RowCount();
}

int ListInsertRowWithCells(Window list, int index, std::span<const std::string_view> cells, int firstColumn) {
  ListData& d = RowsOf(list);
  const int rows = d.RowCount();
  index = std::clamp(index, 0, rows);
  // The run is closed before the row is stored, so its rows are reported with the indexes they
  // still have.
  if (d.appendFrom >= 0 && index < rows) ListEndAppend(list);  // rows elsewhere are told as usual
  d.InsertRowAt(index, cells, firstColumn);
  if (d.appendFrom >= 0) return index;
  // One past the last cell filled, counted from column 0 and cut at the stride. Three cells from
  // column 0 in a stride of 5 give 3: one insert notification, then a changing and changed pair
  // for columns 1 and 2.
  const int count = std::min(static_cast<int>(cells.size()) + std::max(firstColumn, 0), d.stride);
  if (DialogView* v = ViewOf(list)) v->RowsInserted(list, index, 1);
  Notify(list, kLvnInsertItem, index);
  for (int c = 1; c < count; ++c) {
    Notify(list, kLvnItemChanging, index);
    Notify(list, kLvnItemChanged, index);
  }
  return index;
}

void ListBeginAppend(Window list, std::size_t rows, std::size_t bytes) {
  ListData& d = RowsOf(list);
  // A second call within an open run keeps the first start, so the final report still covers every
  // row of the run.
  if (d.appendFrom < 0) d.appendFrom = d.RowCount();
  d.Reserve(rows, bytes);
  d.presentRows = d.RowCount();
}

// Also called when no run is open: it then stops the prefaulting and reports nothing. For a run
// begun at 100 that reached 130 rows, the view hears of 30 rows from 100, and one notification
// names row 129.
void ListEndAppend(Window list) {
  ListData& d = RowsOf(list);
  const int first = d.appendFrom;
  // Cleared before anything is told, so a row that a handler inserts is reported by itself and
  // does not join the finished run.
  d.appendFrom = -1;
  d.StopPrefault();
  if (first < 0 || first >= d.RowCount()) return;
  if (DialogView* v = ViewOf(list)) v->RowsInserted(list, first, d.RowCount() - first);
  Notify(list, kLvnInsertItem, d.RowCount() - 1);
}

// Drops the run's rows from the given one on, then reports those kept. With a run begun at 10, 16
// rows and from 14, rows 14 and 15 go and 10 to 13 are reported. A row before the run drops
// nothing, but the run still ends.
void ListAbandonAppend(Window list, int from) {
  ListData& d = RowsOf(list);
  d.StopPrefault();
  if (d.appendFrom >= 0 && from >= d.appendFrom && from < d.RowCount()) d.DropRowsFrom(from);
  ListEndAppend(list);
}

std::uint64_t ListChangeCount(Window list) { return list && list->list ? RowsOf(list).changes : 0; }

// False means the changes cannot be listed row by row, and rows may then be partly filled. On true
// a row can appear more than once, and no change gives an empty list.
bool ListRowsChangedSince(Window list, std::uint64_t since, std::vector<int>* rows) {
  rows->clear();
  if (!list || !list->list) return false;
  const ListData& d = RowsOf(list);
  // The journal is a ring of 64 entries. At count 100, since 36 needs serials 37 to 100, which all
  // fit; since 35 would also need 36, whose slot now holds 100.
  if (since > d.changes || d.changes - since > ListData::kJournalSize) return false;
  for (std::uint64_t s = since + 1; s <= d.changes; ++s) {
    const ListData::RowChange& c = d.journal[s % ListData::kJournalSize];
    if (c.serial != s || c.row < 0) return false;
    rows->push_back(c.row);
  }
  return true;
}

int ListInsertRow(Window list, int index, std::string_view text0) {
  return ListInsertRowWithCells(list, index, {text0});
}

void ListSetCell(Window list, int row, int col, std::string_view text) {
  ListData& d = RowsOf(list);
  if (!ValidRow(list, row) || col < 0 || col >= d.stride) return;
  // Sent before the text is stored, so a handler can still read the old one; kLvnItemChanged
  // follows with the new text in place.
  Notify(list, kLvnItemChanging, row);
  d.SetCellAt(row, col, text);
  if (DialogView* v = ViewOf(list)) v->CellChanged(list, row, col);
  Notify(list, kLvnItemChanged, row);
}

std::string_view ListCell(Window list, int row, int col) {
  if (!list || !list->list) return {};
  ListData& d = RowsOf(list);
  if (!ValidRow(list, row) || col < 0 || col >= d.stride) return {};
  if (col == 0 && (d.exStyle & kLvsExPositionNumbers)) {
    // The position number, in one of a few buffers so that the texts of the last
    // calls stay valid together.
    static char numbers[8][16];
    static unsigned next = 0;
    char* buf = numbers[next++ % 8];
    // The row is widened before 1 is added, so the largest int cannot overflow, and its ten digits
    // fit the 16 bytes.
    const char* end = std::to_chars(buf, buf + 16, static_cast<long long>(row) + 1).ptr;
    return std::string_view(buf, static_cast<std::size_t>(end - buf));
  }
  return d.CellAt(row, col);
}

void ListRowCells(Window list, int row, int first, std::span<std::string_view> cells) {
  // Emptied first, so an invalid row or columns past the stride leave empty views.
  std::fill(cells.begin(), cells.end(), std::string_view());
  if (!list || !list->list || !ValidRow(list, row) || first < 0) return;
  ListData& d = RowsOf(list);
  const std::uint32_t* len = d.Lengths(row);
  const char* at = d.blocks[row];
  // No offsets are stored: a cell starts where the lengths before it add up to, so the walk begins
  // at column 0 whatever first is. With lengths 3, 0 and 4, cell 2 starts at byte 3. The views
  // point into the row's block and copy nothing.
  for (int c = 0; c < d.stride && c < first + static_cast<int>(cells.size()); ++c) {
    if (c >= first && len[c] != 0) cells[static_cast<std::size_t>(c - first)] = std::string_view(at, len[c]);
    at += len[c];
  }
  // The number column shows positions, as ListCell reads it.
  if (first == 0 && !cells.empty() && (d.exStyle & kLvsExPositionNumbers)) cells[0] = ListCell(list, row, 0);
}

// Fills cells row after row, width views for each, starting at the given row. Views left over
// after the last full width are not touched.
void ListRowRunCells(Window list, int row, int first, int width, std::span<std::string_view> cells) {
  if (width <= 0) return;
  const std::size_t count = cells.size() / static_cast<std::size_t>(width);
  if (!list || !list->list || row < 0 || first < 0 || first == 0 || count == 0) {
    // No rows, or the number column, which ListRowCells reads as positions.
    for (std::size_t r = 0; r < count; ++r)
      ListRowCells(list, row + static_cast<int>(r), first, cells.subspan(r * width, static_cast<std::size_t>(width)));
    return;
  }
  ListData& d = RowsOf(list);
  const int stride = d.stride;
  const int last = std::min(first + width, stride);
  const std::size_t rows = static_cast<std::size_t>(std::max(0, ListRowCount(list) - row));
  // With 10 rows, a start at 8 and room for 4, two rows are read here and the final fill empties
  // the other two.
  const std::size_t present = std::min(count, rows);
  std::string_view* out = cells.data();
  for (std::size_t r = 0; r < present; ++r, out += width) {
    const std::uint32_t* len = d.Lengths(row + static_cast<int>(r));
    const char* p = d.blocks[static_cast<std::size_t>(row) + r];
    for (int c = 0; c < first && c < stride; ++c) p += len[c];
    int c = first;
    for (; c < last; ++c) {
      out[c - first] = std::string_view(p, len[c]);
      p += len[c];
    }
    // Columns past the stride come out empty, including the whole row when first itself lies past
    // it.
    for (; c < first + width; ++c) out[c - first] = std::string_view();
  }
  std::fill(out, cells.data() + count * static_cast<std::size_t>(width), std::string_view());
}

int ListGetCell(Window list, int row, int col, char* buf, int cap) {
  return CopyOut(ListCell(list, row, col), buf, cap);
}

// Looks after start, so -1 begins at row 0, and passing each result back in visits the selected
// rows in order until -1.
int ListNextSelected(Window list, int start) {
  ListData& d = RowsOf(list);
  if (d.selectedCount == 0) return -1;
  const int rows = ListRowCount(list);
  for (int r = std::max(start + 1, 0); r < rows; ++r)
    if (d.selected[r]) return r;
  return -1;
}

bool ListIsSelected(Window list, int row) { return ValidRow(list, row) && RowsOf(list).selected[row]; }
int ListSelectedCount(Window list) { return RowsOf(list).selectedCount; }

void ListSetSelected(Window list, int row, bool selected) {
  std::vector<std::pair<int, bool>> changes;
  // Row -1 stands for all rows; ApplySelection leaves out those already in the wanted state.
  if (row == -1) {
    for (int r = 0; r < ListRowCount(list); ++r) changes.emplace_back(r, selected);
  } else {
    changes.emplace_back(row, selected);
  }
  ApplySelection(list, changes);
}

void ListDeleteRow(Window list, int row) {
  ListEndAppend(list);  // a run of appends is shown before rows go
  if (!ValidRow(list, row)) return;
  Notify(list, kLvnDeleteItem, row);
  std::vector<std::uint8_t> remove(ListRowCount(list), 0);
  remove[row] = 1;
  RowsOf(list).RemoveRows(remove);
  if (DialogView* v = ViewOf(list)) v->RowsRemoved(list, row, 1);
}

void ListDeleteSelected(Window list) {
  ListEndAppend(list);  // a run of appends is shown before rows go
  ListData& d = RowsOf(list);
  if (d.selectedCount == 0) return;
  // Deleting the selected rows one by one from the first raises a delete
  // notification for each while it is the first selected row. Each handler sees
  // the table only through that row, so the last notification decides what it
  // leaves behind: the others are dropped and the rows go in one pass.
  int last = -1;
  for (int r = ListRowCount(list) - 1; r >= 0; --r)
    if (d.selected[r]) {
      last = r;
      break;
    }
  std::vector<std::uint8_t> remove(d.selected);
  // The last selected row stays for ListDeleteRow, which sends its notification while the row
  // still exists.
  remove[last] = 0;
  // The rows removed before the last one shift it up. With 1, 3 and 6 selected, rows 1 and 3 go
  // first and row 6 is deleted as row 4.
  const int removedBefore = static_cast<int>(std::count(remove.begin(), remove.begin() + last, 1));
  if (d.selectedCount > 1) {
    d.RemoveRows(remove);
    if (DialogView* v = ViewOf(list)) v->RowsReset(list);
  }
  ListDeleteRow(list, last - removedBefore);
}

void ListDeleteAll(Window list) {
  ListEndAppend(list);  // a run of appends is shown before rows go
  if (ListRowCount(list) == 0) return;
  ListData& d = RowsOf(list);
  // Told while the rows are still stored; an empty list sends nothing.
  Notify(list, kLvnDeleteAllItems, -1);
  d.Clear();
  if (DialogView* v = ViewOf(list)) v->RowsReset(list);
}

}  // namespace plat
