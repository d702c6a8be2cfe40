// Autosave and recovery on the main dialog in the headless host, the timer ticked by
// hand: the recovery file follows unsaved changes, and a start after a crash offers
// the rows back byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "entries/entry_table.h"
#include "platform/codepage.h"
#include "platform/view.h"
#include "subfiles/autosave.h"
#include "subfiles/recovery.h"
#include "tests/subfiles/support.h"
#include "tests/support/main_fixture.h"

namespace {

namespace fs = std::filesystem;
using plat::Lit;

class AutosaveTest : public MainDialogTest {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz) savedTz = tz;
    hadTz = tz != nullptr;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    subfiles::UseRecoveryFolder(Folder());
    MainDialogTest::SetUp();
  }
  void TearDown() override {
    if (dlg) subfiles::StopAutosave(dlg, false);
    subfiles::UseRecoveryFolder("");
    MainDialogTest::TearDown();
    if (hadTz) {
      ::setenv("TZ", savedTz.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  std::string Folder() const { return (fs::path(dir.path()) / "kirvo-ridaziz").string(); }
  void Tick() {
    plat::FireTimer(dlg, ids::kAutosaveTimer);
    subfiles::FlushRecovery();
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Folder()))
      if (e.path().extension() == ".krr") out.push_back(e.path().string());
    return out;
  }
  // The editor ends without a word, as a crash or a kill would, and starts again.
  void CrashAndRestart() {
    subfiles::StopAutosave(dlg, true);
    plat::DestroyDialog(dlg);
    host.messageBoxes.clear();
    dlg = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
    host.RunPosted();  // where the dialog's loop starts, once it shows
  }
  // The question names the file's time (set by hand in the tests, read in UTC).
  static std::string Question(const std::string& holds) {
    return std::string(Lit("前回保存されなかった作業があります。復元しますか？")) + "\n" + holds;
  }
  std::vector<std::vector<std::string>> AllCells() const {
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < Rows(); ++r) out.push_back({Cell(r, 1), Cell(r, 2), Cell(r, 3)});
    return out;
  }

  subfiles_test::TempDir dir;
  std::string savedTz;
  bool hadTz = false;
};

TEST_F(AutosaveTest, UnsavedRowsAreWrittenOnTheTickAndRemovedByASave) {
  EXPECT_EQ(plat::TimerPeriod(dlg, ids::kAutosaveTimer), 60000u);
  Tick();
  EXPECT_TRUE(Files().empty());  // nothing unsaved, nothing written
  AddRow("00:00:01:000", "00:00:02:000", "first");
  EXPECT_TRUE(Files().empty());  // not before the tick
  Tick();
  ASSERT_EQ(Files().size(), 1u);
  subfiles::RecoveryImage image;
  ASSERT_TRUE(subfiles::ReadRecoveryFile(Files()[0], &image));
  ASSERT_EQ(image.rows.Count(), 1u);
  EXPECT_EQ(image.rows.Cell(0, 3), "first");

  host.AnswerChooser(dir.File("saved.srt"));
  Command(ids::kMenuSaveAs);
  subfiles::FlushRecovery();
  EXPECT_TRUE(Files().empty());
  // Changed again and undone back to the saved table: no file either.
  AddRow("00:00:03:000", "00:00:04:000", "second");
  Tick();
  EXPECT_EQ(Files().size(), 1u);
  Command(ids::kMenuUndo);
  subfiles::FlushRecovery();
  EXPECT_TRUE(Files().empty());
}

// A write that fails (here: a folder stands where the file goes) is tried again at
// the next tick although the table has not changed since.
TEST_F(AutosaveTest, AFailedWriteIsTriedAgain) {
  AddRow("00:00:01:000", "00:00:02:000", "kept");
  const std::string path = subfiles::RecoveryFilePath();
  fs::create_directory(path);
  Tick();
  EXPECT_TRUE(subfiles::RecoveryWriteFailed());
  fs::remove(path);
  Tick();
  EXPECT_FALSE(subfiles::RecoveryWriteFailed());
  subfiles::RecoveryImage image;
  ASSERT_TRUE(subfiles::ReadRecoveryFile(path, &image));
  EXPECT_EQ(image.rows.Cell(0, 3), "kept");
}

TEST_F(AutosaveTest, AStartAfterACrashOffersTheRowsBackExactly) {
  const std::string odd = std::string("\x81\x40 \xFF\r\nline") + '\0' + "\t end";
  AddRow("00:00:01:000", "00:00:02.500", odd);
  AddRow("17599:00:00:000", "", "");
  const auto cells = AllCells();
  ASSERT_EQ(cells[0][2], odd);
  Tick();
  subfiles_test::SetWrittenAt(Files()[0], 1766264705);
  host.AnswerMessageBox(plat::kIdCancel);
  CrashAndRestart();
  // Declined: the file stays and is offered again at the next start. The second
  // line says what it holds.
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(LastBox().text, Question(Lit("無題（2025/12/20 21:05:05 の自動保存、2 行）")));
  EXPECT_EQ(LastBox().owner, dlg);
  EXPECT_EQ(LastBox().flags, plat::kMbOkCancel);  // OK is the default: nothing is lost either way
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(Files().size(), 1u);

  host.AnswerMessageBox(plat::kIdOk);
  CrashAndRestart();
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(AllCells(), cells);
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
  EXPECT_EQ(plat::WindowText(dlg), "*Kirvo Ridaziz");
  // Where the history starts: no undo takes the rows away again.
  EXPECT_FALSE(plat::IsMenuItemEnabled(plat::GetMenu(dlg), ids::kMenuUndo));
  Command(ids::kMenuUndo);
  EXPECT_EQ(AllCells(), cells);
  // A change and its undo come back to the restored table, still unsaved and kept.
  AddRow("00:00:05:000", "00:00:06:000", "more");
  Tick();
  Command(ids::kMenuUndo);
  EXPECT_EQ(AllCells(), cells);
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
  Tick();
  subfiles::RecoveryImage kept;
  ASSERT_TRUE(subfiles::ReadRecoveryFile(Files()[0], &kept));
  EXPECT_EQ(kept.rows.Count(), cells.size());
  // The file is this editor's now, until a save or a discard.
  EXPECT_EQ(Files().size(), 1u);
  host.AnswerMessageBox(plat::kIdOk);
  Command(ids::kMenuNew);
  subfiles::FlushRecovery();
  EXPECT_TRUE(Files().empty());
}

TEST_F(AutosaveTest, TheRecoveredTableKeepsItsFile) {
  const std::string path = dir.File("movie.srt");
  subfiles_test::WriteFile(path, "1\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n\r\n");
  host.AnswerChooser(path);
  Command(ids::kMenuOpen);
  AddRow("00:00:03:000", "00:00:04:000", "added");
  Tick();
  subfiles_test::SetWrittenAt(Files()[0], 1700000000);
  CrashAndRestart();
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(LastBox().text, Question(plat::Utf8ToCodePage(path) + Lit("（2023/11/14 22:13:20 の自動保存、2 行）")));
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(entries::EntryTableFile(dlg), path);
  EXPECT_EQ(plat::WindowText(dlg), "*movie.srt - Kirvo Ridaziz");
}

// Several editors killed with unsaved rows: a start offers each file in turn, newest
// first; Cancel goes on to the next, OK loads that one and the rest wait for the
// next start, which offers them again.
TEST_F(AutosaveTest, EveryFileLeftBehindIsOfferedInTurnNewestFirst) {
  std::map<std::string, std::string> fileOf;  // the row's text to the file that holds it
  const struct {
    const char* text;
    std::int64_t writtenAt;
  } editors[] = {{"older", 1700000000}, {"newest", 1700000200}, {"middle", 1700000100}};
  std::size_t left = 0;
  for (const auto& e : editors) {
    AddRow("00:00:01:000", "00:00:02:000", e.text);
    Tick();
    fileOf[e.text] = subfiles::RecoveryFilePath();
    subfiles_test::SetWrittenAt(fileOf[e.text], e.writtenAt);
    ++left;
    for (std::size_t i = 0; i < left; ++i) host.AnswerMessageBox(plat::kIdCancel);
    CrashAndRestart();
    EXPECT_EQ(host.messageBoxes.size(), left);
    EXPECT_EQ(Rows(), 0);
  }
  EXPECT_EQ(Files().size(), 3u);
  const std::vector<std::string> newestFirst = {Question(Lit("無題（2023/11/14 22:16:40 の自動保存、1 行）")),
                                                Question(Lit("無題（2023/11/14 22:15:00 の自動保存、1 行）")),
                                                Question(Lit("無題（2023/11/14 22:13:20 の自動保存、1 行）"))};
  ASSERT_EQ(host.messageBoxes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(host.messageBoxes[i].text, newestFirst[i]) << i;

  host.AnswerMessageBox(plat::kIdCancel);
  host.AnswerMessageBox(plat::kIdOk);
  CrashAndRestart();
  ASSERT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_EQ(host.messageBoxes[1].text, newestFirst[1]);
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 3), "middle");  // the second offered: one table an editor
  EXPECT_EQ(subfiles::RecoveryFilePath(), fileOf["middle"]);

  // This editor is killed too: the next start offers all three again.
  for (int i = 0; i < 3; ++i) host.AnswerMessageBox(plat::kIdCancel);
  CrashAndRestart();
  EXPECT_EQ(host.messageBoxes.size(), 3u);
  EXPECT_EQ(Rows(), 0);
  // Taken and saved: that file goes, the others stay.
  host.AnswerMessageBox(plat::kIdOk);
  CrashAndRestart();
  EXPECT_EQ(Cell(0, 3), "newest");
  host.AnswerChooser(dir.File("saved.srt"));
  Command(ids::kMenuSaveAs);
  subfiles::FlushRecovery();
  EXPECT_EQ(Files().size(), 2u);
  EXPECT_FALSE(fs::exists(fileOf["newest"]));
}

TEST_F(AutosaveTest, LeavingTheEditorRemovesTheFile) {
  AddRow("00:00:01:000", "00:00:02:000", "x");
  Tick();
  ASSERT_EQ(Files().size(), 1u);
  host.AnswerMessageBox(plat::kIdCancel);
  Command(plat::kIdCancel);
  EXPECT_EQ(Files().size(), 1u);  // still running
  host.AnswerMessageBox(plat::kIdOk);  // discard
  Command(plat::kIdCancel);
  EXPECT_TRUE(plat::IsDialogEnded(dlg));
  EXPECT_TRUE(Files().empty());
}

TEST_F(AutosaveTest, ATerminationRequestWritesTheRowsAtOnce) {
  AddRow("00:00:01:000", "00:00:02:000", "before the tick");
  subfiles::AutosaveNow(dlg);
  ASSERT_EQ(Files().size(), 1u);
  subfiles::RecoveryImage image;
  ASSERT_TRUE(subfiles::ReadRecoveryFile(Files()[0], &image));
  EXPECT_EQ(image.rows.Cell(0, 3), "before the tick");
}

}  // namespace
