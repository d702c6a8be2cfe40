// The platform layer headless: control models, lists and their whole-table changes, the host, messages and signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "headless/headless_host.h"
#include "system/termination.h"
#include "winapi/view.h"
#include "winapi/window.h"

namespace {

namespace s = plat::style;
using plat::ControlKind;

// The tests find their controls by these ids. Styles decide what is tested: kNumber limits typing
// in 10 to digits, kSort orders the items of 20, and kAutoCheckBox lets 50 toggle itself. The text
// given to the combo box is not shown; it opens empty.
constexpr plat::ControlTemplate kControls[] = {
    {10, ControlKind::Edit, "00", 0, 0, 10, 10, s::kNumber | s::kTabStop, 0},
    {11, ControlKind::Edit, "", 0, 0, 10, 10, s::kMultiline, 0},
    {20, ControlKind::ComboBox, "ignored", 0, 0, 10, 10, s::kDropDownList | s::kSort, 0},
    {30, ControlKind::ListView, "List", 0, 0, 10, 10, s::kReport, 0},
    {40, ControlKind::Trackbar, "Bar", 0, 0, 10, 10, 0, 0},
    {50, ControlKind::CheckBox, "Check", 0, 0, 10, 10, s::kAutoCheckBox, 0},
};
constexpr plat::DialogTemplate kTemplate{"TEST", "Test", 0, 0, 100, 80, 0, 0, "font", 8, nullptr, kControls, {}, {}};
const plat::DialogTemplate* const kDialogs[] = {&kTemplate};
// Dialogs are looked up here by name; "TEST" is the one entry, so any other name fails to open.
const plat::ResourceTable kResources{kDialogs, {}};

// One message as the dialog procedure saw it, cut down to plain numbers so that a whole sequence
// can be compared at once. Fields that a message has no use for are 0.
struct Event {
  unsigned msg;
  int id;
  // The notification code or, for timer, scroll and paint messages, the value of their WPARAM,
  // such as the timer's id.
  int code;
  int item;
  // Compares every field, which lets EXPECT_EQ work on vectors of events.
  bool operator==(const Event&) const = default;
};
// The record is global because a dialog procedure is a plain function and can carry no state of
// its own. SetUp must empty it for each test.
std::vector<Event> g_events;
std::vector<std::string> g_textsSeen;

// Records what arrives without acting on it. Other kinds of message pass unrecorded, so the
// expected sequences list just commands, notifications, timers, scrolls and paints.
plat::Result RecordingProc(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam l) {
  if (msg == plat::kMsgCommand) {
    g_events.push_back({msg, plat::CommandId(w), static_cast<int>(plat::CommandCode(w)), 0});
    // Reads the edit while the notification is being handled, which shows that the new text is
    // already in place when the handler hears of the change.
    if (plat::CommandCode(w) == plat::kEnUpdate) g_textsSeen.push_back(plat::WindowText(plat::GetDlgItem(dlg, 10)));
  } else if (msg == plat::kMsgNotify) {
    // For a notification, LPARAM holds the address of a header. Its fields are copied here, so the
    // record does not depend on the header after the call.
    const auto* h = reinterpret_cast<const plat::NotifyHeader*>(l);
    g_events.push_back({msg, h->id, h->code, h->item});
  } else if (msg == plat::kMsgTimer || msg == plat::kMsgHScroll || msg == plat::kMsgPaint) {
    g_events.push_back({msg, 0, static_cast<int>(w), 0});
  }
  return plat::kTrue;
}

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    g_textsSeen.clear();
    dlg = plat::CreateDialogParam(&kResources, "TEST", nullptr, RecordingProc, 0);
    // A failed ASSERT in SetUp keeps the test body from running with a null dialog.
    ASSERT_NE(dlg, nullptr);
    list = plat::GetDlgItem(dlg, 30);
    // Three columns; the tests below count on cells 0 to 2 existing and on reads past them being
    // empty.
    for (int c = 0; c < 3; ++c) plat::ListInsertColumn(list, c, "h", 10, plat::kLvcfmtLeft);
    // Cleared a second time, so that nothing raised while the dialog was being built counts in a
    // test.
    g_events.clear();
  }
  // Appends n rows whose first cells run from "1" to n, starting at 1 on each call, and then drops
  // the events this raised. A test can call it and expect the record to hold just what follows.
  void AddRows(int n) {
    for (int i = 0; i < n; ++i) plat::ListInsertRow(list, plat::ListRowCount(list), std::to_string(i + 1));
    g_events.clear();
  }
  std::vector<int> Selected() {
    std::vector<int> rows;
    // The search starts after the row it is given, so -1 begins at the top; a result of -1 ends
    // it.
    for (int r = plat::ListNextSelected(list, -1); r != -1; r = plat::ListNextSelected(list, r)) rows.push_back(r);
    return rows;
  }
  std::vector<std::string> Column0() {
    std::vector<std::string> out;
    for (int r = 0; r < plat::ListRowCount(list); ++r) out.emplace_back(plat::ListCell(list, r, 0));
    return out;
  }

  // A member, so the host exists before SetUp creates the dialog and stays until the test is over.
  plat::HeadlessHost host;
  plat::Window dlg = nullptr;
  plat::Window list = nullptr;
};

TEST_F(Controls, EditReportsEveryChangeAndDigitFieldsRefuseOtherCharacters) {
  plat::Window edit = plat::GetDlgItem(dlg, 10);
  plat::SetWindowText(edit, "x5");  // the program may write anything
  EXPECT_EQ(g_textsSeen, std::vector<std::string>{"x5"});
  // One wrong character refuses the whole text, and the old content stays.
  EXPECT_FALSE(plat::UserEditText(edit, "1a"));
  EXPECT_EQ(plat::WindowText(edit), "x5");
  plat::SetWindowText(edit, "");
  // Typing is judged character by character: 'a' is dropped, while '1' and '2' get through.
  plat::UserTypeChars(edit, "1a2");
  EXPECT_EQ(plat::WindowText(edit), "12");
  // Four changes, four reports. The refused text and the dropped 'a' left no trace.
  EXPECT_EQ(g_textsSeen, (std::vector<std::string>{"x5", "", "1", "12"}));
  // Room for one character and the terminator, so "12" is cut to "1" and the returned length is 1.
  char buf[2];
  EXPECT_EQ(plat::GetWindowText(edit, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "1");
  EXPECT_EQ(plat::GetWindowText(edit, buf, 0), 0);
}

TEST_F(Controls, SortedComboKeepsByteOrderAndShowsTheSelection) {
  plat::Window combo = plat::GetDlgItem(dlg, 20);
  EXPECT_EQ(plat::WindowText(combo), "");
  // Added out of order on purpose. Comparing bytes puts "29.97" before "29.971", as a text sorts
  // before a longer one that begins with it.
  for (const char* t : {"30", "15", "29.97", "23.976", "29.971"}) plat::ComboAddString(combo, t);
  std::vector<std::string> items;
  for (int i = 0; i < plat::ComboCount(combo); ++i) items.push_back(plat::ComboItem(combo, i));
  EXPECT_EQ(items, (std::vector<std::string>{"15", "23.976", "29.97", "29.971", "30"}));
  // The index counts in sorted order: 3 is "29.971", whereas the fourth text added was "23.976".
  plat::ComboSetCurSel(combo, 3);
  EXPECT_EQ(plat::WindowText(combo), "29.971");
  plat::ComboSetCurSel(combo, -1);
  EXPECT_EQ(plat::WindowText(combo), "");
}

TEST_F(Controls, CellWritesRaiseOnlyItemChangingAndChanged) {
  AddRows(2);
  plat::ListSetCell(list, 1, 2, "text");
  EXPECT_EQ(g_events, (std::vector<Event>{{plat::kMsgNotify, 30, plat::kLvnItemChanging, 1},
                                          {plat::kMsgNotify, 30, plat::kLvnItemChanged, 1}}));
  EXPECT_EQ(plat::ListCell(list, 1, 2), "text");
  // Three bytes hold two characters and the terminator, so "text" comes back as "te" with a length
  // of 2.
  char buf[3];
  EXPECT_EQ(plat::ListGetCell(list, 1, 2, buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "te");
  EXPECT_EQ(plat::ListCell(list, 5, 0), "");  // out of range reads empty
}

// Cells live in a shared arena that moves and compacts rows: a long random run of
// edits, inserts and deletes must keep every cell as a plain table of strings would.
TEST_F(Controls, RowStorageKeepsEveryCellThroughEditsInsertsAndDeletes) {
  // The plain table that gets each change alongside the list; any difference at the end is an
  // error in the list's storage.
  std::vector<std::vector<std::string>> model;
  // A fixed seed, so a failure comes back at the same step on every run.
  std::uint32_t seed = 12345;
  // A linear congruential generator on unsigned 32-bit values, whose wrap-around is well defined.
  // The low bits of such a generator repeat quickly, so 8 of them are dropped and the next 16
  // returned, giving 0 to 65535.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFu; };
  // Lengths run from 0 to 1499, so cells shrink, grow and become empty. For example, 28 gives 28
  // times 'c', and 1500 gives an empty text.
  auto text = [](std::uint32_t n) { return std::string(n % 1500, static_cast<char>('a' + n % 26)); };
  for (int step = 0; step < 12000; ++step) {
    const std::uint32_t op = next() % 10;
    const int rows = static_cast<int>(model.size());
    // Of ten values three insert, six rewrite a cell and one deletes, so the table grows over the
    // run. An empty table must take an insertion, as the other branches would compute a remainder
    // by 0.
    if (op < 3 || rows == 0) {
      // The modulus is rows + 1, so the place after the last row can come up as well.
      const int at = rows ? static_cast<int>(next() % (rows + 1)) : 0;
      const std::string t0 = text(next());
      plat::ListInsertRow(list, at, t0);
      model.insert(model.begin() + at, {t0, "", ""});
    } else if (op < 9) {
      const int row = static_cast<int>(next() % rows), col = static_cast<int>(next() % 3);
      const std::string t = text(next());
      plat::ListSetCell(list, row, col, t);
      model[row][col] = t;
    } else {
      const int row = static_cast<int>(next() % rows);
      plat::ListDeleteRow(list, row);
      model.erase(model.begin() + row);
    }
  }
  ASSERT_EQ(plat::ListRowCount(list), static_cast<int>(model.size()));
  for (int r = 0; r < plat::ListRowCount(list); ++r)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(plat::ListCell(list, r, c), model[r][c]) << r << "," << c;
  // A row's cells at once read as one by one, from any column; past the last, empty.
  std::string_view cells[3];
  for (int r = 0; r < plat::ListRowCount(list); ++r) {
    for (int first = 0; first < 3; ++first) {
      // The size of `cells` sets how many are read: from column 2 the first is real and the other
      // two must come back empty.
      plat::ListRowCells(list, r, first, cells);
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(cells[c], first + c < 3 ? model[r][first + c] : "") << r << "," << first << "," << c;
    }
  }
  // A run of rows reads as its rows one by one, from any row and column on; rows
  // past the last read as empty.
  const int rows = plat::ListRowCount(list);
  std::vector<std::string_view> run;
  // The runs start at the top, in the middle and three rows before the end; the last one passes
  // the end of the table after three of its 300 rows.
  for (const int from : {0, 1, rows / 2, rows - 3}) {
    for (int first = 1; first < 3; ++first) {
      const int width = 3 - first + 1;  // one cell past the row's end
      // Filled beforehand, so a cell that the call skips shows up as "stale" and does not pass for
      // an empty one.
      run.assign(static_cast<std::size_t>(width) * 300, "stale");
      plat::ListRowRunCells(list, from, first, width, run);
      // The run is stored row after row: column c of its row r is at r * width + c.
      for (int r = 0; r < 300; ++r)
        for (int c = 0; c < width; ++c) {
          const bool there = from + r < rows && first + c < 3;
          ASSERT_EQ(run[static_cast<std::size_t>(r) * width + c], there ? model[from + r][first + c] : "")
              << from << "," << r << "," << first << "," << c;
        }
    }
  }
  // With this style column 0 reads as the row's position counted from 1, not as its stored text;
  // the other columns are unaffected. Row 1 therefore gives "2".
  plat::ListSetExtendedStyle(list, plat::ListGetExtendedStyle(list) | plat::kLvsExPositionNumbers);
  plat::ListRowCells(list, 1, 0, cells);
  EXPECT_EQ(cells[0], "2");
  EXPECT_EQ(cells[1], model[1][1]);
  // Two rows of three cells; index 3 is the first cell of the second row, and index 4 the one
  // beside it.
  run.assign(6, "stale");
  plat::ListRowRunCells(list, 1, 0, 3, run);
  EXPECT_EQ(run[0], "2");
  EXPECT_EQ(run[3], "3");
  EXPECT_EQ(run[4], model[2][1]);
}

// A run of appends stores its rows as they come and tells the handler once, at its
// end, of the last row; an insert elsewhere or a delete ends the run first.
TEST_F(Controls, AppendRunsNotifyOnceAtTheirEnd) {
  AddRows(2);
  plat::ListBeginAppend(list, 1000, 1u << 21);
  // Adds the rows "3" to "7"; the last has i = 4, hence "bbbb" in its third cell.
  for (int i = 0; i < 5; ++i)
    plat::ListInsertRowWithCells(list, plat::ListRowCount(list), {std::to_string(i + 3), "a", std::string(i, 'b')});
  // The rows can be read at once, but the handler has not heard of them yet.
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(plat::ListRowCount(list), 7);
  EXPECT_EQ(plat::ListCell(list, 6, 2), "bbbb");
  plat::ListEndAppend(list);
  plat::ListEndAppend(list);  // outside a run: nothing
  EXPECT_EQ(g_events, (std::vector<Event>{{plat::kMsgNotify, 30, plat::kLvnInsertItem, 6}}));

  g_events.clear();
  plat::ListBeginAppend(list, 0, 0);
  plat::ListInsertRowWithCells(list, 7, {"8"});
  // Row 0 is not the end of the table, so this ends the run: the notification for the appended row
  // 7 has to come before its own.
  plat::ListInsertRowWithCells(list, 0, {"0"});
  EXPECT_EQ(g_events, (std::vector<Event>{{plat::kMsgNotify, 30, plat::kLvnInsertItem, 7},
                                          {plat::kMsgNotify, 30, plat::kLvnInsertItem, 0}}));
  g_events.clear();
  plat::ListBeginAppend(list, 0, 0);
  plat::ListInsertRowWithCells(list, 9, {"9"});
  // The deletion ends the run in the same way, so the handler hears of row 9 before row 0 goes.
  plat::ListDeleteRow(list, 0);
  EXPECT_EQ(g_events, (std::vector<Event>{{plat::kMsgNotify, 30, plat::kLvnInsertItem, 9},
                                          {plat::kMsgNotify, 30, plat::kLvnDeleteItem, 0}}));
  EXPECT_EQ(Column0(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

// A long run into reserved storage (which another thread makes present ahead of
// the rows) keeps every row, also past the rows reserved and through changes of cells
// while it goes on; cells given from a later column leave the earlier ones empty.
TEST_F(Controls, LongAppendRunsKeepEveryRow) {
  // The text names its row and column, and its length varies with the row, so a misplaced or cut
  // cell cannot match. cellOf(42, 1) is "42xx/1".
  auto cellOf = [](int row, int col) {
    return std::to_string(row) + std::string(static_cast<std::size_t>(row % 40), 'x') + "/" + std::to_string(col);
  };
  // More than twice as many rows as are reserved, so the run must go on growing after the
  // reservation is used up.
  constexpr int kReserved = 70000, kRows = 150000;
  plat::ListBeginAppend(list, kReserved, std::size_t{16} << 20);
  for (int r = 0; r < kRows; ++r) {
    const std::string a = cellOf(r, 1), b = cellOf(r, 2);
    // Views into `a` and `b`, which must stay alive until the insertion below is done. The 1
    // passed there puts them in columns 1 and 2.
    const std::string_view cells[] = {a, b};
    plat::ListInsertRowWithCells(list, r, cells, 1);
    // Happens at r = 7, 50007 and 100007 and changes rows 3, 25003 and 50003, which were stored
    // long before in the same run, except for the first.
    if (r % 50000 == 7) plat::ListSetCell(list, r / 2, 2, "changed");
  }
  plat::ListEndAppend(list);
  ASSERT_EQ(plat::ListRowCount(list), kRows);
  for (int r = 0; r < kRows; ++r) {
    ASSERT_EQ(plat::ListCell(list, r, 0), "") << r;
    ASSERT_EQ(plat::ListCell(list, r, 1), cellOf(r, 1)) << r;
    // Picks the same three rows, 3, 25003 and 50003; the bound of 75000 keeps out 75003 and later
    // rows with the same remainder.
    const bool changed = r % 25000 == 3 && r < kRows / 2;
    ASSERT_EQ(plat::ListCell(list, r, 2), changed ? "changed" : cellOf(r, 2)) << r;
  }
  // A run ended part-way by a delete, then rows taken out and put back.
  plat::ListDeleteAll(list);
  plat::ListBeginAppend(list, kReserved, std::size_t{16} << 20);
  for (int r = 0; r < 1000; ++r) plat::ListInsertRowWithCells(list, r, {cellOf(r, 0)});
  // Leaves 999 rows, each one place higher: row r now holds cellOf(r + 1, 0). The loop below goes
  // on from row 999 with the text that belongs there.
  plat::ListDeleteRow(list, 0);
  for (int r = 999; r < 100000; ++r) plat::ListInsertRowWithCells(list, r, {cellOf(r + 1, 0)});
  ASSERT_EQ(plat::ListRowCount(list), 100000);
  for (int r = 0; r < 100000; ++r) ASSERT_EQ(plat::ListCell(list, r, 0), cellOf(r + 1, 0)) << r;
}

// A snapshot keeps the rows as they were while the list goes on changing (cells
// rewritten in place or grown, rows deleted, the storage compacted or cleared).
TEST_F(Controls, ASnapshotKeepsTheRowsAsTheyWere) {
  for (int i = 0; i < 200; ++i) plat::ListInsertRowWithCells(list, i, {std::to_string(i), std::string(3000, 'a'), "x"});
  plat::PackedRows snap = plat::ListSnapshotRows(list);
  // Every seventh row grows from 3000 to 5000 bytes and the others shrink to 10, so both ways of
  // storing a changed cell are used while the snapshot is held.
  for (int round = 0; round < 20; ++round)
    for (int r = 0; r < 200; ++r) plat::ListSetCell(list, r, 1, std::string(r % 7 == 0 ? 5000 : 10, 'b'));
  plat::ListSetCell(list, 199, 2, "y");  // the last block, which could grow in place
  plat::ListDeleteAll(list);
  ASSERT_EQ(snap.Count(), 200u);
  // The list is empty by now, so these texts can come from nowhere but the snapshot.
  for (int r = 0; r < 200; ++r) {
    ASSERT_EQ(snap.Cell(r, 0), std::to_string(r));
    ASSERT_EQ(snap.Cell(r, 1), std::string(3000, 'a'));
    ASSERT_EQ(snap.Cell(r, 2), "x");
  }
  // Without a snapshot, cells change in place again.
  snap.Clear();
  plat::ListInsertRowWithCells(list, 0, {"1", "22", "3"});
  plat::ListSetCell(list, 0, 1, "4");
  EXPECT_EQ(plat::ListCell(list, 0, 1), "4");
}

// Rows taken out come back in place; a permutation moves rows and selection alike.
TEST_F(Controls, WholeTableChangesKeepEveryRowAndTheSelection) {
  for (int i = 0; i < 10; ++i) plat::ListInsertRowWithCells(list, i, {std::to_string(i), std::string(i, 'c'), ""});
  plat::ListSetSelected(list, 3, true);
  plat::ListSetSelected(list, 8, true);
  const std::vector<std::string> all = Column0();
  // Runs are given as a first row and a count: together these are rows 0, 2, 3, 4 and 9.
  plat::RowRuns at;
  at.Add(0);
  at.Add(2, 3);
  at.Add(9);
  plat::PackedRows taken = plat::ListTakeRows(list, at);
  EXPECT_EQ(Column0(), (std::vector<std::string>{"1", "5", "6", "7", "8"}));
  // Taken rows are numbered among themselves: 0, 2, 3, 4, 9 become 0 to 4, so number 2 is the old
  // row 3 with its three letters.
  EXPECT_EQ(taken.Cell(2, 1), "ccc");
  // The runs name places in the full table, so the same `at` serves for taking the rows out and
  // for putting them back.
  plat::ListPutRows(list, at, taken);
  EXPECT_EQ(Column0(), all);
  EXPECT_EQ(plat::ListCell(list, 4, 1), "cccc");
  EXPECT_EQ(Selected(), (std::vector<int>{8}));  // the taken row comes back unselected

  // Reverses the table. Selected row 8 lands at 9 - 8 = 1, so the selection follows the row and
  // not the position.
  plat::ListPermuteRows(list, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
  EXPECT_EQ(Column0(), (std::vector<std::string>{"9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}));
  EXPECT_EQ(Selected(), (std::vector<int>{1}));
  // Replaces the selection: row 1, selected until now, is not among the runs and loses its mark.
  plat::ListSelectRuns(list, at);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 2, 3, 4, 9}));
  EXPECT_EQ(plat::ListSelectedRuns(list), at);
}

TEST_F(Controls, ClicksSelectLikeAListView) {
  AddRows(6);
  // A plain click selects one row and sets the anchor from which the next click, with its last
  // flag set, extends to row 4.
  plat::UserClickRow(list, 1, false, false);
  plat::UserClickRow(list, 4, false, true);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 4}));
  // The other flag toggles a single row and leaves the rest of the selection as it is.
  plat::UserClickRow(list, 2, true, false);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 3, 4}));
  plat::UserClickRow(list, 5, false, false);
  EXPECT_EQ(Selected(), std::vector<int>{5});
  EXPECT_EQ(g_events.back(), (Event{plat::kMsgNotify, 30, plat::kNmClick, 5}));
  // -1 is a click beside the rows, which clears the selection.
  plat::UserClickRow(list, -1, false, false);
  EXPECT_TRUE(Selected().empty());
  plat::UserListKey(list, 2, false);
  EXPECT_EQ(Selected(), std::vector<int>{2});
  EXPECT_EQ(g_events.back().code, plat::kLvnKeyDown);
}

TEST_F(Controls, DeletingSelectedRowsKeepsTheOthersInOrder) {
  AddRows(5);
  for (int r : {0, 2, 4}) plat::ListSetSelected(list, r, true);
  // Selecting rows may raise notifications of its own; they are dropped so that just those of the
  // deletion are counted.
  g_events.clear();
  plat::ListDeleteSelected(list);
  EXPECT_EQ(Column0(), (std::vector<std::string>{"2", "4"}));
  EXPECT_TRUE(Selected().empty());
  // The handler sees a delete notification while the last selected row is the
  // first selected one left: it is row 2 of the compacted table.
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0], (Event{plat::kMsgNotify, 30, plat::kLvnDeleteItem, 2}));
  plat::ListDeleteSelected(list);  // nothing selected: nothing happens
  EXPECT_EQ(g_events.size(), 1u);
}

TEST_F(Controls, DeleteAllSendsOneNotificationAndOnlyWhenThereAreRows) {
  plat::ListDeleteAll(list);
  EXPECT_TRUE(g_events.empty());
  AddRows(3);
  plat::ListDeleteAll(list);
  // The item is -1, since the notification stands for the whole table and not for one row.
  EXPECT_EQ(g_events, (std::vector<Event>{{plat::kMsgNotify, 30, plat::kLvnDeleteAllItems, -1}}));
  EXPECT_EQ(plat::ListRowCount(list), 0);
}

// A watcher of the rows learns which rows were written or appended since it last
// looked, and is told to read all again after anything that moved rows.
TEST_F(Controls, ChangedRowsAreToldWhileNoRowMoved) {
  AddRows(3);
  // The cases share one table and build on each other, so their order matters: 3 rows, 4 after the
  // append, 5 after the insertion, 4 after the deletion. That is why the reorder lists four rows.
  // `told` says whether the changed rows could be named, and `rows` gives them in the order they
  // were written.
  const struct {
    const char* what;
    void (*change)(plat::Window list);
    bool told;
    std::vector<int> rows;
  } cases[] = {
      {"nothing", [](plat::Window) {}, true, {}},
      {"a cell", [](plat::Window l) { plat::ListSetCell(l, 1, 2, "x"); }, true, {1}},
      {"cells",
       [](plat::Window l) {
         plat::ListSetCell(l, 2, 0, "x");
         plat::ListSetCell(l, 0, 1, "y");
       },
       true,
       {2, 0}},
      {"an append",
       [](plat::Window l) {
         plat::ListInsertRowWithCells(l, plat::ListRowCount(l), {"a", "b"});
       },
       true,
       {3}},
      {"an insertion", [](plat::Window l) { plat::ListInsertRow(l, 0, "first"); }, false, {}},
      {"a deletion", [](plat::Window l) { plat::ListDeleteRow(l, 1); }, false, {}},
      {"too many writes",
       [](plat::Window l) {
         // All 65 writes go to the same cell, yet the answer is no longer given: the record is
         // limited by the number of writes, not by the number of rows.
         for (int i = 0; i < 65; ++i) plat::ListSetCell(l, 0, 0, std::to_string(i));
       },
       false,
       {}},
      {"a reorder",
       [](plat::Window l) {
         plat::ListPermuteRows(l, {1, 0, 2, 3});
       },
       false,
       {}},
      {"rows taken out and put back",
       [](plat::Window l) {
         plat::RowRuns first;
         first.Add(0);
         plat::ListPutRows(l, first, plat::ListTakeRows(l, first));
       },
       false,
       {}},
      {"all deleted", [](plat::Window l) { plat::ListDeleteAll(l); }, false, {}},
  };
  for (const auto& c : cases) {
    const std::uint64_t before = plat::ListChangeCount(list);
    c.change(list);
    // Starts with a row that no case expects, so a call that reports success without filling the
    // list fails, even for "nothing".
    std::vector<int> rows = {99};
    EXPECT_EQ(plat::ListRowsChangedSince(list, before, &rows), c.told) << c.what;
    if (c.told) {
      EXPECT_EQ(rows, c.rows) << c.what;
    }
    // The count may stand still just where nothing was changed; each of the other cases has to
    // move it, also those whose rows cannot be named.
    EXPECT_EQ(plat::ListChangeCount(list) == before, c.rows.empty() && c.told) << c.what;
  }
  // A count from the future tells nothing.
  std::vector<int> rows;
  EXPECT_FALSE(plat::ListRowsChangedSince(list, plat::ListChangeCount(list) + 1, &rows));
}

TEST_F(Controls, TrackbarKeepsItsPositionInRangeAndOnlyUserScrollsNotify) {
  plat::Window bar = plat::GetDlgItem(dlg, 40);
  plat::TrackSetRange(bar, 0, 10, false);
  // 42 lies above the range of 0 to 10 and is held at 10. Being set by the program, it sends no
  // scroll message.
  plat::TrackSetPos(bar, 42, true);
  EXPECT_EQ(plat::TrackGetPos(bar), 10);
  EXPECT_TRUE(g_events.empty());
  plat::UserScroll(bar, 3, plat::kSbThumbTrack);
  EXPECT_EQ(plat::TrackGetPos(bar), 3);
  EXPECT_EQ(g_events, (std::vector<Event>{{plat::kMsgHScroll, 0, static_cast<int>(plat::kSbThumbTrack), 0}}));
}

TEST_F(Controls, CheckBoxTogglesBeforeItsCommand) {
  plat::Window check = plat::GetDlgItem(dlg, 50);
  plat::UserClick(check);
  EXPECT_TRUE(plat::IsChecked(check));
  EXPECT_EQ(g_events, (std::vector<Event>{{plat::kMsgCommand, 50, static_cast<int>(plat::kBnClicked), 0}}));
  plat::UserClick(check);
  EXPECT_FALSE(plat::IsChecked(check));
}

TEST_F(Controls, TimersTickByHandUntilKilled) {
  plat::SetTimer(dlg, 7, 200);
  // The same id again replaces the period, 200 by 100, and does not add a second timer.
  plat::SetTimer(dlg, 7, 100);  // a restart keeps one timer
  EXPECT_EQ(host.timers.size(), 1u);
  EXPECT_EQ(plat::TimerPeriod(dlg, 7), 100u);
  // A tick fires the timer at once, without waiting for its period; the 7 in the event is the
  // timer's id.
  host.Tick();
  EXPECT_EQ(g_events, (std::vector<Event>{{plat::kMsgTimer, 0, 7, 0}}));
  plat::KillTimer(dlg, 7);
  host.Tick();
  EXPECT_EQ(g_events.size(), 1u);
  EXPECT_TRUE(host.timers.empty());
}

TEST_F(Controls, RepaintSendsPaintThenCustomDrawOnlyWhenInvalid) {
  // Nothing is invalid yet, so the update sends no message.
  plat::UpdateWindow(dlg);
  EXPECT_TRUE(g_events.empty());
  plat::InvalidateRect(dlg);
  plat::UpdateWindow(dlg);
  EXPECT_EQ(g_events,
            (std::vector<Event>{{plat::kMsgPaint, 0, 0, 0}, {plat::kMsgNotify, 30, plat::kNmCustomDraw, -1}}));
}

TEST_F(Controls, DropsArriveOnlyWhenAccepted) {
  std::vector<std::string> seen;
  plat::UserDropFiles(dlg, {"/tmp/a"});
  EXPECT_TRUE(g_events.empty());
  plat::DragAcceptFiles(dlg, true);
  // The procedure must be a plain function and cannot capture `seen`, so it reaches it through
  // this static pointer.
  static std::vector<std::string>* out;
  out = &seen;
  constexpr plat::DialogProc proc = [](plat::Window, unsigned msg, plat::WParam w, plat::LParam) -> plat::Result {
    if (msg == plat::kMsgDropFiles) {
      auto drop = reinterpret_cast<plat::Drop>(w);
      // Reads one index past the last file on purpose; it yields the empty third entry expected
      // below.
      for (unsigned i = 0; i < plat::DropFileCount(drop) + 1; ++i) out->push_back(plat::DropFilePath(drop, i));
      plat::DragFinish(drop);
    }
    return plat::kTrue;
  };
  plat::Window other = plat::CreateDialogParam(&kResources, "TEST", nullptr, proc, 0);
  plat::DragAcceptFiles(other, true);
  // A path of over 3000 characters with a space and quotes must arrive whole, neither cut nor
  // split.
  const std::string longPath = "/tmp/" + std::string(3000, 'x') + " \"quoted\".srt";
  plat::UserDropFiles(other, {longPath, "/tmp/b"});
  EXPECT_EQ(seen, (std::vector<std::string>{longPath, "/tmp/b", ""}));
  plat::DestroyDialog(other);
}

TEST(HeadlessHost, ScriptsRunNestedDialogsAndUnfinishedOnesAreCounted) {
  plat::HeadlessHost host;
  int seen = 0;
  host.ScriptDialog("TEST", [&](plat::Window d) {
    ++seen;
    plat::EndDialog(d, 77);
  });
  // The script is used up by this run, and the value it gives to EndDialog becomes the result.
  EXPECT_EQ(plat::DialogBoxParam(&kResources, "TEST", nullptr, RecordingProc, 0), 77);
  // No script is left, so the dialog ends unanswered with -1 and is counted. The missing template
  // below also gives -1 but opens no dialog, so the count stays at 1.
  EXPECT_EQ(plat::DialogBoxParam(&kResources, "TEST", nullptr, RecordingProc, 0), -1);
  EXPECT_EQ(plat::DialogBoxParam(&kResources, "MISSING", nullptr, RecordingProc, 0), -1);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(host.unfinishedDialogs, 1);
  EXPECT_TRUE(plat::AllDialogs().empty());
}

TEST(HeadlessHost, AnswersQuestionsInOrderAndOkOnlyBoxesTakeNoAnswer) {
  plat::HeadlessHost host;
  host.AnswerMessageBox(plat::kIdCancel);
  // A box with just an OK button leaves the queued answer alone; the first real question takes it,
  // and the second finds none and gets OK.
  EXPECT_EQ(plat::MessageBox(nullptr, "info", "cap", plat::kMbOk), plat::kIdOk);
  EXPECT_EQ(plat::MessageBox(nullptr, "ask", "cap", plat::kMbOkCancel), plat::kIdCancel);
  EXPECT_EQ(plat::MessageBox(nullptr, "ask", "cap", plat::kMbOkCancel), plat::kIdOk);
  ASSERT_EQ(host.messageBoxes.size(), 3u);
  EXPECT_EQ(host.messageBoxes[0].text, "info");
}

TEST(MessageLoop, PostedMessagesRunUntilTheQuit) {
  plat::HeadlessHost host;
  static int created = 0;
  plat::WindowClass cls{"loop-test", [](plat::Window, unsigned msg, plat::WParam, plat::LParam) -> plat::Result {
                          if (msg == plat::kMsgCreate) ++created;
                          // The quit code comes back in the last message read, where the test
                          // looks for 3.
                          if (msg == plat::kMsgDestroy) plat::PostQuitMessage(3);
                          return 0;
                        }};
  ASSERT_NE(plat::RegisterWindowClass(cls), 0);
  EXPECT_EQ(plat::CreateHiddenWindow("no-such-class", "x"), nullptr);
  plat::Window w = plat::CreateHiddenWindow("loop-test", "x");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(created, 1);
  // Posting merely queues the message; the window procedure sees it when the loop below dispatches
  // it.
  plat::PostMessage(w, plat::kMsgDestroy, 0, 0);
  plat::QueuedMessage m;
  int dispatched = 0;
  // GetMessage returns false on the quit, so the quit itself is not dispatched and the count stays
  // at 1.
  while (plat::GetMessage(&m)) {
    plat::DispatchMessage(m);
    ++dispatched;
  }
  EXPECT_EQ(dispatched, 1);
  EXPECT_EQ(m.w, 3u);
}

// SIGTERM and SIGHUP reach the program's handler from the loop that reads the pipe,
// never from inside the signal handler.
TEST(TerminationSignals, ReachTheHandlerWhenTheHostDeliversThem) {
  plat::HeadlessHost host;
  static int delivered = 0;
  plat::WatchTerminationSignals([](int signal) { delivered = signal; });
  ASSERT_GE(plat::TerminationDescriptor(), 0);
  ::raise(SIGHUP);
  // raise returns after the signal handler has run, so a value still 0 shows that the signal was
  // noted there but not passed on.
  EXPECT_EQ(delivered, 0);
  plat::DeliverTerminationRequest();
  EXPECT_EQ(delivered, SIGHUP);
  // Reset, so that a second delivery of the same signal could be told from the first.
  delivered = 0;
  plat::DeliverTerminationRequest();  // nothing pending
  EXPECT_EQ(delivered, 0);
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGHUP, SIG_DFL);
}

}  // namespace
