// The entry editor through the main dialog in the headless host: the minute and
// second guard, registering, changing and the reload from the entry table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entries/entry_table.h"
#include "tests/support/main_fixture.h"

namespace {

// Drives the time and text fields of the main dialog by simulated typing, pasting, clicks and
// notifications, then compares the fields and the table rows with expected text. Values run both
// ways: Register and Change build a row from the fields, and a table notification fills the fields
// from the first selected row. That reload can overwrite what a test has just typed, so the order
// of selecting, typing and clicking matters in each test. The dialog and the helpers that reach
// its controls come from the fixture's base class.
constexpr int kTimeFields[] = {ids::kStartHours, ids::kStartMinutes, ids::kStartSeconds, ids::kStartMillis,
                               ids::kEndHours,   ids::kEndMinutes,   ids::kEndSeconds,   ids::kEndMillis};
// Together with kUnguarded this splits the eight time fields in two with no overlap. A field moved
// from one list to the other changes which expectations apply to it.
constexpr int kGuarded[] = {ids::kStartMinutes, ids::kStartSeconds, ids::kEndMinutes, ids::kEndSeconds};
constexpr int kUnguarded[] = {ids::kStartHours, ids::kStartMillis, ids::kEndHours, ids::kEndMillis};

class EntryEditorTest : public MainDialogTest {
 protected:
  // Types into an emptied field one character at a time and returns the field's
  // text after each character.
  std::vector<std::string> TypeInto(int id, const std::string& chars) {
    // Starting from an empty field keeps an earlier case's text out of the first result.
    plat::UserEditText(Item(id), "");
    std::vector<std::string> seen;
    for (char c : chars) {
      plat::UserTypeChars(Item(id), std::string(1, c));
      // One entry is stored per character even if the field refused or emptied it, so the result
      // is as long as the typed string.
      seen.push_back(Text(id));
    }
    return seen;
  }
  // The eight time fields: start hours, minutes, seconds, millis, then the end's.
  void SetTimeFields(const std::vector<std::string>& values) {
    // Needs at least eight values, as the index is not checked against the vector. The values pass
    // through the minute and second guard on their way in, so "75" given for minutes ends up as an
    // empty field.
    for (std::size_t i = 0; i < 8; ++i) SetText(kTimeFields[i], values[i]);
  }
  // The number column is part of the result, so a row that is numbered wrongly fails the
  // comparison as well as one with wrong times.
  std::vector<std::string> Row(int r) const {
    return {Cell(r, entries::kNumberColumn), Cell(r, entries::kStartColumn), Cell(r, entries::kEndColumn),
            Cell(r, entries::kTextColumn)};
  }
};

// ---- The minute and second guard -------------------------------------------

TEST_F(EntryEditorTest, GuardEmptiesTypedMinutesAndSecondsOfSixtyOrMore) {
  // The guard goes by the number, not the length: "0000059" is 59 and stays, while "075" passes
  // through 0 and 7 and is emptied at 75. Typing goes on in the emptied field, so the last two
  // characters of "6000" leave "00".
  const struct {
    const char* typed;
    std::vector<std::string> seen;
  } cases[] = {
      {"60", {"6", ""}},                          // emptied when the second digit arrives
      {"59", {"5", "59"}},         {"7", {"7"}},  // one character is never emptied
      {"075", {"0", "07", ""}},                   // 75
      {"059", {"0", "05", "059"}}, {"6000", {"6", "", "0", "00"}},
      {"99", {"9", ""}},           {"0000059", {"0", "00", "000", "0000", "00000", "000005", "0000059"}},
  };
  for (int id : kGuarded) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "field " << id << " typed " << c.typed);
      EXPECT_EQ(TypeInto(id, c.typed), c.seen);
    }
  }
}

TEST_F(EntryEditorTest, HoursAndMillisecondsAreNotGuarded) {
  for (int id : kUnguarded) {
    SCOPED_TRACE(id);
    EXPECT_EQ(TypeInto(id, "60"), (std::vector<std::string>{"6", "60"}));
    EXPECT_EQ(TypeInto(id, "999"), (std::vector<std::string>{"9", "99", "999"}));
    // Text written by the program takes another way in than typing, so 75 is tried that way too.
    SetText(id, "75");
    EXPECT_EQ(Text(id), "75");
  }
}

TEST_F(EntryEditorTest, GuardAlsoRunsOnPastedAndProgramWrittenText) {
  const struct {
    const char* text;
    const char* kept;
  } cases[] = {{"60", ""}, {"75", ""}, {"075", ""}, {"59", "59"}, {"059", "059"}, {"6", "6"}, {"", ""}};
  for (int id : kGuarded) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "field " << id << " text " << c.text);
      // The program's write comes first and the paste replaces it. Both must leave the same text,
      // whichever way the value arrived.
      SetText(id, c.text);
      EXPECT_EQ(Text(id), c.kept);
      plat::UserEditText(Item(id), c.text);  // pasted
      EXPECT_EQ(Text(id), c.kept);
    }
  }
}

TEST_F(EntryEditorTest, TimeFieldsTakeTypedDigitsOnly) {
  EXPECT_EQ(TypeInto(ids::kStartHours, "1a2"), (std::vector<std::string>{"1", "1", "12"}));
  // A paste with one bad character is refused as a whole: the valid "1" is not taken from "1a",
  // and the "12" typed before stays.
  EXPECT_FALSE(plat::UserEditText(Item(ids::kStartHours), "1a"));
  EXPECT_EQ(Text(ids::kStartHours), "12");
}

// ---- Registering ---------------------------------------------------------------

TEST_F(EntryEditorTest, RegisterWithEmptyFieldsGivesZeroTimes) {
  // The fields are emptied explicitly because the dialog does not start with all of them empty;
  // the start milliseconds begin as "000".
  SetTimeFields({"", "", "", "", "", "", "", ""});
  Click(ids::kRegister);
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Row(0), (std::vector<std::string>{"1", "00:00:00:000", "00:00:00:000", ""}));
}

TEST_F(EntryEditorTest, RegisterBuildsColonTextsFromTheFieldValues) {
  // Two digits, or three for milliseconds, are a minimum width and not a limit: "1" becomes "01"
  // and "4" becomes "004", but "100" hours and "7890" milliseconds are written whole.
  const struct {
    std::vector<std::string> fields;
    const char* start;
    const char* end;
  } cases[] = {
      {{"1", "2", "3", "4", "5", "6", "7", "8"}, "01:02:03:004", "05:06:07:008"},
      {{"00", "00", "00", "000", "00", "00", "00", "000"}, "00:00:00:000", "00:00:00:000"},
      {{"100", "0", "0", "0", "12", "34", "56", "7890"}, "100:00:00:000", "12:34:56:7890"},
      // The end may lie before the start; nothing is checked.
      {{"9", "9", "9", "9", "0", "0", "0", "1"}, "09:09:09:009", "00:00:00:001"},
      // A field is read up to its seventh character.
      {{"123456789", "0", "0", "0", "0", "0", "0", "12345678"}, "1234567:00:00:000", "00:00:00:1234567"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    // Emptying the table makes the registered row number 1 in every case, which the comparison
    // below relies on.
    entries::DeleteAllEntries(dlg);
    SetTimeFields(c.fields);
    SetText(ids::kText, "first\r\nsecond");
    Click(ids::kRegister);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"1", c.start, c.end, "first\r\nsecond"}));
  }
  // The fields are not cleared.
  EXPECT_EQ(Text(ids::kText), "first\r\nsecond");
  // The seven-character limit applies to what is read for the row; the field itself still holds
  // all nine digits.
  EXPECT_EQ(Text(ids::kStartHours), "123456789");
}

TEST_F(EntryEditorTest, RegisterTakesTheTextFieldUpTo2047Bytes) {
  SetText(ids::kText, std::string(3000, 'x'));
  Click(ids::kRegister);
  EXPECT_EQ(Cell(0, entries::kTextColumn), std::string(2047, 'x'));
}

TEST_F(EntryEditorTest, RegisterAppendsAfterTheLastRowAndRepaints) {
  AddRow("00:00:01:000", "00:00:02:000", "a");
  AddRow("00:00:03:000", "00:00:04:000", "b");
  // The text field is left untouched, so the new row's text is empty. Its number 3 follows from
  // the two rows already there.
  SetTimeFields({"0", "0", "5", "0", "0", "0", "6", "0"});
  Click(ids::kRegister);
  ASSERT_EQ(Rows(), 3);
  EXPECT_EQ(Row(2), (std::vector<std::string>{"3", "00:00:05:000", "00:00:06:000", ""}));
}

// ---- Loading from the table ----------------------------------------------------

TEST_F(EntryEditorTest, ClickingARowLoadsItsFieldsByPosition) {
  const struct {
    const char* start;
    const char* end;
    const char* startFields;
    const char* endFields;
  } cases[] = {
      {"01:02:03:004", "05:06:07:008", "01,02,03,004", "05,06,07,008"},
      {"01:02:03.004", "05:06:07.008", "01,02,03,004", "05,06,07,008"},  // dot form alike
      {"00:75:00:000", "00:00:60.000", "00,,00,000", "00,00,,000"},      // the guard empties 60+
      {"00:59:59:999", "00:00:05.900", "00,59,59,999", "00,00,05,900"},
      {"01x02y03z004", "", "01,02,03,004", ",,,"},                             // separators unread
      {"01:02", "1", "01,02,,", "1,,,"},                                       // slices end with the text
      {"100:02:03:004", "1234:00:00.001", "100,02,03,004", "1234,00,00,001"},  // long hour counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    entries::DeleteAllEntries(dlg);
    // A row ahead of the tested one makes sure the click loads the row that was selected and not
    // simply the first.
    AddRow("00:00:00:000", "00:00:00:000", "other");
    AddRow(c.start, c.end, "line 1\r\nline 2");
    // Filling the fields with 9 first shows that a missing part empties its field: with an end of
    // "1", the other three must lose their 9.
    SetTimeFields({"9", "9", "9", "9", "9", "9", "9", "9"});
    plat::UserClickRow(Table(), 1, false, false);
    EXPECT_EQ(StartFields(), c.startFields);
    EXPECT_EQ(EndFields(), c.endFields);
    EXPECT_EQ(Text(ids::kText), "line 1\r\nline 2");
  }
}

// Seven digits of milliseconds are the longest value here and just fit the seven characters that
// Register reads from a field.
TEST_F(EntryEditorTest, ALoadedRowRegistersAsTheSameTimes) {
  // What the editor loads and registers again keeps its time, long hours included.
  for (const char* time :
       {"01:02:03:004", "99:59:59:999", "100:00:00:000", "596:31:23:647", "00:00:00:1234567", "12:34:56:7890"}) {
    SCOPED_TRACE(time);
    entries::DeleteAllEntries(dlg);
    AddRow(time, time, "t");
    plat::UserClickRow(Table(), 0, false, false);
    // With the row still selected, registering would load it into the fields again. Clearing the
    // selection leaves the loaded values in place, as a click on no row does not touch them.
    plat::UserClickRow(Table(), -1, false, false);  // clear the selection
    Click(ids::kRegister);
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(1, entries::kStartColumn), time);
    EXPECT_EQ(Cell(1, entries::kEndColumn), time);
  }
}

TEST_F(EntryEditorTest, OnlyItemChangingAndItemChangedLeaveTheEditorAlone) {
  AddRow("00:00:01:000", "00:00:02:000", "first");
  AddRow("00:00:03:000", "00:00:04:000", "second");
  const struct {
    int code;
    bool reloads;
  } cases[] = {
      {plat::kLvnItemChanging, false}, {plat::kLvnItemChanged, false},   {plat::kNmClick, true},
      {plat::kNmDblClk, true},         {plat::kNmSetFocus, true},        {plat::kNmKillFocus, true},
      {plat::kNmCustomDraw, true},     {plat::kLvnKeyDown, true},        {plat::kLvnInsertItem, true},
      {plat::kLvnDeleteItem, true},    {plat::kLvnDeleteAllItems, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The selection has to be made before typing, so that the typed values are what a reload would
    // replace.
    SelectRows({1});  // raises item-changing and item-changed only
    SetTimeFields({"9", "9", "9", "9", "9", "9", "9", "9"});
    SetText(ids::kText, "typed");
    // The notification is built by hand so that one code is sent at a time; real list actions may
    // raise several.
    plat::NotifyHeader hdr{Table(), ids::kEntryTable, c.code, 1};
    plat::SendMessage(dlg, plat::kMsgNotify, ids::kEntryTable, reinterpret_cast<plat::LParam>(&hdr));
    EXPECT_EQ(StartFields(), c.reloads ? "00,00,03,000" : "9,9,9,9");
    EXPECT_EQ(Text(ids::kText), c.reloads ? "second" : "typed");
  }
}

TEST_F(EntryEditorTest, AClickReloadsFromTheFirstSelectedRow) {
  AddRow("00:00:01:000", "00:00:02:000", "first");
  AddRow("00:00:03:000", "00:00:04:000", "second");
  AddRow("00:00:05:000", "00:00:06:000", "third");
  plat::UserClickRow(Table(), 1, false, false);
  EXPECT_EQ(Text(ids::kText), "second");
  // First means lowest in the table, not first clicked: row 1 was selected earlier, yet adding row
  // 0 switches the editor to row 0.
  plat::UserClickRow(Table(), 0, true, false);  // ctrl: rows 0 and 1
  EXPECT_EQ(Text(ids::kText), "first");
  plat::UserClickRow(Table(), 2, true, false);  // rows 0, 1 and 2: still the first
  EXPECT_EQ(Text(ids::kText), "first");
  EXPECT_EQ(StartFields(), "00,00,01,000");
  // With no row selected, a click leaves the fields as they are.
  SetText(ids::kText, "kept");
  plat::UserClickRow(Table(), -1, false, false);
  EXPECT_EQ(entries::GetSelectedEntry(dlg), -1);
  EXPECT_EQ(Text(ids::kText), "kept");
}

TEST_F(EntryEditorTest, RegisteringWithASelectedRowShowsThatRowAgain) {
  AddRow("00:00:01:000", "00:00:02:000", "first");
  plat::UserClickRow(Table(), 0, false, false);
  SetTimeFields({"0", "0", "7", "0", "0", "0", "8", "0"});
  SetText(ids::kText, "new");
  // The new row takes the typed values before the editor returns to the selected row 0. The typed
  // text is then found in row 1 and no longer in the field.
  Click(ids::kRegister);
  EXPECT_EQ(Row(1), (std::vector<std::string>{"2", "00:00:07:000", "00:00:08:000", "new"}));
  EXPECT_EQ(Text(ids::kText), "first");
  EXPECT_EQ(StartFields(), "00,00,01,000");
}

// ---- Changing ---------------------------------------------------------------------

TEST_F(EntryEditorTest, ChangeWithoutASelectedRowChangesNothing) {
  AddRow("00:00:01:000", "00:00:02:000", "first");
  // Adding the row already marked the document as changed, so the flag is cleared to make the last
  // check speak for the Change button alone.
  entries::SetUnsavedChanges(dlg, false);
  SetTimeFields({"1", "1", "1", "1", "1", "1", "1", "1"});
  Click(ids::kChange);
  EXPECT_EQ(Row(0), (std::vector<std::string>{"1", "00:00:01:000", "00:00:02:000", "first"}));
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
}

TEST_F(EntryEditorTest, ChangeWritesAllThreeCellsOfTheFirstSelectedRow) {
  AddRow("00:00:01:000", "00:00:02:000", "first");
  AddRow("00:00:03:000", "00:00:04:000", "second");
  AddRow("00:00:05:000", "00:00:06:000", "third");
  SelectRows({0, 1});
  entries::DeleteSelectedEntries(dlg);  // "third" is number 1 now
  AddRow("00:00:07:000", "00:00:08:000", "fourth");
  plat::UserClickRow(Table(), 0, false, false);
  // The second click adds row 1 to the selection. Change must still write to row 0 alone, which
  // the unchanged "fourth" row confirms.
  plat::UserClickRow(Table(), 1, true, false);
  // Every field differs from the row, so a reload between the cells would show.
  SetTimeFields({"1", "2", "3", "4", "5", "6", "7", "8"});
  SetText(ids::kText, "changed");
  Click(ids::kChange);
  EXPECT_EQ(Row(0), (std::vector<std::string>{"1", "01:02:03:004", "05:06:07:008", "changed"}));
  EXPECT_EQ(Row(1), (std::vector<std::string>{"2", "00:00:07:000", "00:00:08:000", "fourth"}));
  EXPECT_EQ(Text(ids::kText), "changed");
}

}  // namespace
