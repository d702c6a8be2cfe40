// Editing without losing work, on the main dialog in the headless host: undo and
// redo of every kind of change, the unsaved state across them, the history's bound,
// save in place and the title, the sort by time, and rows the table shows after a
// change (renumbered, scrolled into view).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "entries/history.h"
#include "subfiles/saving.h"
#include "tests/subfiles/support.h"
#include "tests/support/main_fixture.h"

namespace {

using plat::Lit;

// Every cell of every row and the selected rows, to compare whole tables.
struct TableState {
  std::vector<std::vector<std::string>> cells;
  std::vector<int> selected;
  bool operator==(const TableState&) const = default;
};

void PrintTo(const TableState& t, std::ostream* os) {
  for (const auto& row : t.cells) {
    *os << "[";
    for (const auto& c : row) *os << "\"" << c << "\" ";
    *os << "] ";
  }
  *os << "selected:";
  for (int r : t.selected) *os << " " << r;
}

class EditingTest : public MainDialogTest {
 public:
  // The table of cases below drives the dialog from outside the fixture.
  using MainDialogTest::Click;
  using MainDialogTest::Command;
  using MainDialogTest::dlg;
  using MainDialogTest::host;
  using MainDialogTest::SelectRows;

 protected:
  void TearDown() override {
    entries::DocumentOf(dlg).history.SetMemoryLimit(entries::history::kDefaultLimit);
    MainDialogTest::TearDown();
  }
  TableState State() const {
    TableState t;
    for (int r = 0; r < Rows(); ++r) {
      t.cells.push_back({Cell(r, 0), Cell(r, 1), Cell(r, 2), Cell(r, 3)});
      if (plat::ListIsSelected(Table(), r)) t.selected.push_back(r);
    }
    return t;
  }

 public:
  void Fields(const char* startSeconds, const char* endSeconds, const char* text) {
    SetText(ids::kStartSeconds, startSeconds);
    SetText(ids::kEndSeconds, endSeconds);
    SetText(ids::kText, text);
  }
  void Register(const char* startSeconds, const char* endSeconds, const char* text) {
    Fields(startSeconds, endSeconds, text);
    Click(ids::kRegister);
  }
  bool MenuEnabled(int id) const { return plat::IsMenuItemEnabled(plat::GetMenu(dlg), id); }
  // Runs the shift dialog over rows first..last with an amount.
  void Shift(const char* first, const char* last, const char* amount) {
    host.ScriptDialog("IDD_TIMEMOVE", [=](plat::Window d) {
      plat::UserEditText(plat::GetDlgItem(d, ids::kShiftFirst), first);
      plat::UserEditText(plat::GetDlgItem(d, ids::kShiftLast), last);
      plat::UserEditText(plat::GetDlgItem(d, ids::kShiftAmount), amount);
      plat::UserClick(plat::GetDlgItem(d, ids::kShiftOk));
    });
    Command(ids::kMenuShiftTimes);
  }
  void Undo() { EXPECT_EQ(Command(ids::kMenuUndo), plat::kTrue); }
  void Redo() { EXPECT_EQ(Command(ids::kMenuRedo), plat::kTrue); }
  std::string Title() const { return plat::WindowText(dlg); }

  subfiles_test::TempDir dir;
};

// Each kind of change is one step: undo gives back the table before it exactly
// (cells, order, bytes, selection), redo the table after it.
TEST_F(EditingTest, EveryChangeUndoesAndRedoesAsOneStep) {
  // Rows selected before the change: undo gives back the selection the change met.
  struct Case {
    const char* what;
    std::initializer_list<int> selected;
    std::function<void(EditingTest&)> change;
  };
  const std::string file = dir.File("three.srt");
  subfiles_test::WriteFile(file,
                           "1\r\n00:00:09,000 --> 00:00:10,000\r\nnine\r\n\r\n"
                           "2\r\n00:00:01,000 --> 00:00:02,000\r\none\r\n\r\n"
                           "3\r\n00:00:05,000 --> 00:00:06,000\r\n\xFF\xFE bytes\r\n\r\n");
  const Case cases[] = {
      {"register", {2}, [](EditingTest& t) { t.Register("07", "08", "seven"); }},
      {"change",
       {1},
       [](EditingTest& t) {
         t.Fields("03", "04", "changed");
         t.Click(ids::kChange);
       }},
      {"delete one", {1}, [](EditingTest& t) { t.Click(ids::kDelete); }},
      {"delete many", {0, 2}, [](EditingTest& t) { t.Click(ids::kDelete); }},
      {"new", {2}, [](EditingTest& t) { t.Command(ids::kMenuNew); }},
      {"open appends",
       {2},
       [file](EditingTest& t) {
         t.host.AnswerChooser(file);
         t.Command(ids::kMenuOpen);
       }},
      {"drop replaces", {2}, [file](EditingTest& t) { plat::UserDropFiles(t.dlg, {file}); }},
      {"shift", {2}, [](EditingTest& t) { t.Shift("1", "2", "1500"); }},
      {"sort", {0}, [](EditingTest& t) { t.Command(ids::kMenuSortByTime); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::DestroyDialog(dlg);
    dlg = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
    host.AnswerChooser(file);
    Command(ids::kMenuOpen);
    SelectRows(c.selected);
    entries::SetUnsavedChanges(dlg, true);  // every question answered OK below
    host.messageBoxes.clear();
    const TableState before = State();
    const std::size_t steps = entries::DocumentOf(dlg).history.UndoCount();
    c.change(*this);
    const TableState after = State();
    ASSERT_NE(after, before);
    EXPECT_EQ(entries::DocumentOf(dlg).history.UndoCount(), steps + 1);
    Undo();
    EXPECT_EQ(State(), before);
    Redo();
    EXPECT_EQ(State(), after);
    Undo();
    EXPECT_EQ(State(), before);
  }
}

TEST_F(EditingTest, UndoAndRedoAreDisabledWithNothingToDo) {
  EXPECT_FALSE(MenuEnabled(ids::kMenuUndo));
  EXPECT_FALSE(MenuEnabled(ids::kMenuRedo));
  EXPECT_EQ(Command(ids::kMenuUndo), plat::kTrue);  // nothing happens
  EXPECT_EQ(Rows(), 0);
  Register("01", "02", "a");
  EXPECT_TRUE(MenuEnabled(ids::kMenuUndo));
  EXPECT_FALSE(MenuEnabled(ids::kMenuRedo));
  Undo();
  EXPECT_FALSE(MenuEnabled(ids::kMenuUndo));
  EXPECT_TRUE(MenuEnabled(ids::kMenuRedo));
  // A new change clears what could be redone.
  Register("03", "04", "b");
  EXPECT_FALSE(MenuEnabled(ids::kMenuRedo));
  EXPECT_EQ(Command(ids::kMenuRedo), plat::kTrue);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 3), "b");
}

TEST_F(EditingTest, UndoToTheSavedStateClearsTheUnsavedFlag) {
  Register("01", "02", "a");
  Register("03", "04", "b");
  host.AnswerChooser(dir.File("x.sub"));
  Command(ids::kMenuSaveAs);
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
  Undo();
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
  Redo();
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
  Register("05", "06", "c");
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
  Undo();
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
  // Undoing 新規 brings the rows back as they were, saved.
  Command(ids::kMenuNew);
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
  EXPECT_EQ(entries::EntryTableFile(dlg), "");
  Undo();
  EXPECT_EQ(Rows(), 2);
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
  EXPECT_EQ(entries::EntryTableFile(dlg), dir.File("x.sub"));
}

// The history keeps at least 100 steps; past its memory bound the oldest go first.
TEST_F(EditingTest, TheHistoryDropsItsOldestStepsPastItsBound) {
  const std::string big(1500, 'x');
  for (int i = 0; i < 150; ++i) AddRow("00:00:01:000", "00:00:02:000", big);
  EXPECT_EQ(entries::DocumentOf(dlg).history.UndoCount(), 150u);
  // 新規 keeps every row it removed: more than the bound, so the older steps go.
  entries::DocumentOf(dlg).history.SetMemoryLimit(entries::DocumentOf(dlg).history.MemoryBytes());
  Command(ids::kMenuNew);
  EXPECT_EQ(entries::DocumentOf(dlg).history.UndoCount(), 1u);
  Undo();
  EXPECT_EQ(Rows(), 150);
  EXPECT_FALSE(MenuEnabled(ids::kMenuUndo));
  Command(ids::kMenuUndo);
  EXPECT_EQ(Rows(), 150);
}

// Undo moves the rows it takes out of the table into the history: the bound holds
// then too, the oldest steps going first, and what was just undone can be redone.
TEST_F(EditingTest, UndoKeepsTheHistoryWithinItsBound) {
  const std::string big(100000, 'x');
  for (int i = 0; i < 4; ++i) AddRow("00:00:01:000", "00:00:02:000", big + std::to_string(i));
  entries::DocumentOf(dlg).history.SetMemoryLimit(1);  // twice the table is the bound
  for (int undone = 1; undone <= 3; ++undone) {
    Undo();
    SCOPED_TRACE(undone);
    ASSERT_EQ(Rows(), 4 - undone);
    const std::size_t bound = 2 * plat::ListMemoryBytes(Table());
    const std::size_t steps =
        entries::DocumentOf(dlg).history.UndoCount() + entries::DocumentOf(dlg).history.RedoCount();
    EXPECT_TRUE(entries::DocumentOf(dlg).history.MemoryBytes() <= bound || steps == 1)
        << entries::DocumentOf(dlg).history.MemoryBytes() << " bytes in " << steps << " steps, bound " << bound;
  }
  Redo();  // the step just undone is kept
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Cell(1, 3), big + "1");
}

TEST_F(EditingTest, SaveGoesToTheTablesFileOrAsksForOne) {
  Register("01", "02", "a");
  EXPECT_EQ(Command(ids::kMenuSave), plat::kTrue);  // no file yet: the chooser
  ASSERT_EQ(host.choosers.size(), 1u);
  EXPECT_EQ(host.choosers[0].request.kind, plat::ChooserKind::Save);
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));

  const std::string opened = dir.File("opened.srt");
  subfiles_test::WriteFile(opened, "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n");
  host.AnswerMessageBox(plat::kIdOk);
  Command(ids::kMenuNew);
  host.AnswerChooser(opened);
  Command(ids::kMenuOpen);
  EXPECT_EQ(Title(), "opened.srt - Kirvo Ridaziz");
  Register("03", "04", "b");
  EXPECT_EQ(Title(), "*opened.srt - Kirvo Ridaziz");
  Command(ids::kMenuSubRip);
  host.choosers.clear();
  Command(ids::kMenuSave);
  EXPECT_TRUE(host.choosers.empty());
  EXPECT_EQ(LastBox().text, Lit("保存完了。"));
  EXPECT_EQ(subfiles_test::ReadFile(opened),
            "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nb\r\n\r\n");
  EXPECT_EQ(Title(), "opened.srt - Kirvo Ridaziz");
  // Saved under another name, that file is the table's from then on.
  host.AnswerChooser(dir.File("other.srt"));
  Command(ids::kMenuSaveAs);
  EXPECT_EQ(entries::EntryTableFile(dlg), dir.File("other.srt"));
  EXPECT_EQ(Title(), "other.srt - Kirvo Ridaziz");
}

TEST_F(EditingTest, TheTitleNamesTheFileAndMarksUnsavedChanges) {
  EXPECT_EQ(Title(), "Kirvo Ridaziz");
  Register("01", "02", "a");
  EXPECT_EQ(Title(), "*Kirvo Ridaziz");
  Undo();
  EXPECT_EQ(Title(), "Kirvo Ridaziz");
  const std::string path = dir.File("movie.srt");
  subfiles_test::WriteFile(path, "1\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n\r\n");
  plat::UserDropFiles(dlg, {path});
  EXPECT_EQ(Title(), "movie.srt - Kirvo Ridaziz");
  SelectRows({0});
  Click(ids::kDelete);
  EXPECT_EQ(Title(), "*movie.srt - Kirvo Ridaziz");
  // A file read only in part is not the table's: a save in place would lose the rest.
  const std::string broken = dir.File("broken.srt");
  subfiles_test::WriteFile(broken, "1\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n\r\n\r\n2\r\nnot a time\r\n");
  host.AnswerMessageBox(plat::kIdOk);
  plat::UserDropFiles(dlg, {broken});
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(entries::EntryTableFile(dlg), "");
  EXPECT_EQ(Title(), "*Kirvo Ridaziz");
}

TEST_F(EditingTest, SortPutsRowsInTimeOrderStablyAsOneStep) {
  AddRow("00:00:05:000", "00:00:06:000", "e");
  AddRow("00:00:01.000", "00:00:03.000", "b");
  AddRow("00:00:01:000", "00:00:02:000", "a");
  AddRow("00:00:05.000", "00:00:06.000", "f");  // the same times as "e", in the other form
  AddRow("00:00:00:999", "00:00:09:000", "z");
  AddRow("100:00:00.000", "100:00:00.000", "h");
  AddRow("99:00:00:000", "99:00:00:000", "g");
  SelectRows({0});
  entries::SetUnsavedChanges(dlg, false);
  Command(ids::kMenuSortByTime);
  std::vector<std::string> texts;
  for (int r = 0; r < Rows(); ++r) texts.push_back(Cell(r, 3));
  EXPECT_EQ(texts, (std::vector<std::string>{"z", "a", "b", "e", "f", "g", "h"}));
  EXPECT_EQ(Cell(3, 1), "00:00:05:000");  // bytes as they were
  EXPECT_EQ(Cell(4, 1), "00:00:05.000");
  EXPECT_EQ(entries::GetSelectedEntry(dlg), 3);  // the selection moves with its row
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
  EXPECT_EQ(Cell(0, 0), "1");
  // Sorted already: nothing changes, nothing to undo.
  const std::size_t steps = entries::DocumentOf(dlg).history.UndoCount();
  Command(ids::kMenuSortByTime);
  EXPECT_EQ(entries::DocumentOf(dlg).history.UndoCount(), steps);
}

// The number column shows positions, through deletes, undo and sorts.
TEST_F(EditingTest, TheNumberColumnAlwaysShowsPositions) {
  for (const char* t : {"a", "b", "c", "d"}) Register("01", "02", t);
  SelectRows({1});
  Click(ids::kDelete);
  Register("05", "06", "e");
  std::vector<std::string> numbers;
  for (int r = 0; r < Rows(); ++r) numbers.push_back(Cell(r, 0));
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4"}));
  char buf[8];
  EXPECT_EQ(entries::GetEntryText(dlg, 3, entries::kNumberColumn, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "4");
  Undo();
  Undo();
  EXPECT_EQ(Cell(1, 3), "b");
  EXPECT_EQ(Cell(3, 0), "4");
}

TEST_F(EditingTest, TheRowATimeCheckNamesIsSelectedAndShown) {
  AddRow("00:00:01:000", "00:00:02:000", "a");
  AddRow("00:00:03:000", "00:00:02:500", "bad");
  AddRow("00:00:04:000", "00:00:05:000", "c");
  SelectRows({0, 2});
  Command(ids::kMenuCheckTimes);
  EXPECT_EQ(LastBox().text, Lit("No.") + std::string("2") + Lit("の時間が逆になっています。"));
  EXPECT_EQ(entries::GetSelectedEntry(dlg), 1);
  EXPECT_EQ(plat::ListSelectedCount(Table()), 1);
  EXPECT_EQ(plat::ListEnsuredVisibleRow(Table()), 1);
  EXPECT_EQ(Text(ids::kText), "bad");  // loaded as a click would
  EXPECT_EQ(StartFields(), "00,00,03,000");
}

TEST_F(EditingTest, ARegisteredRowIsScrolledIntoViewLeavingTheSelection) {
  for (int i = 0; i < 30; ++i) AddRow("00:00:01:000", "00:00:02:000", "row");
  SelectRows({4});
  Register("07", "08", "new");
  EXPECT_EQ(plat::ListEnsuredVisibleRow(Table()), 30);
  EXPECT_EQ(Cell(30, 3), "new");
  EXPECT_EQ(entries::GetSelectedEntry(dlg), 4);
  EXPECT_EQ(Text(ids::kText), "row");  // reloaded from the selected row, as before
}

}  // namespace
