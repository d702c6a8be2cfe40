// Whole-table operations on a report list, each in one pass with one view change:
// taking rows out and putting them back, swapping cells, reordering, reading and
// setting the selection as runs, copying the rows. The undo history and the
// recovery file build on them.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "winapi/list_rows.h"
#include "winapi/row_pack.h"
#include "winapi/window_object.h"

namespace plat {

namespace {

// A list without a view is still changed in storage; only the redraw is skipped.
void ViewReset(Window list) {
  if (DialogView* v = ViewOf(list)) v->RowsReset(list);
}

// Cells per row, the step between rows in d.lengths. It is fixed from the columns at first use and
// is at least 1, even for a list without columns.
std::size_t Stride(ListData& d) {
  if (d.stride == 0) d.stride = std::max<int>(1, static_cast<int>(d.columns.size()));
  return static_cast<std::size_t>(d.stride);
}

}  // namespace

// Marks the rows, packs the marked ones, then removes them. Packing comes first because RemoveRows
// overwrites the block pointers and lengths, and may clear the arena. RemoveRows also keeps the
// selection and byte counts right.
PackedRows ListTakeRows(Window list, const RowRuns& at) {
  ListEndAppend(list);  // a run of appends is shown first
  ListData& d = RowsOf(list);
  PackedRows out(static_cast<int>(Stride(d)));
  const int rows = d.RowCount();
  // One mark a row, so the rows come out in table order and a position named twice is taken once.
  // Positions past the end are ignored: with 5 rows, a run of 4 from row 3 marks rows 3 and 4.
  std::vector<std::uint8_t> remove(static_cast<std::size_t>(rows), 0);
  std::size_t bytes = 0;
  for (const RowRuns::Run& run : at.Runs())
    for (std::uint32_t r = run.first; r < run.first + run.count && r < static_cast<std::uint32_t>(rows); ++r) {
      remove[r] = 1;
      bytes += d.RowBytes(static_cast<int>(r));
    }
  out.Reserve(at.RowCount(), bytes);
  for (int r = 0; r < rows; ++r)
    if (remove[r]) out.AddBlock(d.blocks[r], d.Lengths(r));
  d.RemoveRows(remove);
  ViewReset(list);
  return out;
}

// Merges the given rows with the present ones. Positions are those in the finished table: A B C
// with X Y at a run of 2 from 1 becomes A, then X Y, then B C. The same runs therefore undo
// ListTakeRows.
void ListPutRows(Window list, const RowRuns& at, const PackedRows& rows) {
  ListEndAppend(list);  // a run of appends is shown first
  ListData& d = RowsOf(list);
  d.RecordChange(-1);  // rows move
  const std::size_t stride = Stride(d);
  const std::size_t before = static_cast<std::size_t>(d.RowCount());
  const std::size_t total = before + rows.Count();
  // The rows of the new table, in order: the given ones at their positions, the
  // others in their order between them.
  std::vector<char*> blocks(total);
  std::vector<std::uint32_t> lengths(total * stride, 0);
  std::vector<std::uint8_t> selected(total, 0);
  std::size_t old = 0, given = 0, out = 0;
  // Moves old rows over until the new table has upTo rows or the old ones run out. Only the block
  // pointer moves; the cell bytes stay where they are.
  auto takeOld = [&](std::size_t upTo) {
    for (; out < upTo && old < before; ++out, ++old) {
      blocks[out] = d.blocks[old];
      std::copy_n(d.Lengths(static_cast<int>(old)), stride, lengths.data() + out * stride);
      selected[out] = d.selected[old];
    }
  };
  for (const RowRuns::Run& run : at.Runs()) {
    takeOld(run.first);
    for (std::uint32_t k = 0; k < run.count && given < rows.Count(); ++k, ++given, ++out) {
      const std::size_t n = rows.RowBytes(given);
      char* block = d.arena.Alloc(n);
      if (n) std::memcpy(block, rows.Block(given), n);
      blocks[out] = block;
      // A packed row with fewer cells than the table has columns leaves the remaining lengths at
      // 0, which reads as empty cells.
      const int cells = std::min<int>(rows.CellsPerRow(), static_cast<int>(stride));
      std::copy_n(rows.Lengths(given), cells, lengths.data() + out * stride);
      d.liveBytes += n;
    }
  }
  takeOld(total);
  // With fewer positions than given rows, some rows are not placed and the tables end short of
  // total.
  blocks.resize(out);
  lengths.resize(out * stride);
  selected.resize(out);
  d.blocks = std::move(blocks);
  d.lengths = std::move(lengths);
  d.selected = std::move(selected);
  // Old rows keep their marks and the given ones arrive unselected. The anchor is a row index,
  // which may now mean another row, so it is dropped.
  d.selectedCount = static_cast<int>(std::count(d.selected.begin(), d.selected.end(), 1));
  d.anchor = -1;
  ViewReset(list);
}

// Calling it again with the same rows and cols, the returned texts and the opposite direction
// restores the table. Direction matters when a cell occurs twice: "a" with texts b, c ends as "c"
// and returns a, b; backwards, c gives way to b, then b to a. cols needs an entry for every
// request handled.
void ListSwapCells(Window list, const std::vector<std::uint32_t>& rows, const std::vector<std::uint8_t>& cols,
                   PackedRows* texts, bool backwards) {
  ListEndAppend(list);  // a run of appends is shown first
  ListData& d = RowsOf(list);
  const std::size_t n = std::min(rows.size(), texts->Count());
  // The texts the cells hold now, kept in the same order as the requests.
  std::vector<std::string> now(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = backwards ? n - 1 - k : k;
    const int row = static_cast<int>(rows[i]);
    if (!ValidRow(list, row) || cols[i] >= d.stride) continue;
    // A copy, since CellAt returns a view into the row's bytes, which SetCellAt may overwrite or
    // move.
    now[i] = std::string(d.CellAt(row, cols[i]));
    d.SetCellAt(row, cols[i], texts->Cell(i, 0));
  }
  PackedRows swapped(1);
  swapped.Reserve(n, 0);
  // now is indexed by request, so the texts go back in request order whichever way the loop ran.
  for (const std::string& t : now) swapped.Add({t});
  *texts = std::move(swapped);
  ViewReset(list);
}

// Builds new tables and swaps them in: order {2, 0, 1} turns A B C into C A B. The order must name
// each old row exactly once; only its length is checked, and a wrong length changes nothing. The
// selected count stays valid because the marks merely move.
void ListPermuteRows(Window list, const std::vector<std::uint32_t>& order) {
  ListEndAppend(list);  // a run of appends is shown first
  ListData& d = RowsOf(list);
  const std::size_t rows = static_cast<std::size_t>(d.RowCount());
  if (order.size() != rows) return;
  d.RecordChange(-1);  // rows move
  const std::size_t stride = Stride(d);
  std::vector<char*> blocks(rows);
  std::vector<std::uint32_t> lengths(rows * stride);
  std::vector<std::uint8_t> selected(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    const std::size_t from = order[i];
    blocks[i] = d.blocks[from];
    std::copy_n(d.lengths.data() + from * stride, stride, lengths.data() + i * stride);
    selected[i] = d.selected[from];
  }
  d.blocks = std::move(blocks);
  d.lengths = std::move(lengths);
  d.selected = std::move(selected);
  d.anchor = -1;
  ViewReset(list);
}

RowRuns ListSelectedRuns(Window list) {
  ListData& d = RowsOf(list);
  RowRuns runs;
  // Saves walking the whole table when nothing is selected.
  if (d.selectedCount == 0) return runs;
  const int rows = d.RowCount();
  for (int r = 0; r < rows; ++r)
    if (d.selected[r]) runs.Add(static_cast<std::uint32_t>(r));
  return runs;
}

// Replaces the selection, ignoring positions past the end. The runs must not overlap, because the
// count rises once for each position visited.
void ListSelectRuns(Window list, const RowRuns& runs) {
  ListData& d = RowsOf(list);
  std::fill(d.selected.begin(), d.selected.end(), 0);
  const std::uint32_t rows = static_cast<std::uint32_t>(d.RowCount());
  int count = 0;
  for (const RowRuns::Run& run : runs.Runs())
    for (std::uint32_t r = run.first; r < run.first + run.count && r < rows; ++r) {
      d.selected[r] = 1;
      ++count;
    }
  d.selectedCount = count;
  // The marks and the count are complete before the view and the handlers hear of it, so whatever
  // they read is the new selection.
  if (DialogView* v = ViewOf(list)) v->SelectionChanged(list);
  Notify(list, kLvnItemChanging, -1);
  Notify(list, kLvnItemChanged, -1);
}

PackedRows ListCopyRows(Window list, const RowRuns* at) {
  ListData& d = RowsOf(list);
  PackedRows out(static_cast<int>(Stride(d)));
  const int rows = d.RowCount();
  if (!at) {
    // liveBytes is the sum of all rows' cell bytes, so the room for a full copy is known without
    // walking the rows.
    out.Reserve(static_cast<std::size_t>(rows), d.liveBytes);
    for (int r = 0; r < rows; ++r) out.AddBlock(d.blocks[r], d.Lengths(r));
    return out;
  }
  out.Reserve(at->RowCount(), 0);
  for (const RowRuns::Run& run : at->Runs())
    for (std::uint32_t r = run.first; r < run.first + run.count && r < static_cast<std::uint32_t>(rows); ++r)
      out.AddBlock(d.blocks[r], d.Lengths(static_cast<int>(r)));
  return out;
}

PackedRows ListSnapshotRows(Window list) {
  ListData& d = RowsOf(list);
  // What the snapshot keeps alive. Sharing the chunks means that clearing or compacting the list
  // cannot free the bytes it points to, so a long-held snapshot also holds their memory. SetCellAt
  // writes in place only when Snapshotted() is false.
  struct Keep {
    std::vector<std::shared_ptr<char[]>> chunks;
    std::shared_ptr<int> snapshots;
  };
  auto keep = std::make_shared<Keep>(Keep{d.arena.Share(), d.snapshots});
  return PackedRows::Borrow(static_cast<int>(Stride(d)), std::vector<const char*>(d.blocks.begin(), d.blocks.end()),
                            d.lengths, std::move(keep));
}

void ListEnsureVisible(Window list, int row) {
  if (!ValidRow(list, row)) return;
  // Stored even when the list has no view, so ListEnsuredVisibleRow still answers; an invalid row
  // leaves the earlier value.
  RowsOf(list).visibleRow = row;
  if (DialogView* v = ViewOf(list)) v->EnsureVisible(list, row);
}

int ListEnsuredVisibleRow(Window list) { return RowsOf(list).visibleRow; }

// The tables count by capacity, the cells by bytes in use: dead bytes and free room in the arena
// are left out. A selection mark is one byte, hence no factor.
std::size_t ListMemoryBytes(Window list) {
  ListData& d = RowsOf(list);
  return d.liveBytes + d.blocks.capacity() * sizeof(char*) + d.lengths.capacity() * sizeof(std::uint32_t) +
         d.selected.capacity();
}

}  // namespace plat
