// The undo history: steps of recorded changes, swapped with the table on undo and redo.
#include "entries/history.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace entries::history {

namespace {

struct Change {
  enum class Kind : std::uint8_t { Rows, Cells, Order } kind = Kind::Rows;
  // Rows: the positions of rows that one side of the step has and the other lacks.
  // While `out`, the table lacks them and `rows` holds them.
  plat::RowRuns at;
  plat::PackedRows rows;
  bool out = false;
  // Cells: which cells, and the texts the table does not hold now.
  std::vector<std::uint32_t> cellRows;
  std::vector<std::uint8_t> cellCols;
  plat::PackedRows texts{1};
  // Order: applying it gives the other side's order.
  std::vector<std::uint32_t> order;

  std::size_t MemoryBytes() const {
    return sizeof(Change) + at.MemoryBytes() + rows.MemoryBytes() + cellRows.capacity() * sizeof(std::uint32_t) +
           cellCols.capacity() + texts.MemoryBytes() + order.capacity() * sizeof(std::uint32_t);
  }
};

struct Step {
  std::vector<Change> changes;
  plat::RowRuns selection;  // the other side's selection
  bool hasDocument = false;
  bool fileChanged = false;
  TableDocument document;   // the other side's document
  std::uint64_t state = 0;  // the state this step leads to
  std::size_t bytes = 0;
};

}  // namespace

struct HistoryData {
  std::deque<Step> undo;  // oldest first
  std::deque<Step> redo;  // next redo last
  std::uint64_t baseState = 0;
  std::uint64_t nextState = 1;
  std::size_t limit = kDefaultLimit;
  std::size_t bytes = 0;  // of both stacks
  int depth = 0;
  Step open;
  bool opened = false;
};

namespace {

std::size_t StepBytes(const Step& s) {
  std::size_t n = sizeof(Step) + s.selection.MemoryBytes() + s.document.fileName.capacity() +
                  s.document.layout.formatData.capacity();
  for (const Change& c : s.changes) n += c.MemoryBytes();
  return n;
}

// The order that puts rows given `order` back: inverse[order[i]] = i.
std::vector<std::uint32_t> Inverse(const std::vector<std::uint32_t>& order) {
  std::vector<std::uint32_t> inverse(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) inverse[order[i]] = static_cast<std::uint32_t>(i);
  return inverse;
}

void Toggle(plat::Window list, Change& c, bool backwards) {
  switch (c.kind) {
    case Change::Kind::Rows:
      if (c.out) {
        plat::ListPutRows(list, c.at, c.rows);
        c.rows.Clear();
      } else {
        c.rows = plat::ListTakeRows(list, c.at);
      }
      c.out = !c.out;
      break;
    case Change::Kind::Cells:
      plat::ListSwapCells(list, c.cellRows, c.cellCols, &c.texts, backwards);
      break;
    case Change::Kind::Order:
      plat::ListPermuteRows(list, c.order);
      c.order = Inverse(c.order);
      break;
  }
}

// Applies a step one way: backwards undoes it.
void Apply(plat::Window list, Step& s, bool backwards, TableDocument* doc) {
  plat::RowRuns selection = plat::ListSelectedRuns(list);
  if (backwards) {
    for (auto it = s.changes.rbegin(); it != s.changes.rend(); ++it) Toggle(list, *it, true);
  } else {
    for (Change& c : s.changes) Toggle(list, c, false);
  }
  plat::ListSelectRuns(list, s.selection);
  s.selection = std::move(selection);
  if (s.hasDocument) {
    std::swap(doc->encoding, s.document.encoding);
    std::swap(doc->layout.lineEnds, s.document.layout.lineEnds);
    std::swap(doc->merged, s.document.merged);
    // The clean state is the state the file holds, and the format is the file's:
    // they go with the file.
    if (s.fileChanged) {
      std::swap(doc->fileName, s.document.fileName);
      std::swap(doc->layout.format, s.document.layout.format);
      std::swap(doc->layout.formatData, s.document.layout.formatData);
      std::swap(doc->cleanState, s.document.cleanState);
    }
  }
}

Step& OpenStep(HistoryData& h, plat::Window list) {
  if (!h.opened) {
    h.open = Step{};
    h.open.selection = plat::ListSelectedRuns(list);
    h.opened = true;
  }
  return h.open;
}

// Keeps the bound: the oldest steps go first (those before the state the table is
// in, then the farthest redo), never the step just made, undone or redone (`kept`,
// the last of its stack). An undo moves the rows it takes out of the table into the
// history, so it can cross the bound as a new step can.
void Trim(HistoryData& h, plat::Window list, const std::deque<Step>& kept) {
  const std::size_t limit = std::max(h.limit, 2 * plat::ListMemoryBytes(list));
  const std::size_t keepUndo = &kept == &h.undo ? 1 : 0;
  const std::size_t keepRedo = &kept == &h.redo ? 1 : 0;
  while (h.bytes > limit || h.undo.size() > kMaxSteps) {
    if (h.undo.size() > keepUndo) {
      h.bytes -= h.undo.front().bytes;
      h.baseState = h.undo.front().state;
      h.undo.pop_front();
    } else if (h.redo.size() > keepRedo) {
      h.bytes -= h.redo.front().bytes;
      h.redo.pop_front();
    } else {
      break;
    }
  }
}

void Push(HistoryData& h, plat::Window list) {
  h.opened = false;
  if (h.open.changes.empty() && !h.open.hasDocument) return;
  for (const Step& s : h.redo) h.bytes -= s.bytes;
  h.redo.clear();
  h.open.state = h.nextState++;
  h.open.bytes = StepBytes(h.open);
  h.bytes += h.open.bytes;
  h.undo.push_back(std::move(h.open));
  h.open = Step{};
  Trim(h, list, h.undo);
}

// Undo or redo: the last step of one stack is applied and goes to the other.
bool MoveStep(HistoryData& h, plat::Window list, std::deque<Step>& from, std::deque<Step>& to, bool backwards,
              TableDocument* doc) {
  if (from.empty()) return false;
  Step s = std::move(from.back());
  from.pop_back();
  h.bytes -= s.bytes;
  Apply(list, s, backwards, doc);
  s.bytes = StepBytes(s);
  h.bytes += s.bytes;
  to.push_back(std::move(s));
  Trim(h, list, to);
  return true;
}

// A change recorded outside Begin and End is a step of its own.
struct AutoStep {
  AutoStep(History* h, plat::Window l) : history(h), list(l) { history->Begin(list); }
  ~AutoStep() { history->End(list); }
  AutoStep(const AutoStep&) = delete;
  AutoStep& operator=(const AutoStep&) = delete;
  History* history;
  plat::Window list;
};

}  // namespace

History::History() : d_(std::make_unique<HistoryData>()) {}
History::~History() = default;

void History::Reset() {
  const std::size_t limit = d_->limit;
  *d_ = HistoryData{};
  d_->limit = limit;
}

void History::SetMemoryLimit(std::size_t bytes) { d_->limit = bytes; }
std::size_t History::MemoryBytes() const { return d_->bytes; }
std::size_t History::UndoCount() const { return d_->undo.size(); }
std::size_t History::RedoCount() const { return d_->redo.size(); }

void History::Begin(plat::Window list) {
  if (d_->depth++ == 0) OpenStep(*d_, list);
}

void History::End(plat::Window list) {
  if (d_->depth > 0 && --d_->depth == 0) Push(*d_, list);
}

void History::RecordInsert(plat::Window list, std::uint32_t first, std::uint32_t count) {
  AutoStep step(this, list);
  Step& s = OpenStep(*d_, list);
  // Rows appended one after another in one step make one run.
  if (!s.changes.empty()) {
    Change& last = s.changes.back();
    if (last.kind == Change::Kind::Rows && !last.out && !last.at.Empty()) {
      const plat::RowRuns::Run& r = last.at.Runs().back();
      if (r.first + r.count == first) {
        last.at.Add(first, count);
        return;
      }
    }
  }
  Change c;
  c.kind = Change::Kind::Rows;
  c.at.Add(first, count);
  s.changes.push_back(std::move(c));
}

void History::RecordRemove(plat::Window list, plat::RowRuns at, plat::PackedRows rows) {
  if (at.Empty()) return;
  AutoStep step(this, list);
  Change c;
  c.kind = Change::Kind::Rows;
  c.at = std::move(at);
  c.rows = std::move(rows);
  c.out = true;
  OpenStep(*d_, list).changes.push_back(std::move(c));
}

void History::RecordCell(plat::Window list, std::uint32_t row, int col, std::string_view old) {
  AutoStep step(this, list);
  Step& s = OpenStep(*d_, list);
  if (s.changes.empty() || s.changes.back().kind != Change::Kind::Cells) {
    Change c;
    c.kind = Change::Kind::Cells;
    s.changes.push_back(std::move(c));
  }
  Change& c = s.changes.back();
  c.cellRows.push_back(row);
  c.cellCols.push_back(static_cast<std::uint8_t>(col));
  c.texts.Add({old});
}

void History::RecordOrder(plat::Window list, std::vector<std::uint32_t> order) {
  AutoStep step(this, list);
  Change c;
  c.kind = Change::Kind::Order;
  c.order = Inverse(order);  // what undo applies
  OpenStep(*d_, list).changes.push_back(std::move(c));
}

void History::RecordDocument(plat::Window list, const TableDocument& before, bool fileChanges) {
  Step& s = OpenStep(*d_, list);
  s.fileChanged = s.fileChanged || fileChanges;
  if (s.hasDocument) return;
  s.hasDocument = true;
  s.document = before;
}

bool History::Undo(plat::Window list, TableDocument* doc) { return MoveStep(*d_, list, d_->undo, d_->redo, true, doc); }
bool History::Redo(plat::Window list, TableDocument* doc) {
  return MoveStep(*d_, list, d_->redo, d_->undo, false, doc);
}

std::uint64_t History::CurrentState() const { return d_->undo.empty() ? d_->baseState : d_->undo.back().state; }

}  // namespace entries::history
