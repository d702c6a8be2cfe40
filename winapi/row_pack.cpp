// Packed rows and row runs.
#include "winapi/row_pack.h"

#include <algorithm>
#include <cstring>

namespace plat {

// Stores rows as cell bytes plus a length per cell, and row positions as merged runs. Added rows
// go into one buffer with a start offset each; borrowed rows stay in outside memory behind one
// pointer each. A non-null keep_ decides which of the two Count and Block read, so Borrow puts a
// dummy object there when the caller passes no owner.
PackedRows PackedRows::Borrow(int cellsPerRow, std::vector<const char*> blocks, std::vector<std::uint32_t> lengths,
                              std::shared_ptr<const void> keep) {
  PackedRows out(cellsPerRow);
  out.borrowed_ = std::move(blocks);
  out.lengths_ = std::move(lengths);
  out.keep_ = keep ? std::move(keep) : std::make_shared<int>(0);
  return out;
}

void PackedRows::Reserve(std::size_t rows, std::size_t bytes) {
  bytes_.reserve(bytes);
  lengths_.reserve(rows * static_cast<std::size_t>(stride_));
  starts_.reserve(rows);
}

void PackedRows::Add(std::initializer_list<std::string_view> cells) {
  starts_.push_back(bytes_.size());
  int c = 0;
  for (std::string_view cell : cells) {
    if (c == stride_) break;
    bytes_.insert(bytes_.end(), cell.begin(), cell.end());
    lengths_.push_back(static_cast<std::uint32_t>(cell.size()));
    ++c;
  }
  // Lengths finds a row at row * stride_, so a short row must be padded or it would shift every
  // later one.
  for (; c < stride_; ++c) lengths_.push_back(0);
}

void PackedRows::AddBlock(const char* block, const std::uint32_t* lengths) {
  std::size_t n = 0;
  for (int c = 0; c < stride_; ++c) n += lengths[c];
  starts_.push_back(bytes_.size());
  if (n) bytes_.insert(bytes_.end(), block, block + n);
  lengths_.insert(lengths_.end(), lengths, lengths + stride_);
}

std::size_t PackedRows::RowBytes(std::size_t row) const {
  const std::uint32_t* len = Lengths(row);
  std::size_t n = 0;
  for (int c = 0; c < stride_; ++c) n += len[c];
  return n;
}

std::string_view PackedRows::Cell(std::size_t row, int col) const {
  if (row >= Count() || col < 0 || col >= stride_) return {};
  const std::uint32_t* len = Lengths(row);
  const char* p = Block(row);
  // Cells carry no offsets: with lengths 3, 0, 2, column 2 starts at byte 3 of the row.
  for (int c = 0; c < col; ++c) p += len[c];
  return len[col] ? std::string_view(p, len[col]) : std::string_view();
}

// Counts capacity, not size; for borrowed rows that covers the pointers but not the text behind
// them.
std::size_t PackedRows::MemoryBytes() const {
  return bytes_.capacity() + lengths_.capacity() * sizeof(std::uint32_t) + starts_.capacity() * sizeof(std::size_t) +
         borrowed_.capacity() * sizeof(const char*);
}

void PackedRows::Clear() {
  // Assigning new vectors gives the memory back, where clear() would keep the capacity.
  bytes_ = std::vector<char>();
  lengths_ = std::vector<std::uint32_t>();
  starts_ = std::vector<std::size_t>();
  borrowed_ = std::vector<const char*>();
  keep_.reset();
}

void RowRuns::Add(std::uint32_t first, std::uint32_t count) {
  if (count == 0) return;
  // Rows 3 and 4 followed by row 5 become the single run {3, 3}, so operator== can compare run by
  // run.
  if (!runs_.empty() && runs_.back().first + runs_.back().count == first) {
    runs_.back().count += count;
  } else {
    runs_.push_back(Run{first, count});
  }
  rows_ += count;
}

bool RowRuns::operator==(const RowRuns& other) const {
  return runs_.size() == other.runs_.size() &&
         std::equal(runs_.begin(), runs_.end(), other.runs_.begin(),
                    [](const Run& a, const Run& b) { return a.first == b.first && a.count == b.count; });
}

}  // namespace plat
