// The list control in report mode: columns, rows of cells, selection, whole-table
// changes. Its cells are the entry table's only store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "winapi/messages.h"
#include "winapi/row_pack.h"

namespace plat {

// ---- The list control -------------------------------------------------------

// List view extended styles and column formats.
constexpr std::uint32_t kLvsExGridLines = 0x01;
constexpr std::uint32_t kLvsExFullRowSelect = 0x20;
// Our own: column 0 shows each row's position + 1, whatever the row holds there.
constexpr std::uint32_t kLvsExPositionNumbers = 0x10000000;
constexpr int kLvcfmtLeft = 0;

// List view in report mode.
void ListSetExtendedStyle(Window list, std::uint32_t styles);
std::uint32_t ListGetExtendedStyle(Window list);
struct ListColumn {
  std::string header;
  int width;
  int format;
};
void ListInsertColumn(Window list, int index, std::string_view header, int width, int format);
const std::vector<ListColumn>& ListColumns(Window list);
int ListRowCount(Window list);
// Inserts a row (cell 0 := text, the other cells empty); returns its index.
int ListInsertRow(Window list, int index, std::string_view text0);
// Inserts a row with all its cells at once (cells beyond the columns are
// dropped): the notifications of ListInsertRow followed by ListSetCell for each
// further cell, in one pass over the storage. The new row is not selected, so a
// handler that reads the selected rows sees the same table either way.
// The cells given fill the columns from firstColumn on; those before it stay empty.
int ListInsertRowWithCells(Window list, int index, std::span<const std::string_view> cells, int firstColumn = 0);
inline int ListInsertRowWithCells(Window list, int index, std::initializer_list<std::string_view> cells) {
  return ListInsertRowWithCells(list, index, std::span<const std::string_view>(cells.begin(), cells.size()));
}
// A run of appends (a file load) with room made for about rows more rows of bytes
// bytes in all. The rows appended at the end until ListEndAppend raise no
// notification and reach the view only at the end, as one insert of them all,
// with one insert notification for the last; a handler that reads the table
// through its selected rows (which appended rows never are) sees the same table
// as after the inserts one by one.
void ListBeginAppend(Window list, std::size_t rows, std::size_t bytes);
void ListEndAppend(Window list);
// Ends a run of appends that failed: the rows appended from row `from` on go again,
// unseen and without a notification (a failed allocation takes nothing more); the
// rows before it are shown as ListEndAppend shows them.
void ListAbandonAppend(Window list, int from);
// Sets one cell; raises item-changing and item-changed only.
void ListSetCell(Window list, int row, int col, std::string_view text);
int ListGetCell(Window list, int row, int col, char* buf, int cap);
std::string_view ListCell(Window list, int row, int col);
// The cells of a row from column first on, as many as cells holds, in one walk over
// the row (a save reads every row so); columns past the row's end read as empty.
void ListRowCells(Window list, int row, int first, std::span<std::string_view> cells);
// The same for the rows from row on, width cells a row side by side in cells, as
// many rows as it holds (a save reads the table a run of rows at a time so); rows
// past the last read as empty.
void ListRowRunCells(Window list, int row, int first, int width, std::span<std::string_view> cells);
// Columns shown after the stored ones, their cells computed from the row when they
// are shown (nothing stored, nothing to load): the view asks for the cells it
// draws, tests and assistive tools for any. A marked cell is drawn apart, and its
// note says why for those who cannot see the colour.
struct DerivedCell {
  std::string text;  // code-page bytes (the stored cells are in the list's charset)
  bool marked = false;
  std::string note;  // UTF-8; empty when not marked
};
using DerivedCellFn = DerivedCell (*)(Window list, int row, int derivedColumn);
struct DerivedColumn {
  std::string header;  // code-page bytes
  int width;
  DerivedCellFn cell;
};
void ListSetDerivedColumns(Window list, std::vector<DerivedColumn> columns);
const std::vector<DerivedColumn>& ListDerivedColumns(Window list);
// Cell derivedColumn of the row (empty for a row or column that is not there).
DerivedCell ListDerivedCell(Window list, int row, int derivedColumn);
// The derived cells changed for every row at once (their rules changed).
void ListDerivedColumnsChanged(Window list);
// The next selected row after start (-1: from the first row), or -1.
int ListNextSelected(Window list, int start);
bool ListIsSelected(Window list, int row);
int ListSelectedCount(Window list);
void ListSetSelected(Window list, int row, bool selected);  // row -1: every row
void ListDeleteRow(Window list, int row);
// Deletes every selected row in one pass (the same notifications as deleting them
// one by one from the first).
void ListDeleteSelected(Window list);
void ListDeleteAll(Window list);
// Counts every insertion, cell change and deletion of rows (for a watcher that
// redoes its work only when the rows have changed).
std::uint64_t ListChangeCount(Window list);
// The rows whose cells were written or that were appended at the end since the
// count was since, in the order of the changes (a row may come more than once).
// False when some change since then moved rows (an insertion before the end, a
// deletion) or is no longer remembered (only the latest few are): the watcher then
// reads every row again.
bool ListRowsChangedSince(Window list, std::uint64_t since, std::vector<int>* rows);

// Whole-table changes, each in one pass with one view reset and no notification but
// the selection's; the undo history and the recovery file build on them. Rows are
// packed with every cell of the row; positions are those of the table that has them.
// Takes the rows at the positions out; they come back, in order, with ListPutRows.
PackedRows ListTakeRows(Window list, const RowRuns& at);
void ListPutRows(Window list, const RowRuns& at, const PackedRows& rows);
// A copy of the rows at the positions, or of every row.
PackedRows ListCopyRows(Window list, const RowRuns* at = nullptr);
// Every row as it is now, without copying the bytes: readable from any thread while
// the list goes on changing (rows change by moving to new bytes while it lives).
PackedRows ListSnapshotRows(Window list);
// Cell i is (rows[i], cols[i]): each cell's text and texts' row i change places,
// from the last request to the first when backwards.
void ListSwapCells(Window list, const std::vector<std::uint32_t>& rows, const std::vector<std::uint8_t>& cols,
                   PackedRows* texts, bool backwards);
// New row i is old row order[i]; the selection moves with the rows.
void ListPermuteRows(Window list, const std::vector<std::uint32_t>& order);
RowRuns ListSelectedRuns(Window list);
// Exactly these rows are selected afterwards (one pair of change notifications, item -1).
void ListSelectRuns(Window list, const RowRuns& runs);
// The memory the rows take.
std::size_t ListMemoryBytes(Window list);
// Scrolls the row into view; the last row so shown, or -1.
void ListEnsureVisible(Window list, int row);
int ListEnsuredVisibleRow(Window list);

}  // namespace plat
