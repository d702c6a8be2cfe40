// Rows kept apart from a list: each row's cells side by side in one byte buffer, a
// length per cell; and sorted runs of row positions. The undo history keeps the rows
// a change took out of the table in them, and the list puts them back in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace plat {

class PackedRows {
 public:
  explicit PackedRows(int cellsPerRow = 0) : stride_(cellsPerRow) {}
  // Rows that stay where they are: each row's cells at blocks[i], the memory kept
  // alive by keep. Such rows are only read.
  static PackedRows Borrow(int cellsPerRow, std::vector<const char*> blocks, std::vector<std::uint32_t> lengths,
                           std::shared_ptr<const void> keep);

  int CellsPerRow() const { return stride_; }
  std::size_t Count() const { return keep_ ? borrowed_.size() : starts_.size(); }
  bool Empty() const { return Count() == 0; }
  void Reserve(std::size_t rows, std::size_t bytes);
  // Adds a row; cells beyond CellsPerRow are dropped, missing ones are empty.
  void Add(std::initializer_list<std::string_view> cells);
  // Adds a row whose cells lie side by side at block, with CellsPerRow lengths.
  void AddBlock(const char* block, const std::uint32_t* lengths);
  std::string_view Cell(std::size_t row, int col) const;
  const char* Block(std::size_t row) const { return keep_ ? borrowed_[row] : bytes_.data() + starts_[row]; }
  const std::uint32_t* Lengths(std::size_t row) const { return lengths_.data() + row * stride_; }
  std::size_t RowBytes(std::size_t row) const;
  // The memory the rows take, counted for the history's bound.
  std::size_t MemoryBytes() const;
  void Clear();

 private:
  int stride_;
  std::vector<char> bytes_;
  std::vector<std::uint32_t> lengths_;  // stride_ per row
  std::vector<std::size_t> starts_;     // one per row
  std::vector<const char*> borrowed_;   // one per row, with keep_
  std::shared_ptr<const void> keep_;
};

// Row positions in increasing order, as runs of consecutive rows.
class RowRuns {
 public:
  struct Run {
    std::uint32_t first;
    std::uint32_t count;
  };
  // Adds count rows from first, which must not lie before the rows already held.
  void Add(std::uint32_t first, std::uint32_t count = 1);
  const std::vector<Run>& Runs() const { return runs_; }
  std::size_t RowCount() const { return rows_; }
  bool Empty() const { return runs_.empty(); }
  std::size_t MemoryBytes() const { return runs_.capacity() * sizeof(Run); }
  bool operator==(const RowRuns& other) const;

 private:
  std::vector<Run> runs_;
  std::size_t rows_ = 0;
};

}  // namespace plat
