// The reading rules on the main dialog in the headless host: the table's two
// columns and their marks, the editor's figures, 字幕の検査 following edits, the
// mends with their undo, and 字幕の基準 kept in the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "entries/document.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "settings/settings_file.h"
#include "tests/preview/recording_device.h"
#include "tests/support/main_fixture.h"
#include "timetext/time_text.h"
#include "timing/reading_check.h"
#include "winapi/view.h"

namespace {

class ReadingTable : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    std::filesystem::remove(settings::SettingsFilePath());
    timing::LoadReadingRules(dlg);
    entries::SetTableEncoding(dlg, subfiles::EncodingOfCharset("UTF-8"));
  }
  void UseRules(const char* key) {
    readability::RuleChoice c = timing::CurrentRuleChoice();
    c.key = key;
    c.rules = readability::FindPreset(key)->rules;
    timing::SetReadingRules(dlg, c);
  }
  plat::DerivedCell Derived(int row, int col) { return plat::ListDerivedCell(Table(), row, col); }
  std::string OnlyMessage() {
    EXPECT_EQ(host.messageBoxes.size(), 1u);
    const std::string text = host.messageBoxes.empty() ? "" : host.messageBoxes.back().text;
    host.messageBoxes.clear();
    return text;
  }
  std::vector<std::string> Ends() {
    std::vector<std::string> ends;
    for (int r = 0; r < Rows(); ++r) ends.push_back(Cell(r, entries::kEndColumn));
    return ends;
  }
};

TEST_F(ReadingTable, TwoColumnsAfterTheFourShowDurationAndSpeedAndMarkWhatIsOver) {
  const auto& stored = plat::ListColumns(Table());
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[3].header, "字幕");
  EXPECT_EQ(stored[3].width, 277);
  const auto& derived = plat::ListDerivedColumns(Table());
  ASSERT_EQ(derived.size(), 2u);
  EXPECT_EQ(derived[0].header, "秒数");
  EXPECT_EQ(derived[1].header, "文字/秒");

  AddRow("00:00:01:000", "00:00:03:000", "日本語です");      // 5 characters in 2 s
  AddRow("00:00:10:000", "00:00:10:500", "a");               // shorter than 0.833 s
  AddRow("00:00:20:000", "00:00:21:000", "一二三四五六七");  // 7 a second
  EXPECT_EQ(Derived(0, 0).text, "2.000");
  EXPECT_FALSE(Derived(0, 0).marked);
  EXPECT_EQ(Derived(0, 1).text, "2.5");
  EXPECT_FALSE(Derived(0, 1).marked);
  EXPECT_TRUE(Derived(1, 0).marked);
  EXPECT_NE(Derived(1, 0).note.find("短すぎます"), std::string::npos);
  EXPECT_EQ(Derived(2, 1).text, "7.0");
  EXPECT_TRUE(Derived(2, 1).marked);
  EXPECT_NE(Derived(2, 1).note.find("4.0"), std::string::npos);
  // Every change of the row shows at once.
  entries::SetEntryText(dlg, 2, entries::kEndColumn, "00:00:22:000");
  EXPECT_EQ(Derived(2, 1).text, "3.5");
  EXPECT_FALSE(Derived(2, 1).marked);
  // And so does another rule set: English reads 17 characters a second.
  entries::SetEntryText(dlg, 2, entries::kEndColumn, "00:00:21:000");
  UseRules("en");
  EXPECT_FALSE(Derived(2, 1).marked);
  // Past the rows, nothing.
  EXPECT_EQ(Derived(3, 0).text, "");
}

TEST_F(ReadingTable, TheFieldsShowTheTypedRowsFigures) {
  plat::UserEditText(Item(ids::kEndSeconds), "01");
  plat::UserEditUtf8(Item(ids::kText), "一二三四五六七八");
  const std::string figures = Text(ids::kEditorFigures);
  EXPECT_NE(figures.find("秒数 1.000"), std::string::npos) << figures;
  EXPECT_NE(figures.find("文字/秒 8.0 (速すぎ)"), std::string::npos) << figures;
  plat::UserEditText(Item(ids::kEndSeconds), "02");
  EXPECT_NE(Text(ids::kEditorFigures).find("文字/秒 4.0   "), std::string::npos) << Text(ids::kEditorFigures);
}

TEST_F(ReadingTable, TheCheckListsEveryProblemAndFollowsEdits) {
  AddRow("00:00:01:000", "00:00:01:200", "a");  // too short
  AddRow("00:00:05:000", "00:00:06:000", "b");  // gap 10 ms to the next
  AddRow("00:00:06:010", "00:00:08:000", "");   // empty
  AddRow("00:00:09:000", "00:00:11:000", "ok");
  Command(ids::kMenuCheckReading);
  plat::Window d = timing::ReadingCheckDialog();
  ASSERT_NE(d, nullptr);
  plat::Window list = plat::GetDlgItem(d, ids::kCheckList);
  std::vector<std::string> listed;
  for (int r = 0; r < plat::ListRowCount(list); ++r)
    listed.push_back(std::string(plat::ListCell(list, r, 0)) + " " + std::string(plat::ListCell(list, r, 1)) + " " +
                     std::string(plat::ListCell(list, r, 2)) + " " + std::string(plat::ListCell(list, r, 3)));
  EXPECT_EQ(listed,
            (std::vector<std::string>{"1 表示が短い 0.200秒 0.833秒", "2 間隔が狭い 10ms 67ms", "3 空の字幕  "}));
  EXPECT_EQ(plat::WindowText(plat::GetDlgItem(d, ids::kCheckSummary)), "問題 3件 (3行)。選ぶとその行を表示します。");
  // Choosing a problem selects and shows its row.
  plat::UserClickRow(list, 1, false, false);
  EXPECT_EQ(entries::GetSelectedEntry(dlg), 1);
  // A mend from the dialog: the list follows.
  plat::UserClick(plat::GetDlgItem(d, ids::kCheckRemoveEmpty));
  std::vector<std::string> afterMend;
  for (int r = 0; r < plat::ListRowCount(list); ++r) afterMend.push_back(std::string(plat::ListCell(list, r, 1)));
  EXPECT_EQ(afterMend, (std::vector<std::string>{"表示が短い"}));
  EXPECT_EQ(OnlyMessage(), "空の字幕を1行削除しました。");
  // Undo from the dialog: the row is back, and so are its problems.
  plat::UserClick(plat::GetDlgItem(d, ids::kCheckUndo));
  EXPECT_EQ(plat::ListRowCount(list), 3);
  plat::UserClick(plat::GetDlgItem(d, ids::kCheckRemoveEmpty));
  EXPECT_EQ(OnlyMessage(), "空の字幕を1行削除しました。");
  EXPECT_EQ(Rows(), 3);
  plat::UserClick(plat::GetDlgItem(d, ids::kCheckClose));
  EXPECT_EQ(timing::ReadingCheckDialog(), nullptr);
}

// The dialog runs no loop of its own: it stays open beside the main window while the
// author edits the table there, and its list follows every change made there (rows
// added, deleted, undone, the rules, the FPS list, a video opened); Escape closes it,
// and what it followed with.
TEST_F(ReadingTable, TheCheckDialogStaysOpenBesideTheMainWindowAndFollowsItsEdits) {
  AddRow("00:00:01:000", "00:00:03:000", "ok");
  const std::size_t observersBefore = entries::DocumentOf(dlg).observers.size();
  Command(ids::kMenuCheckReading);
  EXPECT_TRUE(host.modalRuns.empty());
  EXPECT_EQ(entries::DocumentOf(dlg).observers.size(), observersBefore + 1);
  EXPECT_EQ(host.modelessShown, (std::vector<std::string>{"IDD_READCHECK"}));
  plat::Window d = timing::ReadingCheckDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(plat::OwnerOf(d), dlg);
  EXPECT_TRUE(plat::IsWindowVisible(d));
  // On the main window's right, at its top.
  EXPECT_EQ(plat::GetWindowRect(d).left, plat::GetWindowRect(dlg).right);
  EXPECT_EQ(plat::GetWindowRect(d).top, plat::GetWindowRect(dlg).top);
  plat::Window list = plat::GetDlgItem(d, ids::kCheckList);
  const auto kinds = [list] {
    std::vector<std::string> out;
    for (int r = 0; r < plat::ListRowCount(list); ++r)
      out.push_back(std::string(plat::ListCell(list, r, 0)) + " " + std::string(plat::ListCell(list, r, 1)));
    return out;
  };
  const auto summary = [d] { return plat::WindowText(plat::GetDlgItem(d, ids::kCheckSummary)); };
  EXPECT_TRUE(kinds().empty());
  EXPECT_EQ(summary(), "問題ありません。");

  // A row typed and registered in the main window, shown too short.
  plat::UserEditText(Item(ids::kStartSeconds), "05");
  plat::UserEditText(Item(ids::kEndSeconds), "05");
  plat::UserEditText(Item(ids::kEndMillis), "300");
  plat::UserEditUtf8(Item(ids::kText), "x");
  Click(ids::kRegister);
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"2 表示が短い"}));
  // Undone from the main window's menu: gone from the list as well.
  Command(ids::kMenuUndo);
  EXPECT_TRUE(kinds().empty());
  Command(ids::kMenuRedo);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"2 表示が短い"}));
  // Deleted in the main window.
  SelectRows({1});
  Click(ids::kDelete);
  EXPECT_TRUE(kinds().empty());

  // Another row 70 ms after the first: no gap problem at 29.971 frames a second
  // (67 ms); one at the FPS list's 15 (133 ms), chosen in the main window, ...
  AddRow("00:00:03:070", "00:00:05:000", "b");
  EXPECT_TRUE(kinds().empty());
  plat::Window rates = Item(ids::kFrameRateList);
  const auto rate = [rates](const char* text) {
    for (int i = 0; i < plat::ComboCount(rates); ++i)
      if (plat::ComboItem(rates, i) == text) return i;
    return -1;
  };
  // which the dialog looks at every half second, ...
  ASSERT_EQ(host.timers.count({d, 1u}), 1u);
  EXPECT_EQ((host.timers[{d, 1u}]), 500u);
  plat::UserSelectCombo(rates, rate("15"));
  host.Tick();
  EXPECT_EQ(kinds(), (std::vector<std::string>{"1 間隔が狭い"}));
  plat::UserSelectCombo(rates, rate("29.971"));
  host.Tick();
  EXPECT_TRUE(kinds().empty());
  // ... and at an opened video's 25 (80 ms).
  {
    kr_test::RecordingDevice device;
    device.answers["status kirvo frame rate"] = {playback::kPlaybackOk, "25000"};
    host.Tick();
    EXPECT_EQ(kinds(), (std::vector<std::string>{"1 間隔が狭い"}));
  }
  host.Tick();
  EXPECT_TRUE(kinds().empty());
  // Rules of the author's own, chosen while the dialog is open.
  host.ScriptDialog("IDD_READRULES", [&](plat::Window r) {
    plat::SetDlgItemText(r, ids::kRulesShortest, "2500");
    plat::UserClick(plat::GetDlgItem(r, ids::kRulesOk));
  });
  Command(ids::kMenuReadingRules);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"1 表示が短い", "2 表示が短い"}));

  // Chosen again, the same dialog comes to the front.
  Command(ids::kMenuCheckReading);
  EXPECT_EQ(timing::ReadingCheckDialog(), d);
  EXPECT_EQ(host.modelessShown.size(), 2u);
  EXPECT_EQ(plat::AllDialogs().size(), 2u);

  // Escape closes it: hidden from the input at once, gone after the message.
  EXPECT_EQ(plat::SendMessage(d, plat::kMsgCommand, plat::MakeCommandW(plat::kIdCancel, 0), 0), plat::kFalse);
  EXPECT_EQ(timing::ReadingCheckDialog(), nullptr);
  host.RunPosted();
  EXPECT_EQ(plat::AllDialogs(), (std::vector<plat::Window>{dlg}));
  EXPECT_EQ(entries::DocumentOf(dlg).observers.size(), observersBefore);
  EXPECT_EQ(host.timers.count({d, 1u}), 0u);
  // Edits go on without it; 字幕の検査 makes a new one.
  AddRow("00:00:20:000", "00:00:20:100", "c");
  Command(ids::kMenuCheckReading);
  ASSERT_NE(timing::ReadingCheckDialog(), nullptr);
  EXPECT_EQ(plat::AllDialogs().size(), 2u);
  EXPECT_EQ(host.unfinishedDialogs, 0);
}

// The main dialog destroyed while the check is open takes the check with it.
TEST_F(ReadingTable, TheCheckDialogGoesWithTheMainDialog) {
  AddRow("00:00:01:000", "00:00:01:100", "a");
  Command(ids::kMenuCheckReading);
  ASSERT_NE(timing::ReadingCheckDialog(), nullptr);
  plat::DestroyDialog(dlg);
  EXPECT_TRUE(plat::AllDialogs().empty());
  EXPECT_EQ(timing::ReadingCheckDialog(), nullptr);
  host.RunPosted();
  dlg = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
  ASSERT_NE(dlg, nullptr);
  AddRow("00:00:01:000", "00:00:01:100", "a");  // the new main window follows no old check
  EXPECT_EQ(timing::ReadingCheckDialog(), nullptr);
}

// The least gap (2 frames) is measured at the open video's rate: 80 ms at 25
// frames a second where the FPS list's 29.971 gives 67; with no video, or one whose rate
// is not known, at the list's; the rules' own rate stands above both.
TEST_F(ReadingTable, TheGapIsMeasuredAtTheOpenVideosFrameRate) {
  AddRow("00:00:01:000", "00:00:02:930", "a");
  AddRow("00:00:03:000", "00:00:05:000", "b");  // 70 ms after the first
  ASSERT_EQ(Text(ids::kFrameRateList), "29.971");
  const auto gapLimit = [this] {
    for (const readability::Problem& p : timing::CheckReading(dlg))
      if (p.kind == readability::ProblemKind::Gap) return p.limit;
    return std::int64_t{-1};
  };
  EXPECT_EQ(gapLimit(), -1);  // 70 ms is more than 67
  const struct {
    int code;
    const char* reply;
    std::int64_t limit;
  } cases[] = {
      {playback::kPlaybackOk, "25000", 80},            // a PAL video
      {playback::kPlaybackOk, "29970", -1},            // NTSC: 67 ms
      {playback::kPlaybackOk, "0", -1},                // a rate the video does not give
      {playback::kPlaybackUnknownAlias, "25000", -1},  // no video open
  };
  for (const auto& c : cases) {
    kr_test::RecordingDevice device;
    device.answers["status kirvo frame rate"] = {c.code, c.reply};
    EXPECT_EQ(gapLimit(), c.limit) << c.reply << " " << c.code;
  }
  kr_test::RecordingDevice device;
  device.answers["status kirvo frame rate"] = {playback::kPlaybackOk, "25000"};
  readability::RuleChoice own = timing::CurrentRuleChoice();
  own.rules.gapFrameRate = 30000;
  timing::SetReadingRules(dlg, own);
  EXPECT_EQ(gapLimit(), -1);
}

TEST_F(ReadingTable, TheCheckDialogListsAtMostAHundredThousandAndCountsThemAll) {
  // Rows 0.1 s long, a second apart: each is too short and read too fast.
  entries::BeginAppendEntries(dlg, 60000, 60000 * 30);
  char start[entries::kTimeTextSize], end[entries::kTimeTextSize];
  for (int i = 0; i < 60000; ++i) {
    entries::FormatColonTimeText(i / 3600, i / 60 % 60, i % 60, 0, start);
    entries::FormatColonTimeText(i / 3600, i / 60 % 60, i % 60, 100, end);
    entries::AppendEntry(dlg, i, start, end, "ab");
  }
  entries::EndAppendEntries(dlg);
  Command(ids::kMenuCheckReading);
  plat::Window d = timing::ReadingCheckDialog();
  ASSERT_NE(d, nullptr);
  const int listed = plat::ListRowCount(plat::GetDlgItem(d, ids::kCheckList));
  const std::string summary = plat::WindowText(plat::GetDlgItem(d, ids::kCheckSummary));
  plat::UserClick(plat::GetDlgItem(d, ids::kCheckClose));
  EXPECT_EQ(listed, 100000);
  EXPECT_EQ(summary, "問題 120000件 (60000行)、最初の100000件を表示。選ぶとその行を表示します。");
}

TEST_F(ReadingTable, EachMendIsOneUndoStepAndSaysHowManyRowsItChanged) {
  AddRow("00:00:01:000", "00:00:01:200", "a");
  AddRow("00:00:01:500", "00:00:03:000", "b");
  AddRow("00:00:02.900", "00:00:04:000", "c");
  AddRow("00:00:04:050", "00:00:06:000", "d");
  const std::vector<std::string> before = Ends();

  Command(ids::kMenuLengthenShort);
  // Lengthened as far as the next start less 67 ms (2 frames at 29.971).
  EXPECT_EQ(OnlyMessage(), "1行を直しました。");
  EXPECT_EQ(Cell(0, entries::kEndColumn), "00:00:01:433");
  ASSERT_TRUE(entries::UndoEntries(dlg));
  EXPECT_EQ(Ends(), before);

  Command(ids::kMenuShortenOverlaps);
  EXPECT_EQ(OnlyMessage(), "1行を直しました。");
  EXPECT_EQ(Cell(1, entries::kEndColumn), "00:00:02:833");
  EXPECT_EQ(Cell(1, entries::kStartColumn), "00:00:01:500");
  Command(ids::kMenuOpenGaps);
  EXPECT_EQ(OnlyMessage(), "1行を直しました。");
  EXPECT_EQ(Cell(2, entries::kEndColumn), "00:00:03:983");
  ASSERT_TRUE(entries::UndoEntries(dlg));
  ASSERT_TRUE(entries::UndoEntries(dlg));
  EXPECT_EQ(Ends(), before);

  // Nothing to mend: said so, and no step.
  Command(ids::kMenuRemoveEmpty);
  EXPECT_EQ(OnlyMessage(), "直す行はありません。");
}

TEST_F(ReadingTable, WithRowsSelectedOnlyThoseAreMendedAndTheEndKeepsItsForm) {
  AddRow("00:00:01:000", "00:00:01.100", "a");
  AddRow("00:00:05:000", "00:00:05:100", "b");
  AddRow("00:00:09:000", "00:00:09:100", "c");
  SelectRows({0, 2});
  EXPECT_EQ(timing::LengthenShortRows(dlg), 2);
  EXPECT_EQ(Cell(0, entries::kEndColumn), "00:00:01.833");  // the dot form stays
  EXPECT_EQ(Cell(1, entries::kEndColumn), "00:00:05:100");
  EXPECT_EQ(Cell(2, entries::kEndColumn), "00:00:09:833");
}

TEST_F(ReadingTable, RemovingEmptyRowsIsOneStepThatUndoGivesBack) {
  AddRow("00:00:01:000", "00:00:02:000", "a");
  AddRow("00:00:03:000", "00:00:04:000", " ");
  AddRow("00:00:05:000", "00:00:06:000", "<i></i>");
  AddRow("00:00:07:000", "00:00:08:000", "d");
  EXPECT_EQ(timing::RemoveEmptyRows(dlg), 2);
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Cell(1, entries::kTextColumn), "d");
  ASSERT_TRUE(entries::UndoEntries(dlg));
  ASSERT_EQ(Rows(), 4);
  EXPECT_EQ(Cell(2, entries::kTextColumn), "<i></i>");
}

TEST_F(ReadingTable, TheRulesDialogChoosesAPresetOrTheAuthorsOwnAndKeepsThem) {
  std::string cpsShown;
  host.ScriptDialog("IDD_READRULES", [&](plat::Window d) {
    plat::UserSelectCombo(plat::GetDlgItem(d, ids::kRulesPreset), 1);
    cpsShown = plat::WindowText(plat::GetDlgItem(d, ids::kRulesCps));
    plat::UserClick(plat::GetDlgItem(d, ids::kRulesOk));
  });
  Command(ids::kMenuReadingRules);
  EXPECT_EQ(cpsShown, "17.0");
  EXPECT_EQ(timing::CurrentRuleChoice().key, "en");
  EXPECT_EQ(timing::CurrentRuleChoice().rules, readability::FindPreset("en")->rules);
  EXPECT_EQ(settings::LoadSettingsFile(settings::SettingsFilePath()).ini.Get("readability", "preset"), "en");

  // A preset's figure changed by hand is the author's own rule set.
  host.ScriptDialog("IDD_READRULES", [&](plat::Window d) {
    plat::UserEditText(plat::GetDlgItem(d, ids::kRulesCps), "12.5");
    plat::UserClick(plat::GetDlgItem(d, ids::kRulesOk));
  });
  Command(ids::kMenuReadingRules);
  EXPECT_EQ(timing::CurrentRuleChoice().key, "own");
  EXPECT_EQ(timing::CurrentRuleChoice().rules.cpsTenths, 125u);
  EXPECT_EQ(timing::CurrentRuleChoice().rules.maxLineChars, 42u);
  // The next start reads them back.
  const settings::Ini ini = settings::LoadSettingsFile(settings::SettingsFilePath()).ini;
  EXPECT_EQ(ini.Get("readability", "preset"), "own");
  EXPECT_EQ(ini.Get("readability", "cps"), "12.5");
  EXPECT_EQ(readability::RulesFromIni(ini).rules, timing::CurrentRuleChoice().rules);

  // A field without a figure is named, and nothing changes.
  host.ScriptDialog("IDD_READRULES", [&](plat::Window d) {
    plat::UserEditText(plat::GetDlgItem(d, ids::kRulesLines), "");
    plat::UserClick(plat::GetDlgItem(d, ids::kRulesOk));
    plat::UserClick(plat::GetDlgItem(d, 2));
  });
  const readability::RuleChoice kept = timing::CurrentRuleChoice();
  Command(ids::kMenuReadingRules);
  EXPECT_EQ(OnlyMessage(), "行数に数字を入力して下さい。");
  EXPECT_EQ(timing::CurrentRuleChoice().rules, kept.rules);
}

TEST_F(ReadingTable, ADamagedSettingsFileIsSetAsideWithAMessage) {
  const std::string path = settings::SettingsFilePath();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "not settings at all\n";
  timing::LoadReadingRules(dlg);
  host.RunPosted();
  EXPECT_NE(OnlyMessage().find(path + ".damaged"), std::string::npos);
  EXPECT_EQ(timing::CurrentRuleChoice().rules, readability::FindPreset("ja")->rules);
  std::filesystem::remove(path + ".damaged");
}

}  // namespace
