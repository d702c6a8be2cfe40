// The frame-rate list (control 117) and the value it gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "subfiles/frame_rate.h"
#include "tests/support/main_fixture.h"

namespace {

using FrameRateTest = MainDialogTest;

// Each value is the text's rate times 1000, so "29.97" gives 29970 and "29.971" gives 29971. A
// row's index doubles as its position in the list.
const struct {
  const char* text;
  std::int32_t value;
} kRates[] = {{"15", 15000}, {"20", 20000}, {"23.976", 23976}, {"23.978", 23978},
              {"24", 24000}, {"25", 25000}, {"29.97", 29970},  {"29.971", 29971},
              {"30", 30000}, {"50", 50000}, {"59.94", 59940},  {"60", 60000}};

TEST_F(FrameRateTest, StartsWithItsTextsAndTwentyNinePointNineSevenOne) {
  plat::Window list = Item(ids::kFrameRateList);
  std::vector<std::string> items, expected;
  for (int i = 0; i < plat::ComboCount(list); ++i) items.push_back(plat::ComboItem(list, i));
  for (const auto& r : kRates) expected.push_back(r.text);
  EXPECT_EQ(items, expected);  // sorted by text, which is the table's order
  // Counting from zero, "15" to "29.97" take 0 to 6, so 7 is "29.971"; a rate added ahead of it
  // shifts this number.
  EXPECT_EQ(plat::ComboGetCurSel(list), 7);
  EXPECT_EQ(Text(ids::kFrameRateList), "29.971");
  EXPECT_EQ(subfiles::ReadFrameRateValue(dlg), 29971);
  EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(FrameRateTest, EachTextGivesItsValue) {
  for (int i = 0; i < static_cast<int>(std::size(kRates)); ++i) {
    SCOPED_TRACE(kRates[i].text);
    // The table's index picks the list item, so the text is compared as well as the value: a list
    // in another order fails there.
    plat::UserSelectCombo(Item(ids::kFrameRateList), i);
    EXPECT_EQ(Text(ids::kFrameRateList), kRates[i].text);
    EXPECT_EQ(subfiles::ReadFrameRateValue(dlg), kRates[i].value);
  }
  EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(FrameRateTest, NoSelectionAsksForOneAndGivesZero) {
  // Index -1 clears the selection made at start.
  plat::ComboSetCurSel(Item(ids::kFrameRateList), -1);
  // No row of the table has the value 0, so it cannot be mistaken for a listed rate.
  EXPECT_EQ(subfiles::ReadFrameRateValue(dlg), 0);
  // ASSERT ends the test here if no box was shown, before element 0 is read.
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(host.messageBoxes[0].owner, dlg);
  EXPECT_EQ(host.messageBoxes[0].text, plat::Lit("FPSを選択して下さい。"));
  EXPECT_EQ(host.messageBoxes[0].caption, "Message");
  EXPECT_EQ(host.messageBoxes[0].flags, plat::kMbOk);
}

}  // namespace
