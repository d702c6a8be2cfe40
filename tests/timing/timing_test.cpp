// The time order check and the time shift, on the main dialog in the headless host.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "encoding/codepage.h"
#include "entries/entry_table.h"
#include "headless/headless_host.h"
#include "tests/support/main_fixture.h"
#include "timing/time_order.h"
#include "timing/time_shift.h"
#include "ui/ids.h"
#include "winapi/window.h"

namespace {

using plat::Lit;

// One table row's start and end, as the exact texts to put in the cells. Both "hh:mm:ss:mmm" and
// "hh:mm:ss.mmm" occur, and the tests rely on the two forms staying distinct.
struct Row {
  const char* start;
  const char* end;
};

// Helpers shared by the tests of the check and the shift. They look at the cells and at the boxes
// recorded by the host, so a test judges what a user would see. The box record lasts through a
// test: whoever shows boxes twice must empty it in between, by OnlyMessage or by hand.
class TimingTest : public MainDialogTest {
 protected:
  void AddRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) AddRow(r.start, r.end, "text");
  }
  // Copies the raw texts, not parsed times. "00:00:01:000" and "00:00:01.000" therefore compare as
  // different, which lets a test notice a row that was rewritten without being moved.
  std::vector<std::pair<std::string, std::string>> Times() {
    std::vector<std::pair<std::string, std::string>> times;
    for (int r = 0; r < Rows(); ++r) times.emplace_back(Cell(r, entries::kStartColumn), Cell(r, entries::kEndColumn));
    return times;
  }
  // The text of the only message box shown since the last call, or "" when none
  // (or more than one) was shown.
  std::string OnlyMessage() {
    std::string text;
    // Exactly one box passes, so a box left over from an earlier step fails here just as a missing
    // one does.
    if (host.messageBoxes.size() == 1) {
      EXPECT_EQ(host.messageBoxes[0].caption, Lit("ﾒｯｾｰｼﾞ"));
      EXPECT_EQ(host.messageBoxes[0].flags, plat::kMbOk);
      text = host.messageBoxes[0].text;
    } else {
      // ADD_FAILURE records the failure and lets the function go on; an ASSERT cannot be used in a
      // function that returns a value.
      ADD_FAILURE() << host.messageBoxes.size() << " message boxes";
    }
    // Runs after a wrong count too, so one failing case of a table does not spoil the count of the
    // next.
    host.messageBoxes.clear();
    return text;
  }

  // Runs the shift with the dialog answered by typing first, last and amount (a
  // null pointer leaves a field as it opened), clicking the minus box `minusClicks`
  // times and then "OK".
  void Shift(const char* first, const char* last, const char* amount, int minusClicks = 0) {
    // The script must be registered before ShiftTimes is called: the dialog is modal, and its
    // fields can be filled only while that call is running.
    host.ScriptDialog("IDD_TIMEMOVE", [=](plat::Window d) {
      if (first) plat::UserEditText(plat::GetDlgItem(d, ids::kShiftFirst), first);
      if (last) plat::UserEditText(plat::GetDlgItem(d, ids::kShiftLast), last);
      if (amount) plat::UserEditText(plat::GetDlgItem(d, ids::kShiftAmount), amount);
      // Each click toggles the box, so an odd count shifts to earlier times and an even count to
      // later ones.
      for (int i = 0; i < minusClicks; ++i) plat::UserClick(plat::GetDlgItem(d, ids::kShiftMinus));
      plat::UserClick(plat::GetDlgItem(d, ids::kShiftOk));
    });
    timing::ShiftTimes(dlg);
  }
};

// `row` counts from 1, as the user sees it; the row at index 1 is reported with OrderMessage(2).
std::string OrderMessage(int row) { return Lit("No.") + std::to_string(row) + Lit("の時間が逆になっています。"); }

// ---- Time order check -------------------------------------------------------

TEST_F(TimingTest, CheckOnAnEmptyTable) {
  timing::CheckTimeOrder(dlg);
  EXPECT_EQ(OnlyMessage(), Lit("ﾃﾞｰﾀがありません。"));
}

TEST_F(TimingTest, CheckComparesTheTimesTheTextsMean) {
  // Each case is a whole table. A row offends when its end lies before its own start, or its start
  // before the start of the row above. Equal times pass, and so does a row that starts before the
  // one above has ended. `reported` counts rows from 1 and names the first offender.
  const struct {
    const char* what;
    std::vector<Row> rows;
    int reported;  // 0: all in order
  } cases[] = {
      {"one row of zero length", {{"00:00:00:000", "00:00:00:000"}}, 0},
      {"start before the previous start", {{"00:00:10:000", "00:00:11:000"}, {"00:00:09:999", "00:00:12:000"}}, 2},
      {"equal starts", {{"00:00:01:000", "00:00:02:000"}, {"00:00:01:000", "00:00:03:000"}}, 0},
      {"end before start in row 3",
       {{"00:00:01:000", "00:00:02:000"}, {"00:00:02:000", "00:00:03:000"}, {"00:00:04:000", "00:00:03:999"}},
       3},
      {"overlap with the row before", {{"00:00:01:000", "00:00:05:000"}, {"00:00:02:000", "00:00:03:000"}}, 0},
      // The two forms of a time in the same second compare by their milliseconds.
      {"colon start, later dot end", {{"00:00:05:000", "00:00:05.900"}}, 0},
      {"colon start, earlier dot end", {{"00:00:05:500", "00:00:05.100"}}, 1},
      {"dot start, later colon end", {{"00:00:05.100", "00:00:05:500"}}, 0},
      {"dot start, earlier colon end", {{"00:00:05.900", "00:00:05:000"}}, 1},
      {"later dot start after a colon start", {{"00:00:05:000", "00:00:06:000"}, {"00:00:05.500", "00:00:07.000"}}, 0},
      {"earlier colon start after a dot start",
       {{"00:00:05.500", "00:00:06.000"}, {"00:00:05:100", "00:00:07:000"}},
       2},
      {"later colon start after a dot start", {{"00:00:05.000", "00:00:06.000"}, {"00:00:05:500", "00:00:07:000"}}, 0},
      {"earlier dot start after a colon start",
       {{"00:00:05:500", "00:00:06:000"}, {"00:00:05.100", "00:00:07.000"}},
       2},
      {"first row at the colon zero", {{"00:00:00:000", "00:00:00.000"}}, 0},
      {"hundred hours after ninety-nine", {{"99:00:00.000", "99:00:01.000"}, {"100:00:00.000", "100:00:01.000"}}, 0},
      {"ninety-nine hours after a hundred", {{"100:00:00.000", "100:00:01.000"}, {"99:00:00.000", "99:00:01.000"}}, 2},
      // Seven hour digits do not fit 32-bit milliseconds; they still compare.
      {"seven-digit hours", {{"00:00:01:000", "9999999:00:00:000"}, {"4294968:00:00:000", "4294968:00:00:001"}}, 0},
      {"only the first offender",
       {{"00:00:05:000", "00:00:06:000"}, {"00:00:04:000", "00:00:03:000"}, {"00:00:01:000", "00:00:00:000"}},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The dialog and its table live through the whole loop, so rows of the last case would shift
    // the row numbers expected here.
    entries::DeleteAllEntries(dlg);
    AddRows(c.rows);
    const auto before = Times();
    timing::CheckTimeOrder(dlg);
    EXPECT_EQ(OnlyMessage(), c.reported == 0 ? std::string(Lit("問題ありません。")) : OrderMessage(c.reported));
    // The check may only read: rewriting a time into the other form would already fail this
    // comparison.
    EXPECT_EQ(Times(), before);
  }
}

// The reported row is the one at that position, and it is selected for the user.
TEST_F(TimingTest, CheckReportsAndSelectsTheRowAtThatPosition) {
  // The fourth row is the wrong one: it starts at 5 s and ends at 4 s. Once the first two rows are
  // deleted it stands second, so its original number and its position differ.
  AddRows({{"00:00:01:000", "00:00:02:000"},
           {"00:00:02:000", "00:00:03:000"},
           {"00:00:03:000", "00:00:04:000"},
           {"00:00:05:000", "00:00:04:000"},
           {"00:00:06:000", "00:00:07:000"}});
  plat::ListSetSelected(Table(), 0, true);
  plat::ListSetSelected(Table(), 1, true);
  entries::DeleteSelectedEntries(dlg);
  // The numbers must have followed the deletion, or the message expected below would not name the
  // row the user sees.
  ASSERT_EQ(Cell(1, entries::kNumberColumn), "2");
  // Cleared after the setup, so that a flag found set later can only come from the check.
  entries::SetUnsavedChanges(dlg, false);

  timing::CheckTimeOrder(dlg);
  // Left are 3-4 s, 5-4 s and 6-7 s; the second is the offender, at index 1 for the calls below.
  EXPECT_EQ(OnlyMessage(), OrderMessage(2));
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
  EXPECT_EQ(entries::GetSelectedEntry(dlg), 1);
  // A count of one shows that the check replaces the selection and does not add to it.
  EXPECT_EQ(plat::ListSelectedCount(Table()), 1);
  EXPECT_EQ(plat::ListEnsuredVisibleRow(Table()), 1);
}

TEST_F(TimingTest, CheckLeavesTheEditorAndSelectionAlone) {
  AddRows({{"00:00:01:000", "00:00:02:000"}, {"00:00:03:000", "00:00:04:000"}});
  plat::UserClickRow(Table(), 1, false, false);
  // Differs from the row's own "text", so reloading the editor from the selected row would show up
  // below.
  plat::SetDlgItemText(dlg, ids::kText, "typed");
  plat::UserCommand(dlg, ids::kMenuCheckTimes);  // through the menu
  EXPECT_EQ(OnlyMessage(), Lit("問題ありません。"));
  EXPECT_EQ(entries::GetSelectedEntry(dlg), 1);
  EXPECT_EQ(plat::WindowText(plat::GetDlgItem(dlg, ids::kText)), "typed");
}

// ---- Time shift ---------------------------------------------------------------

TEST_F(TimingTest, ShiftOnAnEmptyTableShowsNoDialog) {
  timing::ShiftTimes(dlg);
  EXPECT_EQ(OnlyMessage(), Lit("ﾃﾞｰﾀがありません。"));
  // modalRuns lists the dialogs that were run; empty means the call stopped at the message.
  EXPECT_TRUE(host.modalRuns.empty());
}

TEST_F(TimingTest, DialogOpensWithTheWholeRange) {
  AddRows({{"00:00:01:000", "00:00:02:000"},
           {"00:00:02:000", "00:00:03:000"},
           {"00:00:03:000", "00:00:04:000"},
           {"00:00:04:000", "00:00:05:000"},
           {"00:00:05:000", "00:00:06:000"}});
  // If the dialog never opened, the expectations in the script would be skipped without a failure.
  // The flag, checked after the call, rules that out.
  bool ran = false;
  host.ScriptDialog("IDD_TIMEMOVE", [&](plat::Window d) {
    ran = true;
    EXPECT_EQ(plat::OwnerOf(d), dlg);
    EXPECT_EQ(plat::WindowText(plat::GetDlgItem(d, ids::kShiftFirst)), "1");
    EXPECT_EQ(plat::WindowText(plat::GetDlgItem(d, ids::kShiftLast)), "5");
    EXPECT_EQ(plat::WindowText(plat::GetDlgItem(d, ids::kShiftAmount)), "0");
    EXPECT_FALSE(plat::IsChecked(plat::GetDlgItem(d, ids::kShiftMinus)));
    EXPECT_NE(plat::SmallIconOf(d), nullptr);
    EXPECT_TRUE(plat::IsWindowVisible(d));
    // Centred on the desktop.
    const plat::Rect desk = plat::GetDesktopRect();
    const plat::Rect r = plat::GetWindowRect(d);
    // Halving an odd sum drops half a pixel, on the dialog's side or the desktop's, hence the
    // tolerance of 1.
    EXPECT_NEAR((r.left + r.right) / 2, (desk.left + desk.right) / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, (desk.top + desk.bottom) / 2, 1);
    // Tab order: the three fields and "OK"; the check box is no tab stop.
    std::vector<int> order, tabStops;
    for (plat::Window c : plat::ControlsOf(d)) {
      order.push_back(plat::GetDlgCtrlId(c));
      if (plat::StyleOf(c) & plat::style::kTabStop) tabStops.push_back(plat::GetDlgCtrlId(c));
    }
    // The ids come in the order in which ControlsOf lists the controls, so this fixes the order as
    // well as the set.
    EXPECT_EQ(order, (std::vector<int>{400, 401, 402, 403, 404, 405, 406, 407, 408}));
    EXPECT_EQ(tabStops, (std::vector<int>{400, 401, 402, 403}));
    // The fields take typed digits only.
    EXPECT_FALSE(plat::UserEditText(plat::GetDlgItem(d, ids::kShiftAmount), "-5"));
    // Closes the dialog; one that its script leaves open would be counted in unfinishedDialogs,
    // which must be 0 below.
    plat::UserCommand(d, plat::kIdCancel);
  });
  timing::ShiftTimes(dlg);
  EXPECT_TRUE(ran);
  EXPECT_EQ(host.modalRuns, std::vector<std::string>{"IDD_TIMEMOVE"});
  EXPECT_EQ(host.unfinishedDialogs, 0);
}

TEST_F(TimingTest, ShiftMovesOnlyTheChosenRowsIntoTheDotForm) {
  AddRows({{"00:00:01:000", "00:00:02:000"},
           {"00:00:02:000", "00:00:03:000"},
           {"00:00:03:000", "00:00:03:000"},
           {"00:00:04:000", "00:00:05:000"},
           {"00:00:05:000", "00:00:06:000"}});
  // Adding rows is a change too, so the flag is reset here for the last part of the test to show
  // that the shift sets it.
  entries::SetUnsavedChanges(dlg, false);
  // Both bounds count from 1 and belong to the range: rows 2 and 3 move by 500 ms, while the rest
  // keep even their colon form.
  Shift("2", "3", "500");
  EXPECT_EQ(OnlyMessage(), Lit("時間ｼﾌﾄ完了しました。"));
  EXPECT_EQ(host.unfinishedDialogs, 0);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"00:00:01:000", "00:00:02:000"},
      {"00:00:02.500", "00:00:03.500"},
      {"00:00:03.500", "00:00:03.500"},  // equal start and end stay equal
      {"00:00:04:000", "00:00:05:000"},
      {"00:00:05:000", "00:00:06:000"}};
  EXPECT_EQ(Times(), expected);
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
  EXPECT_EQ(Cell(1, entries::kTextColumn), "text");
  EXPECT_EQ(Cell(1, entries::kNumberColumn), "2");
}

TEST_F(TimingTest, ShiftAmountsAndSigns) {
  // Amounts are milliseconds, added or subtracted, and the result is held between 0 and
  // 2147483647. The upper bound reads 596:31:23.647: 596 h are 2145600000 ms, 31 min add 1860000
  // and 23.647 s add 23647. A shift by 0 still rewrites the time in the dot form.
  const struct {
    const char* start;
    const char* amount;
    int minusClicks;
    const char* shifted;
  } cases[] = {
      {"00:00:01:000", "1500", 0, "00:00:02.500"},
      {"00:00:01:000", "0", 0, "00:00:01.000"},
      {"00:00:01.000", "500", 1, "00:00:00.500"},  // ticked: earlier
      {"00:00:01.000", "500", 2, "00:00:01.500"},  // ticked twice: later again
      {"00:00:01.000", "500", 3, "00:00:00.500"},
      {"99:00:00.000", "3600000", 0, "100:00:00.000"},
      {"100:00:00.000", "3600000", 1, "99:00:00.000"},  // a long text reads back whole
      {"00:00:01.000", "2000", 1, "00:00:00.000"},      // below zero stops at zero
      {"00:00:01:000", "1000", 1, "00:00:00.000"},
      {"00:00:01:000", "99999999999999", 0, "596:31:23.647"},  // the signed 32-bit bound
      {"00:00:01:000", "99999999999999", 1, "00:00:00.000"},
      {"596:31:23.647", "1", 0, "596:31:23.647"},
      {"00:00:01:000", "2147483647", 1, "00:00:00.000"},
      {"00:00:01:000", "0005", 0, "00:00:01.005"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.amount << " x" << c.minusClicks);
    entries::DeleteAllEntries(dlg);
    // Start and end get the same text, so one expected value serves for both cells.
    AddRows({{c.start, c.start}});
    // The null bounds keep the range the dialog opened with, which here is the single row.
    Shift(nullptr, nullptr, c.amount, c.minusClicks);
    EXPECT_EQ(OnlyMessage(), Lit("時間ｼﾌﾄ完了しました。"));
    EXPECT_EQ(Cell(0, entries::kStartColumn), c.shifted);
    EXPECT_EQ(Cell(0, entries::kEndColumn), c.shifted);
  }
}

// A time beyond the shift's 32-bit milliseconds stays as it was, and the message
// counts it; the readable cells of the same rows move.
TEST_F(TimingTest, ShiftLeavesTimesItCannotHoldAsTheyAre) {
  const std::string wide(40, '1');
  // 597 hours are 2149200000 ms, just over the bound of 2147483647, while 596 hours are 2145600000
  // and still fit. The two lie on either side of the limit.
  AddRows({{"00:00:01:000", "17599:00:00:000"}, {"597:00:00.000", "00:00:02:000"}, {"596:00:00.000", "00:00:03:000"}});
  AddRow(wide, "-1:00:00:000", "text");
  // A shift by 0 shows which cells were taken: those turn to the dot form, the others keep their
  // text.
  Shift(nullptr, nullptr, "0");
  // The message counts cells, not rows. The four are the end of row 1, the start of row 2 and both
  // cells of the last row.
  EXPECT_EQ(OnlyMessage(), Lit("時間ｼﾌﾄ完了しました。") + std::string("\n") + Lit("範囲外の時間") + "4" +
                               Lit("個はそのままにしました。"));
  EXPECT_EQ(Times(), (std::vector<std::pair<std::string, std::string>>{{"00:00:01.000", "17599:00:00:000"},
                                                                       {"597:00:00.000", "00:00:02.000"},
                                                                       {"596:00:00.000", "00:00:03.000"},
                                                                       {wide, "-1:00:00:000"}}));
}

TEST_F(TimingTest, AnAmountWithoutDigitsRewritesTheRangeUnmoved) {
  AddRows({{"00:00:01:000", "00:00:02:000"}});
  host.ScriptDialog("IDD_TIMEMOVE", [](plat::Window d) {
    // Sets the text directly, since typing through UserEditText would be refused in a field for
    // digits.
    plat::SetDlgItemText(d, ids::kShiftAmount, "abc");  // pasted, not typed
    plat::UserClick(plat::GetDlgItem(d, ids::kShiftOk));
  });
  timing::ShiftTimes(dlg);
  EXPECT_EQ(OnlyMessage(), Lit("時間ｼﾌﾄ完了しました。"));
  // Text without digits counts as 0, so the times stay but take the dot form. An amount left empty
  // behaves differently and touches nothing.
  EXPECT_EQ(Times(), (std::vector<std::pair<std::string, std::string>>{{"00:00:01.000", "00:00:02.000"}}));
}

TEST_F(TimingTest, RangeMessagesKeepTheDialogOpen) {
  const std::string startAfterEnd = Lit("No.の開始が終了より大きくなっています。");
  const std::string outOfRange = Lit("No.が範囲を超えています。");
  // The order of the two numbers is tested before their range. An empty field counts 0: an empty
  // last row fails the order test, as 1 > 0, while an empty first row passes it, as 0 < 3, and
  // then fails the range. 4294967297 is 2^32 + 1, which would become 1 if cut to 32 bits.
  const struct {
    const char* first;
    const char* last;
    std::string message;
  } cases[] = {
      {"3", "2", startAfterEnd},
      {"4", "2", startAfterEnd},  // both inside the range: only the first test fails
      {"6", "2", startAfterEnd},  // fails both: the order test comes first
      {"1", "", startAfterEnd},   // empty last counts 0
      {"0", "3", outOfRange},
      {"1", "6", outOfRange},
      {"", "3", outOfRange},
      {"6", "6", outOfRange},
      {"4294967297", "4294967297", outOfRange},  // no wrap to row 1
      {"1", "99999999999999", outOfRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.first << "' '" << c.last << "'");
    entries::DeleteAllEntries(dlg);
    AddRows({{"00:00:01:000", "00:00:02:000"},
             {"00:00:02:000", "00:00:03:000"},
             {"00:00:03:000", "00:00:04:000"},
             {"00:00:04:000", "00:00:05:000"},
             {"00:00:05:000", "00:00:06:000"}});
    const auto before = Times();
    host.ScriptDialog("IDD_TIMEMOVE", [&](plat::Window d) {
      plat::UserEditText(plat::GetDlgItem(d, ids::kShiftFirst), c.first);
      plat::UserEditText(plat::GetDlgItem(d, ids::kShiftLast), c.last);
      plat::UserEditText(plat::GetDlgItem(d, ids::kShiftAmount), "500");
      plat::UserClick(plat::GetDlgItem(d, ids::kShiftOk));
      // The box must already be there while the dialog is open. A failing ASSERT leaves just this
      // lambda, before the indexing below could go out of bounds.
      ASSERT_EQ(host.messageBoxes.size(), 1u);
      // The box belongs to the shift dialog, not to the main one, so the user returns to the
      // fields to correct them.
      EXPECT_EQ(host.messageBoxes[0].owner, d);
      EXPECT_EQ(host.messageBoxes[0].text, c.message);
      EXPECT_FALSE(plat::IsDialogEnded(d));
      // What was typed stays.
      EXPECT_EQ(plat::WindowText(plat::GetDlgItem(d, ids::kShiftFirst)), c.first);
      EXPECT_EQ(plat::WindowText(plat::GetDlgItem(d, ids::kShiftAmount)), "500");
      // Without a cancel the dialog would stay open, as the refused OK did not end it.
      plat::UserCommand(d, plat::kIdCancel);
    });
    timing::ShiftTimes(dlg);
    EXPECT_EQ(OnlyMessage(), c.message);  // and nothing after the dialog
    EXPECT_EQ(Times(), before);
  }
}

TEST_F(TimingTest, CorrectedNumbersAfterAMessageShift) {
  AddRows({{"00:00:01:000", "00:00:02:000"}, {"00:00:02:000", "00:00:03:000"}, {"00:00:03:000", "00:00:04:000"}});
  // The first OK is refused, since 3 > 2, and the second succeeds in the same dialog. The amount
  // and the tick are entered once, before the refusal, so the result also shows that both survive
  // the message.
  host.ScriptDialog("IDD_TIMEMOVE", [](plat::Window d) {
    plat::UserEditText(plat::GetDlgItem(d, ids::kShiftFirst), "3");
    plat::UserEditText(plat::GetDlgItem(d, ids::kShiftLast), "2");
    plat::UserEditText(plat::GetDlgItem(d, ids::kShiftAmount), "250");
    plat::UserClick(plat::GetDlgItem(d, ids::kShiftMinus));
    plat::UserClick(plat::GetDlgItem(d, ids::kShiftOk));
    plat::UserEditText(plat::GetDlgItem(d, ids::kShiftFirst), "2");
    plat::UserEditText(plat::GetDlgItem(d, ids::kShiftLast), "3");
    plat::UserClick(plat::GetDlgItem(d, ids::kShiftOk));
  });
  timing::ShiftTimes(dlg);
  // Two boxes are due, the refusal and the completion, so OnlyMessage would fail here. The count
  // is asserted before the second box is read.
  ASSERT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_EQ(host.messageBoxes[1].text, Lit("時間ｼﾌﾄ完了しました。"));
  EXPECT_EQ(host.messageBoxes[1].owner, dlg);
  // Row 1 lies outside the range and keeps its colon form; row 2 goes from 2.000 to 1.750 s, 250
  // ms earlier.
  EXPECT_EQ(Times(),
            (std::vector<std::pair<std::string, std::string>>{
                {"00:00:01:000", "00:00:02:000"}, {"00:00:01.750", "00:00:02.750"}, {"00:00:02.750", "00:00:03.750"}}));
}

TEST_F(TimingTest, CancelLeavesEveryCell) {
  // Escape and the close button send IDCANCEL; Enter without the button, IDOK.
  for (int id : {plat::kIdCancel, plat::kIdOk}) {
    SCOPED_TRACE(id);
    entries::DeleteAllEntries(dlg);
    AddRows({{"00:00:01:000", "00:00:02:000"}, {"00:00:02:000", "00:00:03:000"}});
    entries::SetUnsavedChanges(dlg, false);
    const auto before = Times();
    host.ScriptDialog("IDD_TIMEMOVE", [id](plat::Window d) {
      // An amount and a tick are entered so that a dialog wrongly taken as confirmed would change
      // the cells, and so that the next dialog has something it must not inherit.
      plat::UserEditText(plat::GetDlgItem(d, ids::kShiftAmount), "500");
      plat::UserClick(plat::GetDlgItem(d, ids::kShiftMinus));
      // Sends the bare command without a click on a button. kIdOk arriving this way must end like
      // a cancel; the dialog's own OK button has the id kShiftOk.
      plat::UserCommand(d, id);
    });
    timing::ShiftTimes(dlg);
    EXPECT_TRUE(host.messageBoxes.empty());
    EXPECT_EQ(Times(), before);
    EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
    // The next dialog starts afresh: the whole range, a later shift.
    Shift(nullptr, nullptr, "500");
    EXPECT_EQ(OnlyMessage(), Lit("時間ｼﾌﾄ完了しました。"));
    // 3.000 s plus 500 ms. A tick kept from the cancelled dialog would give 2.500, and a range
    // short of row 2 would leave the text as it was.
    EXPECT_EQ(Cell(1, entries::kEndColumn), "00:00:03.500");
  }
}

// Enter applies the shift, as OK does (after typing in any of the fields).
TEST_F(TimingTest, EnterAppliesTheShift) {
  for (int field : {ids::kShiftFirst, ids::kShiftLast, ids::kShiftAmount}) {
    SCOPED_TRACE(field);
    entries::DeleteAllEntries(dlg);
    host.messageBoxes.clear();
    // A single row, so typing "1" as first or last row keeps the range valid.
    AddRows({{"00:00:01:000", "00:00:02:000"}});
    host.ScriptDialog("IDD_TIMEMOVE", [field](plat::Window d) {
      plat::UserEditText(plat::GetDlgItem(d, ids::kShiftAmount), "500");
      // Skipped for the amount field, where "1" would replace the 500 just typed.
      if (field != ids::kShiftAmount) plat::UserEditText(plat::GetDlgItem(d, field), "1");
      plat::UserEnterKey(d);
    });
    timing::ShiftTimes(dlg);
    EXPECT_EQ(OnlyMessage(), Lit("時間ｼﾌﾄ完了しました。"));
    EXPECT_EQ(Cell(0, entries::kStartColumn), "00:00:01.500");
  }
}

TEST_F(TimingTest, ConfirmedWithAnEmptyAmountChangesNothing) {
  AddRows({{"00:00:01:000", "00:00:02:000"}});
  entries::SetUnsavedChanges(dlg, false);
  // The range is valid and the dialog is confirmed, so nothing but the empty amount can stop the
  // shift.
  Shift("1", "1", "");
  EXPECT_TRUE(host.messageBoxes.empty());
  // The colon form is still there, so the row was not even rewritten, as it would be by an amount
  // of 0.
  EXPECT_EQ(Cell(0, entries::kStartColumn), "00:00:01:000");
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
}

TEST_F(TimingTest, ADialogThatEndsUnansweredDoesNotReplayTheLastAmount) {
  AddRows({{"00:00:01:000", "00:00:02:000"}});
  Shift(nullptr, nullptr, "500");
  host.messageBoxes.clear();
  // No script: the host ends the dialog without OK or Cancel.
  timing::ShiftTimes(dlg);
  EXPECT_TRUE(host.messageBoxes.empty());
  // One shift of 500 ms from 1.000 s. Replaying the last amount would have given 2.000.
  EXPECT_EQ(Cell(0, entries::kStartColumn), "00:00:01.500");
  EXPECT_EQ(host.unfinishedDialogs, 1);
}

TEST_F(TimingTest, UnboundButtonAndOtherMessages) {
  AddRows({{"00:00:01:000", "00:00:02:000"}});
  host.ScriptDialog("IDD_TIMEMOVE", [](plat::Window d) {
    // kFalse tells the dialog manager that the message was not handled; neither this button nor a
    // timer message may end the dialog.
    EXPECT_EQ(plat::SendMessage(d, plat::kMsgCommand, plat::MakeCommandW(ids::kShiftUnbound, plat::kBnClicked), 0),
              plat::kFalse);
    EXPECT_EQ(plat::SendMessage(d, plat::kMsgTimer, 1, 0), plat::kFalse);
    EXPECT_FALSE(plat::IsDialogEnded(d));
    plat::UserCommand(d, plat::kIdCancel);
  });
  timing::ShiftTimes(dlg);
  EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(TimingTest, MenuCommandRunsTheShift) {
  AddRows({{"00:00:01:000", "00:00:02:000"}});
  host.ScriptDialog("IDD_TIMEMOVE", [](plat::Window d) {
    plat::UserEditText(plat::GetDlgItem(d, ids::kShiftAmount), "1");
    plat::UserClick(plat::GetDlgItem(d, ids::kShiftOk));
  });
  // Goes through the main dialog's command handling, so it covers the link from menu to shift,
  // which the direct calls skip.
  plat::UserCommand(dlg, ids::kMenuShiftTimes);
  EXPECT_EQ(OnlyMessage(), Lit("時間ｼﾌﾄ完了しました。"));
  EXPECT_EQ(Cell(0, entries::kStartColumn), "00:00:01.001");
}

// A shift rewrites its rows in the dot form; the check still reads their times.
TEST_F(TimingTest, ShiftedRowsMeetTheCheckByTheirTimes) {
  AddRows({{"00:00:05:000", "00:00:05:400"}, {"00:00:05:500", "00:00:07:000"}});
  // Moves nothing but puts row 2 in the dot form, so neighbouring rows now differ in form.
  // Compared as text, "00:00:05.500" would come before "00:00:05:000", because '.' sorts below
  // ':', and row 2 would be reported wrongly.
  Shift("2", "2", "0");
  host.messageBoxes.clear();
  ASSERT_EQ(Cell(1, entries::kStartColumn), "00:00:05.500");
  timing::CheckTimeOrder(dlg);
  EXPECT_EQ(OnlyMessage(), Lit("問題ありません。"));
  // Row 2 moved 600 ms earlier now starts before row 1.
  Shift("2", "2", "600", 1);
  host.messageBoxes.clear();
  // 5.500 s less 600 ms is 4.900 s, before the 5.000 s at which row 1 starts.
  ASSERT_EQ(Cell(1, entries::kStartColumn), "00:00:04.900");
  timing::CheckTimeOrder(dlg);
  EXPECT_EQ(OnlyMessage(), OrderMessage(2));
}

}  // namespace
