// The row storage of report lists: the cell arena, and rows stored, changed,
// removed and compacted.
#include "winapi/list_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace plat {

namespace {

// Storage reserved for a load is made present a stretch at a time, ahead of the rows
// written into it, in one call a stretch where the system has one: a page fault for
// each page would cost more than the page itself. Storage reserved for this many
// cell bytes or more is made present by a thread of its own (Prefaulter), kept
// kPrefaultRowsAhead rows (and kPrefaultBytesAhead cell bytes) ahead and told of
// the progress every kTellRows rows.
constexpr std::size_t kPresentAhead = std::size_t{1} << 20;
constexpr int kPresentRowsAhead = 1 << 15;
constexpr std::size_t kPrefaultFromBytes = std::size_t{2} << 20;
constexpr std::size_t kPrefaultRowsAhead = std::size_t{1} << 14;
constexpr std::size_t kPrefaultBytesAhead = std::size_t{1} << 20;
constexpr int kTellRows = 1 << 12;

// The reserved capacity of v for `count` more elements past its size, made present.
template <typename T>
void MakePresentAhead(const std::vector<T>& v, std::size_t count) {
  const std::size_t room = std::min(count, v.capacity() - v.size());
  if (room > 0) MakePresent(v.data() + v.size(), v.data() + v.size() + room);
}

// Copies a cell's bytes; the short cells that make up most rows (times, a line of
// text, of up to 64 bytes) by two overlapping fixed-size copies, without a call.
inline void CopyCell(char* out, std::string_view t) {
  const std::size_t n = t.size();
  const char* in = t.data();
  if (n >= 8 && n <= 16) {
    std::memcpy(out, in, 8);
    std::memcpy(out + n - 8, in + n - 8, 8);
  } else if (n > 16 && n <= 32) {
    std::memcpy(out, in, 16);
    std::memcpy(out + n - 16, in + n - 16, 16);
  } else if (n > 32 && n <= 64) {
    std::memcpy(out, in, 32);
    std::memcpy(out + n - 32, in + n - 32, 32);
  } else if (n != 0) {
    std::memcpy(out, in, n);
  }
}

}  // namespace

char* CellArena::AllocSlow(std::size_t n) {
  if (n == 0) return nullptr;
  if (chunks_.empty() || chunks_.back().size - chunks_.back().used < n) {
    const std::size_t size = std::max(n, kChunkSize);
    chunks_.push_back(Chunk{std::shared_ptr<char[]>(new char[size]), size, 0});
  }
  Chunk& c = chunks_.back();
  char* p = c.data.get() + c.used;
  c.used += n;
  if (c.used > c.present) {
    const std::size_t ahead = std::min(c.size, c.used + kPresentAhead);
    MakePresent(c.data.get() + c.present, c.data.get() + ahead);
    c.present = ahead;
  }
  return p;
}

std::shared_ptr<char[]> CellArena::Reserve(std::size_t n) {
  if (n <= kChunkSize || (!chunks_.empty() && chunks_.back().size - chunks_.back().used >= n)) return nullptr;
  chunks_.push_back(Chunk{std::make_unique_for_overwrite<char[]>(n), n, 0, 0});
  return chunks_.back().data;
}

std::vector<std::shared_ptr<char[]>> CellArena::Share() const {
  std::vector<std::shared_ptr<char[]>> out;
  out.reserve(chunks_.size());
  for (const Chunk& c : chunks_) out.push_back(c.data);
  return out;
}

bool CellArena::ResizeLast(const char* block, std::size_t oldSize, std::size_t newSize) {
  if (chunks_.empty() || !block) return false;
  Chunk& c = chunks_.back();
  if (block + oldSize != c.data.get() + c.used) return false;
  const std::size_t start = static_cast<std::size_t>(block - c.data.get());
  if (start + newSize > c.size) return false;
  c.used = start + newSize;
  return true;
}

std::size_t ListData::RowBytes(int row) {
  std::size_t n = 0;
  for (int c = 0; c < stride; ++c) n += Lengths(row)[c];
  return n;
}

std::string_view ListData::CellAt(int row, int col) {
  const std::uint32_t* len = Lengths(row);
  std::size_t off = 0;
  for (int c = 0; c < col; ++c) off += len[c];
  return len[col] ? std::string_view(blocks[row] + off, len[col]) : std::string_view();
}

// A row of three cells from column 1 on, appended in a run of appends inside the room
// made for it (every row of a load): the cells and lengths written without the
// general path's loops and checks. False when the row is not such a row.
bool ListData::AppendLoadRow(std::span<const std::string_view> cells, int first) {
  const int rows = RowCount();
  if (cells.size() != 3 || first != 1 || stride != 4 || appendFrom < 0 || rows >= presentRows ||
      blocks.size() == blocks.capacity() || lengths.capacity() - lengths.size() < 4 ||
      selected.size() == selected.capacity())
    return false;
  const std::size_t n0 = cells[0].size(), n1 = cells[1].size(), n2 = cells[2].size();
  const std::size_t total = n0 + n1 + n2;
  char* const block = arena.Alloc(total);
  RecordChange(rows);
  CopyCell(block, cells[0]);
  CopyCell(block + n0, cells[1]);
  CopyCell(block + n0 + n1, cells[2]);
  liveBytes += total;
  blocks.push_back(block);
  lengths.push_back(0);
  lengths.push_back(static_cast<std::uint32_t>(n0));
  lengths.push_back(static_cast<std::uint32_t>(n1));
  lengths.push_back(static_cast<std::uint32_t>(n2));
  selected.push_back(0);
  return true;
}

void ListData::InsertRowAt(int index, std::span<const std::string_view> cells, int first) {
  if (stride == 0) stride = std::max<int>(1, static_cast<int>(columns.size()));
  const int rows = RowCount();
  if (index == rows && AppendLoadRow(cells, first)) return;
  // Room in every vector first, so that a failed allocation leaves the rows as they
  // were; the rest cannot fail.
  // (The vectors move then: the thread that makes their pages present stops first.)
  const auto perRow = static_cast<std::size_t>(stride);
  if (blocks.capacity() == blocks.size() || lengths.capacity() - lengths.size() < perRow ||
      selected.capacity() == selected.size()) {
    StopPrefault();
    auto room = [](auto& v, std::size_t n) {
      if (v.capacity() - v.size() < n) v.reserve(std::max(v.size() + n, 2 * v.capacity()));
    };
    room(blocks, 1);
    room(lengths, perRow);
    room(selected, 1);
  }
  first = std::clamp(first, 0, stride);
  const int count = std::min(static_cast<int>(cells.size()), stride - first);
  const std::string_view* cell = cells.data();
  std::size_t total = 0;
  for (int c = 0; c < count; ++c) {
    total += cell[c].size();
    // One size at a time: the caller has just stored the views, and a wide load
    // across two of those stores would wait for both (the compiler vectorises this
    // sum otherwise, and the wait costs more than the load of a row).
    __asm__("" : "+r"(total));
  }
  char* block = arena.Alloc(total);
  RecordChange(index == rows ? index : -1);
  char* out = block;
  for (int c = 0; c < count; ++c) {
    CopyCell(out, cell[c]);
    out += cell[c].size();
  }
  liveBytes += total;
  if (index == rows) {
    if (appendFrom >= 0 && rows >= presentRows) {
      // Near the end of the capacity the vectors may move: the thread stops first.
      if (prefaulter.Running() && blocks.capacity() - blocks.size() <= static_cast<std::size_t>(kTellRows))
        StopPrefault();
      if (prefaulter.Running()) {
        prefaulter.Publish(static_cast<std::size_t>(rows - prefaultRows), liveBytes - prefaultBytes);
        presentRows = rows + kTellRows;
      } else {
        MakePresentAhead(blocks, kPresentRowsAhead);
        MakePresentAhead(lengths, static_cast<std::size_t>(kPresentRowsAhead) * stride);
        MakePresentAhead(selected, kPresentRowsAhead);
        presentRows = rows + kPresentRowsAhead;
      }
    }
    blocks.push_back(block);
    for (int c = 0; c < first; ++c) lengths.push_back(0);
    for (int c = 0; c < count; ++c) lengths.push_back(static_cast<std::uint32_t>(cell[c].size()));
    for (int c = first + count; c < stride; ++c) lengths.push_back(0);
    selected.push_back(0);
    return;
  }
  const auto at = static_cast<std::size_t>(index) * stride;
  blocks.insert(blocks.begin() + index, block);
  lengths.insert(lengths.begin() + static_cast<std::ptrdiff_t>(at), stride, 0u);
  selected.insert(selected.begin() + index, 0);
  if (anchor >= index) ++anchor;
  for (int c = 0; c < count; ++c) lengths[at + first + c] = static_cast<std::uint32_t>(cell[c].size());
}

void ListData::Reserve(std::size_t rows, std::size_t bytes) {
  StopPrefault();
  if (stride == 0) stride = std::max<int>(1, static_cast<int>(columns.size()));
  const std::size_t total = selected.size() + rows;
  blocks.reserve(total);
  lengths.reserve(total * static_cast<std::size_t>(stride));
  selected.reserve(total);
  std::shared_ptr<char[]> cells = arena.Reserve(bytes);
  if (appendFrom < 0 || bytes < kPrefaultFromBytes) return;
  // The capacity past each vector's rows, `perRow` elements a row.
  auto room = [](auto& v, std::size_t perRow) {
    const std::size_t unit = perRow * sizeof(v[0]);
    return Prefaulter::Region{reinterpret_cast<char*>(v.data() + v.size()), (v.capacity() - v.size()) * sizeof(v[0]), 0,
                              unit, kPrefaultRowsAhead * unit};
  };
  std::vector<Prefaulter::Region> regions = {room(blocks, 1), room(lengths, static_cast<std::size_t>(stride)),
                                             room(selected, 1)};
  if (cells) regions.push_back(Prefaulter::Region{cells.get(), bytes, 1, 1, kPrefaultBytesAhead});
  if (!prefaulter.Start(std::move(regions), cells)) return;
  if (cells) arena.LeaveReservedPresent();
  prefaultRows = RowCount();
  prefaultBytes = liveBytes;
  presentRows = prefaultRows;
}

void ListData::SetCellAt(int row, int col, std::string_view text) {
  RecordChange(row);
  std::uint32_t* len = Lengths(row);
  const std::size_t total = RowBytes(row);
  std::size_t before = 0;
  for (int c = 0; c < col; ++c) before += len[c];
  const std::size_t after = total - before - len[col];
  const std::size_t newTotal = total - len[col] + text.size();
  char* block = blocks[row];
  if (!Snapshotted() && (newTotal <= total || arena.ResizeLast(block, total, newTotal))) {
    // In place: move the later cells, then write the new text.
    if (after) std::memmove(block + before + text.size(), block + before + len[col], after);
    if (newTotal < total && !arena.ResizeLast(block, total, newTotal)) deadBytes += total - newTotal;
  } else {
    char* moved = arena.Alloc(newTotal);
    if (before) std::memcpy(moved, block, before);
    if (after) std::memcpy(moved + before + text.size(), block + before + len[col], after);
    deadBytes += total;
    blocks[row] = block = moved;
  }
  if (!text.empty()) std::memcpy(block + before, text.data(), text.size());
  liveBytes = liveBytes - len[col] + text.size();
  len[col] = static_cast<std::uint32_t>(text.size());
  CompactIfWasteful();
}

void ListData::Widen(int cols) {
  if (stride == 0 || cols <= stride) return;
  StopPrefault();
  const int rows = RowCount();
  std::vector<std::uint32_t> wider(static_cast<std::size_t>(rows) * cols, 0);
  for (int r = 0; r < rows; ++r) std::copy_n(Lengths(r), stride, wider.data() + static_cast<std::size_t>(r) * cols);
  lengths = std::move(wider);
  stride = cols;
}

void ListData::RemoveRows(const std::vector<std::uint8_t>& remove) {
  RecordChange(-1);
  const int rows = RowCount();
  int out = 0;
  for (int r = 0; r < rows; ++r) {
    if (remove[r]) {
      if (selected[r]) --selectedCount;
      const std::size_t n = RowBytes(r);
      liveBytes -= n;
      deadBytes += n;
      continue;
    }
    if (out != r) {
      blocks[out] = blocks[r];
      std::copy_n(Lengths(r), stride, Lengths(out));
      selected[out] = selected[r];
    }
    ++out;
  }
  blocks.resize(out);
  lengths.resize(static_cast<std::size_t>(out) * stride);
  selected.resize(out);
  if (anchor >= out) anchor = -1;
  if (out == 0)
    Clear();
  else
    CompactIfWasteful();
}

void ListData::DropRowsFrom(int first) {
  const int rows = RowCount();
  if (first < 0 || first >= rows) return;
  if (first == 0) {
    Clear();
    return;
  }
  RecordChange(-1);
  for (int r = first; r < rows; ++r) {
    if (selected[r]) --selectedCount;
    const std::size_t n = RowBytes(r);
    liveBytes -= n;
    deadBytes += n;
  }
  blocks.resize(static_cast<std::size_t>(first));
  lengths.resize(static_cast<std::size_t>(first) * stride);
  selected.resize(static_cast<std::size_t>(first));
  if (anchor >= first) anchor = -1;
}

void ListData::Clear() {
  StopPrefault();
  RecordChange(-1);
  arena.Clear();
  blocks = std::vector<char*>();  // gives the memory back
  lengths = std::vector<std::uint32_t>();
  selected = std::vector<std::uint8_t>();
  liveBytes = deadBytes = 0;
  selectedCount = 0;
  anchor = -1;
}

void ListData::CompactIfWasteful() {
  if (deadBytes <= (std::size_t{1} << 22) || deadBytes <= liveBytes) return;
  CellArena fresh;
  for (std::size_t r = 0; r < blocks.size(); ++r) {
    const std::size_t n = RowBytes(static_cast<int>(r));
    char* block = fresh.Alloc(n);
    if (n) std::memcpy(block, blocks[r], n);
    blocks[r] = block;
  }
  arena.Swap(fresh);
  deadBytes = 0;
}

}  // namespace plat
