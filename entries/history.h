// The undo history of the entry table. Every change of the rows is one step that
// records what it changed: the rows it put in or took out (held here only while they
// are out of the table), the old texts of the cells it wrote, the order it gave the
// rows, the selection before it and, for a step that replaces the table, the
// document it replaced. Undo and redo swap each record with what the table holds,
// so a step costs memory for what it changed and nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/encoding.h"
#include "entries/entry_table.h"
#include "winapi/row_pack.h"
#include "winapi/window.h"

namespace entries {

// What the table stands for: the file it was last opened from or saved to with its
// format, the table's encoding and line ends, whether rows of another format were
// appended, and the history state that file holds.
struct TableDocument {
  std::string fileName;  // file-system bytes; empty: none
  subfiles::Encoding encoding;
  FileLayout layout;
  bool merged = false;
  std::uint64_t cleanState = 0;
};

namespace history {

struct HistoryData;

// Steps hold at most this many bytes, or twice the table if that is more (tests
// lower it); at most kMaxSteps steps are kept. The oldest go first.
constexpr std::size_t kDefaultLimit = std::size_t{256} << 20;
constexpr std::size_t kMaxSteps = 1000;

// The undo history of one table, held by its document (entries/document.h).
class History {
 public:
  History();
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Forgets every step; the current state is the clean one.
  void Reset();
  void SetMemoryLimit(std::size_t bytes);
  std::size_t MemoryBytes() const;
  std::size_t UndoCount() const;
  std::size_t RedoCount() const;

  // Changes between Begin and the matching End form one step; a change recorded with
  // no step open is a step of its own.
  void Begin(plat::Window list);
  void End(plat::Window list);

  // Recording, each right after the change it describes.
  // count rows were inserted at first.
  void RecordInsert(plat::Window list, std::uint32_t first, std::uint32_t count);
  // rows were taken out of the table from the positions at.
  void RecordRemove(plat::Window list, plat::RowRuns at, plat::PackedRows rows);
  // A cell is about to be written; old is its text before.
  void RecordCell(plat::Window list, std::uint32_t row, int col, std::string_view old);
  // The rows were put in a new order: new row i is the old row order[i].
  void RecordOrder(plat::Window list, std::vector<std::uint32_t> order);
  // The step changes the document; before is the one it had (kept once a step).
  // Undo and redo give back the encoding, the line ends and the merged mark, and the
  // file with its format and clean state when some change of the step named another
  // file or format.
  void RecordDocument(plat::Window list, const TableDocument& before, bool fileChanges);

  // Undo and redo one step; false when there is none. The document may change.
  bool Undo(plat::Window list, TableDocument* doc);
  bool Redo(plat::Window list, TableDocument* doc);

  // The state the table is in now: the last step applied (or the base before all).
  std::uint64_t CurrentState() const;

 private:
  std::unique_ptr<HistoryData> d_;
};

}  // namespace history
}  // namespace entries
