// Autosave and recovery on the main dialog in the headless host, the timer ticked by
// hand: the recovery file follows unsaved changes, and a start after a crash offers
// the rows back byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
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
    subfiles::UseRecoveryFolder(Folder());
    MainDialogTest::SetUp();
  }
  void TearDown() override {
    if (dlg) subfiles::StopAutosave(dlg, false);
    subfiles::UseRecoveryFolder("");
    MainDialogTest::TearDown();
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
  }
  std::vector<std::vector<std::string>> AllCells() const {
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < Rows(); ++r) out.push_back({Cell(r, 1), Cell(r, 2), Cell(r, 3)});
    return out;
  }

  subfiles_test::TempDir dir;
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

TEST_F(AutosaveTest, AStartAfterACrashOffersTheRowsBackExactly) {
  const std::string odd = std::string("\x81\x40 \xFF\r\nline") + "\t end";
  AddRow("00:00:01:000", "00:00:02.500", odd);
  AddRow("17599:00:00:000", "", "");
  const auto cells = AllCells();
  Tick();
  host.AnswerMessageBox(plat::kIdCancel);
  CrashAndRestart();
  // Declined: the file stays and is offered again at the next start.
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(LastBox().text, Lit("前回保存されなかった作業があります。復元しますか？"));
  EXPECT_EQ(LastBox().flags, plat::kMbOkCancel);  // OK is the default: nothing is lost either way
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(Files().size(), 1u);

  host.AnswerMessageBox(plat::kIdOk);
  CrashAndRestart();
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(AllCells(), cells);
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
  EXPECT_EQ(plat::WindowText(dlg), "*Kirvo Ridaziz");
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
  CrashAndRestart();
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(entries::EntryTableFile(dlg), path);
  EXPECT_EQ(plat::WindowText(dlg), "*movie.srt - Kirvo Ridaziz");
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
