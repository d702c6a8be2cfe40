// The document and the settings that each main dialog holds: two dialogs at once
// keep their own file, unsaved state, history, encoding, settings and observers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "formats/microdvd.h"
#include "formats/subrip.h"
#include "tests/support/main_fixture.h"
#include "ui/ids.h"
#include "ui/resources.h"

namespace {

std::vector<plat::Window> g_told;
void Told(plat::Window dlg) { g_told.push_back(dlg); }

class DocumentTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    other = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
    ASSERT_NE(other, nullptr);
    g_told.clear();
  }
  void TearDown() override {
    plat::DestroyDialog(other);
    MainDialogTest::TearDown();
  }
  plat::Window other = nullptr;
};

TEST_F(DocumentTest, EachDialogKeepsItsOwnDocumentAndSettings) {
  AddRow("00:00:01:000", "00:00:02:000", "one");
  entries::SetEntryTableDocument(
      dlg, "/tmp/a.srt", subfiles::EncodingOfCharset("CP932"),
      entries::FileLayout{&subfiles::subrip::kFormat, subfiles::LineEnds::Lf, std::string()});
  entries::SettingsOf(dlg).outputFormat = &subfiles::subrip::kFormat;
  entries::SettingsOf(dlg).detectEncoding = false;

  EXPECT_EQ(entries::GetEntryCount(other), 0);
  EXPECT_FALSE(entries::HasUnsavedChanges(other));
  EXPECT_EQ(entries::EntryTableFile(other), "");
  EXPECT_EQ(entries::EntryTableLayout(other).format, nullptr);
  EXPECT_EQ(entries::GetTableEncoding(other).label, entries::SystemEncoding().label);
  EXPECT_EQ(entries::DocumentOf(other).history.UndoCount(), 0u);
  EXPECT_EQ(entries::SettingsOf(other).outputFormat, &subfiles::microdvd::kFormat);
  EXPECT_TRUE(entries::SettingsOf(other).detectEncoding);

  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
  EXPECT_EQ(entries::EntryTableFile(dlg), "/tmp/a.srt");
  EXPECT_EQ(entries::GetTableEncoding(dlg).label, subfiles::EncodingOfCharset("CP932").label);
  EXPECT_EQ(entries::DocumentOf(dlg).history.UndoCount(), 1u);
  // An undo in the other dialog has nothing to take.
  EXPECT_FALSE(entries::UndoEntries(other));
  EXPECT_EQ(entries::GetEntryCount(dlg), 1);
}

// Observers are told of their own dialog's changes, once an edit has ended, in the
// order they were added, and no more once removed.
TEST_F(DocumentTest, ObserversFollowTheirOwnDialogsChanges) {
  entries::AddDocumentObserver(dlg, Told);
  entries::AddDocumentObserver(dlg, Told);  // once only
  entries::AppendEntry(other, 0, "00:00:01:000", "00:00:02:000", "elsewhere");
  EXPECT_TRUE(g_told.empty());

  entries::BeginEntryEdit(dlg);
  entries::AppendEntry(dlg, 0, "00:00:01:000", "00:00:02:000", "a");
  entries::AppendEntry(dlg, 1, "00:00:03:000", "00:00:04:000", "b");
  EXPECT_TRUE(g_told.empty());
  entries::EndEntryEdit(dlg);
  EXPECT_EQ(g_told, std::vector<plat::Window>{dlg});

  entries::UndoEntries(dlg);
  entries::SetUnsavedChanges(dlg, false);
  EXPECT_EQ(g_told.size(), 3u);

  entries::RemoveDocumentObserver(dlg, Told);
  entries::RedoEntries(dlg);
  EXPECT_EQ(g_told.size(), 3u);
}

}  // namespace
