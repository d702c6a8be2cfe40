// The entry table on the main dialog in the headless host.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "entries/entry_table.h"
#include "tests/support/main_fixture.h"

namespace {

// Drives the main dialog's entry table through the entries functions and the dialog's buttons,
// then reads the cells back to check rows, numbering, selection, undo and the unsaved flag. A test
// starts from an empty table, fills it with AddRows, AddRow or AppendEntry, and compares what the
// list shows. Filling the table sets the unsaved flag too, so a test that measures one change
// clears the flag first. Row indices count from 0, while the number column counts from 1.
class EntryTableTest : public MainDialogTest {
 protected:
  // The row index is pasted in as a single seconds digit, so the times keep their shape only up to
  // a count of 10. Row 3 runs from 00:00:03:000 to 00:00:03:500 with the text "row 3".
  void AddRows(int count) {
    for (int i = 0; i < count; ++i)
      AddRow("00:00:0" + std::to_string(i) + ":000", "00:00:0" + std::to_string(i) + ":500",
             "row " + std::to_string(i));
  }
  // Reads the number cells as the list shows them instead of working them out from the row index,
  // so a stale number left by a delete would show up.
  std::vector<std::string> Numbers() const {
    std::vector<std::string> numbers;
    for (int r = 0; r < Rows(); ++r) numbers.push_back(Cell(r, entries::kNumberColumn));
    return numbers;
  }
};

TEST_F(EntryTableTest, ColumnsAndListStyles) {
  const auto& cols = plat::ListColumns(Table());
  // Stops the test here on a wrong count, because the loop below indexes four columns.
  ASSERT_EQ(cols.size(), 4u);
  const struct {
    const char* header;
    int width;
  } expected[] = {{"No.", 48}, {"開始時間", 100}, {"終了時間", 100}, {"字幕", 277}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cols[i].header, plat::Lit(expected[i].header)) << i;
    EXPECT_EQ(cols[i].width, expected[i].width) << i;
    EXPECT_EQ(cols[i].format, plat::kLvcfmtLeft) << i;
  }
  const std::uint32_t ex = plat::ListGetExtendedStyle(Table());
  // The mask leaves other extended style bits free; just these two have to be set.
  EXPECT_EQ(ex & (plat::kLvsExFullRowSelect | plat::kLvsExGridLines),
            plat::kLvsExFullRowSelect | plat::kLvsExGridLines);
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
}

TEST_F(EntryTableTest, AppendedRowsKeepTheirCellsAndNumber) {
  // The end time has a point where the start has a colon, and both must come back as given: cells
  // hold the text, not a parsed time.
  entries::AppendEntry(dlg, 0, "00:00:01:000", "00:00:02.500", "two\r\nlines");
  ASSERT_EQ(entries::GetEntryCount(dlg), 1);
  EXPECT_EQ(Cell(0, entries::kNumberColumn), "1");
  EXPECT_EQ(Cell(0, entries::kStartColumn), "00:00:01:000");
  EXPECT_EQ(Cell(0, entries::kEndColumn), "00:00:02.500");
  EXPECT_EQ(Cell(0, entries::kTextColumn), "two\r\nlines");
}

// The rows of a run of appends are recorded as one insert when the run ends, one
// step with whatever else an edit open around them changes. A change inside the run
// comes after the rows appended before it: without an edit around them, the rows
// before it are a step, the change another, the rows after it a third.
TEST_F(EntryTableTest, ARunOfAppendsIsOneInsertAndAChangeInsideItFollowsItsRows) {
  // Joins the one-letter texts without a separator, so one string shows both the order and the
  // number of rows.
  auto texts = [this] {
    std::string all;
    for (int r = 0; r < Rows(); ++r) all += Cell(r, entries::kTextColumn);
    return all;
  };
  entries::BeginEntryEdit(dlg);
  entries::BeginAppendEntries(dlg, 4, 64);
  entries::AppendEntry(dlg, 0, "00:00:01:000", "00:00:02:000", "a");
  entries::AppendEntry(dlg, 1, "00:00:03:000", "00:00:04:000", "b");
  // Changes row 0 while the run is still open, so the row must already be there to take the new
  // text.
  entries::SetEntryText(dlg, 0, entries::kTextColumn, "A");
  entries::AppendEntry(dlg, 2, "00:00:05:000", "00:00:06:000", "c");
  entries::EndAppendEntries(dlg);
  entries::EndEntryEdit(dlg);
  EXPECT_EQ(texts(), "Abc");
  ASSERT_TRUE(entries::UndoEntries(dlg));
  EXPECT_EQ(texts(), "");
  // The first undo took back the three appends and the cell change together, so no step is left.
  EXPECT_FALSE(entries::UndoEntries(dlg));
  ASSERT_TRUE(entries::RedoEntries(dlg));
  EXPECT_EQ(texts(), "Abc");

  // No edit is open around this run, so it splits into steps. The 2 is less than the three rows
  // that follow, and all three still arrive.
  entries::BeginAppendEntries(dlg, 2, 0);
  entries::AppendEntry(dlg, 3, "00:00:07:000", "00:00:08:000", "d");
  entries::AppendEntry(dlg, 0, "00:00:00:000", "00:00:00:500", "z");  // not at the end
  // Index 5 is the end again: "Abcd" made four rows and the "z" put in front made five.
  entries::AppendEntry(dlg, 5, "00:00:09:000", "00:00:10:000", "e");
  entries::EndAppendEntries(dlg);
  EXPECT_EQ(texts(), "zAbcde");
  // Undo takes away "e", then the "z" in front, then "d".
  for (const char* before : {"zAbcd", "Abcd", "Abc"}) {
    ASSERT_TRUE(entries::UndoEntries(dlg));
    EXPECT_EQ(texts(), before);
  }
  for (const char* after : {"Abcd", "zAbcd", "zAbcde"}) {
    ASSERT_TRUE(entries::RedoEntries(dlg));
    EXPECT_EQ(texts(), after);
  }
}

// The number column shows positions: deleting rows renumbers the rows after them.
TEST_F(EntryTableTest, NumbersFollowThePositionsAfterDeletes) {
  AddRows(5);
  SelectRows({1, 2});
  Click(ids::kDelete);
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "3"}));
  // Rows 1 and 2 are gone, so the old row 3 has moved up to index 1.
  EXPECT_EQ(Cell(1, entries::kTextColumn), "row 3");
  Click(ids::kRegister);
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "3", "4"}));
  // Appending after the rows already there numbers on from the count.
  entries::DeleteAllEntries(dlg);
  AddRows(2);
  for (int i = 0; i < 3; ++i)
    entries::AppendEntry(dlg, entries::GetEntryCount(dlg), "00:00:09:000", "00:00:09:500", "x");
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(EntryTableTest, SelectionAndDeletingTheSelectedRows) {
  AddRows(5);
  EXPECT_EQ(entries::GetSelectedEntry(dlg), -1);
  // AddRows has marked the table unsaved; clearing the flag lets the check below show that the
  // empty delete did not set it.
  entries::SetUnsavedChanges(dlg, false);
  entries::DeleteSelectedEntries(dlg);  // nothing selected: nothing happens
  EXPECT_EQ(Rows(), 5);
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));

  SelectRows({4, 2, 0});
  EXPECT_EQ(entries::GetSelectedEntry(dlg), 0);  // the lowest index, whatever the order
  // A new selection replaces the old one: row 0 is no longer selected, so the lowest index is now
  // 2.
  SelectRows({4, 2});
  EXPECT_EQ(entries::GetSelectedEntry(dlg), 2);
  SelectRows({0, 2, 4});
  entries::DeleteSelectedEntries(dlg);
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(entries::GetSelectedEntry(dlg), -1);
  // The old rows 1 and 3 are left and count from 1 again.
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
}

TEST_F(EntryTableTest, GetEntryTextCutsToTheCapacity) {
  const std::string forty = "0123456789012345678901234567890123456789";
  // A start text of 40 characters is no time, but the cell takes it whole, which gives the cuts
  // below something to cut.
  AddRow(forty, "00:00:00:000", "");
  const struct {
    int capacity;
    // One byte of the capacity goes to the terminating zero: 32 gives 31 characters, 41 is the
    // first capacity that holds all 40, and 1 leaves an empty string.
    int copied;
  } cases[] = {{32, 31}, {40, 39}, {41, 40}, {2048, 40}, {2, 1}, {1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    // Exactly the capacity on the heap: a write past it is caught by the sanitizer.
    auto buf = std::make_unique<char[]>(static_cast<std::size_t>(c.capacity));
    EXPECT_EQ(entries::GetEntryText(dlg, 0, entries::kStartColumn, buf.get(), c.capacity), c.copied);
    EXPECT_EQ(std::string(buf.get()), forty.substr(0, static_cast<std::size_t>(c.copied)));
  }
  char untouched[4] = "abc";
  // With capacity 0 there is no room even for the zero, so the buffer must stay as it was.
  EXPECT_EQ(entries::GetEntryText(dlg, 0, entries::kStartColumn, untouched, 0), 0);
  EXPECT_STREQ(untouched, "abc");
}

TEST_F(EntryTableTest, DeleteAllEntries) {
  entries::DeleteAllEntries(dlg);  // empty: nothing happens
  EXPECT_EQ(Rows(), 0);
  AddRows(3);
  SelectRows({1});
  // Confirms that the flag is set beforehand, so the false below can be put down to the delete.
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
  entries::DeleteAllEntries(dlg);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(entries::GetSelectedEntry(dlg), -1);
  // Deleting everything clears the flag, whereas deleting selected rows sets it.
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
  AddRows(1);
  EXPECT_EQ(Numbers(), std::vector<std::string>{"1"});
}

TEST_F(EntryTableTest, EveryChangeToTheRowsMarksThemUnsaved) {
  AddRows(2);
  const struct {
    const char* what;
    // The changes run in this order on one table: two rows become three, then two after the
    // delete, then three after the register, so row 0 exists for each change that needs it.
    std::function<void()> change;
  } changes[] = {
      {"append", [this] { AddRow("00:00:05:000", "00:00:06:000", "x"); }},
      {"set a cell", [this] { entries::SetEntryText(dlg, 0, entries::kTextColumn, "y"); }},
      {"delete the selection",
       [this] {
         SelectRows({0});
         entries::DeleteSelectedEntries(dlg);
       }},
      {"register", [this] { Click(ids::kRegister); }},
      {"change",
       [this] {
         SelectRows({0});
         Click(ids::kChange);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    // Without this the flag left by the previous change would make the check pass by itself.
    entries::SetUnsavedChanges(dlg, false);
    c.change();
    EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
  }
}

}  // namespace
