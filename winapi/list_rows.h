// The row storage of a report list: cells packed in a chunked byte arena, one
// length per cell, one selection byte per row. Private to the platform layer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "system/prefault.h"
#include "winapi/window.h"

namespace plat {

// The cells of a row lie side by side in one block of the arena; a row costs its
// bytes, an address, one length per cell and a selection byte. A changed row moves
// to a new block unless it is the last one written; the blocks left behind are
// reclaimed by compacting the arena when they outweigh the live ones.
class CellArena {
 public:
  char* Alloc(std::size_t n) {
    // Inline while the last chunk has room and is present that far: every row of a
    // load comes here.
    if (!chunks_.empty()) {
      Chunk& c = chunks_.back();
      if (c.size - c.used >= n && c.used + n <= c.present && n > 0) {
        char* p = c.data.get() + c.used;
        c.used += n;
        return p;
      }
    }
    return AllocSlow(n);
  }
  // Grows or shrinks the block that was allocated last, in place, when it fits.
  bool ResizeLast(const char* block, std::size_t oldSize, std::size_t newSize);
  // Makes the next n bytes come from one block, allocated now and made present
  // ahead of their use; returns that block (null when the arena has the room
  // already).
  std::shared_ptr<char[]> Reserve(std::size_t n);
  // The reserved block is made present by someone else: the arena leaves it alone.
  void LeaveReservedPresent() { chunks_.back().present = SIZE_MAX; }
  void Clear() { chunks_.clear(); }
  void Swap(CellArena& other) { chunks_.swap(other.chunks_); }
  // The chunks, kept alive for a snapshot after the arena lets them go.
  std::vector<std::shared_ptr<char[]>> Share() const;

 private:
  char* AllocSlow(std::size_t n);
  static constexpr std::size_t kChunkSize = std::size_t{1} << 20;
  struct Chunk {
    std::shared_ptr<char[]> data;
    std::size_t size;
    std::size_t used;
    std::size_t present = SIZE_MAX;  // of a reserved chunk: the bytes made present so far
  };
  std::vector<Chunk> chunks_;
};

struct ListData {
  std::vector<ListColumn> columns;
  std::vector<DerivedColumn> derived;  // shown after the columns, computed on display
  // What a dialog's growth gave the last column (kGrowLastColumn): the growth past
  // the width of the derived columns, which it brings into view first.
  int lastColumnGrowth = 0;
  std::uint32_t exStyle = 0;
  int stride = 0;  // cells per row, fixed when the first row arrives
  CellArena arena;
  std::vector<char*> blocks;           // per row
  std::vector<std::uint32_t> lengths;  // stride per row
  std::vector<std::uint8_t> selected;  // per row
  std::size_t liveBytes = 0;
  std::size_t deadBytes = 0;
  int selectedCount = 0;
  int anchor = -1;
  int appendFrom = -1;  // the row count when a run of appends began; -1 outside one
  // In a run of appends: the row count at which storage is next made present ahead,
  // or the progress next told to the thread that does it.
  int presentRows = 0;
  int visibleRow = -1;  // the row last scrolled into view
  // Held by every snapshot of the rows (ListSnapshotRows): while one lives, no row's
  // bytes change in place, so that another thread can read them.
  std::shared_ptr<int> snapshots = std::make_shared<int>(0);
  bool Snapshotted() const { return snapshots.use_count() > 1; }
  // Every insertion, cell change and removal, counted, and the latest of them: a
  // cell written or a row appended at the end (its row), or anything that moves
  // rows (-1), each with its count.
  std::uint64_t changes = 0;
  struct RowChange {
    std::uint64_t serial;
    int row;
  };
  static constexpr std::size_t kJournalSize = 64;
  std::array<RowChange, kJournalSize> journal{};
  void RecordChange(int row) {
    ++changes;
    journal[changes % kJournalSize] = RowChange{changes, row};
  }

  int RowCount() const { return static_cast<int>(selected.size()); }
  std::uint32_t* Lengths(int row) { return lengths.data() + static_cast<std::size_t>(row) * stride; }
  std::size_t RowBytes(int row);
  std::string_view CellAt(int row, int col);
  // Stores a new unselected row at index (0..rows) with the cells given from column
  // first on (those that fit; the others empty).
  void InsertRowAt(int index, std::span<const std::string_view> cells, int first = 0);
  bool AppendLoadRow(std::span<const std::string_view> cells, int first);
  // Room for rows more rows holding bytes bytes in all.
  void Reserve(std::size_t rows, std::size_t bytes);
  void SetCellAt(int row, int col, std::string_view text);
  // Makes room for cols cells per row once there are more columns than cells;
  // the new cells start empty, after the others.
  void Widen(int cols);
  // Drops the rows from row first on without allocating (their bytes stay dead in
  // the arena until it is compacted; all of it goes when no row is left).
  void DropRowsFrom(int first);
  // Drops the rows marked in remove (one byte per row) in one pass.
  void RemoveRows(const std::vector<std::uint8_t>& remove);
  void Clear();
  // Rewrites the live rows into a fresh arena once the dead blocks outweigh them.
  void CompactIfWasteful();
  // Ends the making present of reserved storage by another thread (below); every
  // change that could move or free the row vectors comes here first (ListEndAppend,
  // which every such change of a list calls, and the changes here).
  void StopPrefault() { prefaulter.Stop(); }

  // In a run of appends into reserved storage, the reserved rows and cell bytes are
  // made present ahead by a thread of its own, told of the progress every kTellRows
  // rows from prefaultRows and prefaultBytes on; the row vectors then only grow
  // within their capacity until it stops. Last, so that it stops before the
  // storage goes.
  int prefaultRows = 0;
  std::size_t prefaultBytes = 0;
  Prefaulter prefaulter;
};

}  // namespace plat
