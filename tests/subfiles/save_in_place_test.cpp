// 上書き保存 through the main dialog: a file saved in place keeps the format it was
// read in, its encoding, byte order mark and line ends, whatever 設定 says; a table
// of no file, of a file whose format is not known, or merged from files of two
// formats asks with the save chooser; 名前をつけて保存 writes the setting's format.
#include <gtest/gtest.h>

#include <string>

#include "encoding/codepage.h"
#include "encoding/encoding.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "formats/microdvd.h"
#include "formats/subrip.h"
#include "subfiles/saving.h"
#include "tests/subfiles/support.h"
#include "tests/support/main_fixture.h"

namespace {

using subfiles_test::FileBytes;
using subfiles_test::ReadFile;
using subfiles_test::Standard;
using subfiles_test::WriteFile;

class SaveInPlaceTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    plat::ComboSetCurSel(Item(ids::kFrameRateList), 5);  // 25: every frame a whole millisecond count
  }
  void Open(const std::string& path) {
    host.AnswerChooser(path);
    Command(ids::kMenuOpen);
  }
  // 登録 of a row from 3 s to 4 s with the text b.
  void RegisterRow() {
    SetText(ids::kStartSeconds, "03");
    SetText(ids::kEndSeconds, "04");
    SetText(ids::kText, "b");
    Click(ids::kRegister);
  }
  // Ctrl+S; true when it saved without asking for a name.
  bool SaveInPlace() {
    host.choosers.clear();
    host.messageBoxes.clear();
    Command(ids::kMenuSave);
    return host.choosers.empty() && !host.messageBoxes.empty() && LastBox().text == plat::Lit("保存完了。");
  }
  bool Checked(int id) const { return plat::IsMenuItemChecked(plat::GetMenu(dlg), id); }
  subfiles_test::TempDir dir;
};

// Each file dropped, a row registered, 設定 set to the other format, Ctrl+S: the file
// has its own format, encoding, mark and line ends, with the new row; a 2 ms entry
// keeps its length.
TEST_F(SaveInPlaceTest, KeepsTheFormatEncodingMarkAndLineEndsOfItsFile) {
  const struct {
    const char* name;
    const char* file;
    bool subRip;
    const char* encoding;
    std::string text;   // UTF-8, as read
    std::string saved;  // UTF-8, as saved after the row of 3 s to 4 s
  } cases[] = {
      {"SubRip, CR LF", "movie.srt", true, "UTF-8", "1\r\n00:00:01,000 --> 00:00:01,002\r\nポケット\r\n\r\n",
       "1\r\n00:00:01,000 --> 00:00:01,002\r\nポケット\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nb\r\n\r\n"},
      {"MicroDVD, CR LF", "movie.sub", false, "UTF-8", "{25}{50}ポケット\r\n", "{25}{50}ポケット\r\n{75}{100}b\r\n"},
      {"SubRip, UTF-16LE with mark, LF", "movie.srt", true, "UTF-16LE (BOM)",
       "1\n00:00:01,000 --> 00:00:01,002\nポケット\n\n",
       "1\n00:00:01,000 --> 00:00:01,002\nポケット\n\n2\n00:00:03,000 --> 00:00:04,000\nb\n\n"},
      {"SubRip, UTF-16BE with mark, CR LF", "movie.srt", true, "UTF-16BE (BOM)",
       "1\r\n00:00:01,000 --> 00:00:02,000\r\nポケット\r\n\r\n",
       "1\r\n00:00:01,000 --> 00:00:02,000\r\nポケット\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nb\r\n\r\n"},
      {"MicroDVD, UTF-8 with mark, LF", "movie.txt", false, "UTF-8 (BOM)", "{25}{50}ポケット|十円玉\n",
       "{25}{50}ポケット|十円玉\n{75}{100}b\n"},
      {"MicroDVD, UTF-8, LF", "movie.sub", false, "UTF-8", "{25}{50}ポケット|十円玉\n{125}{150}c\n",
       "{25}{50}ポケット|十円玉\n{125}{150}c\n{75}{100}b\n"},
      {"SubRip, Shift_JIS, LF", "movie.srt", true, "Shift_JIS (CP932)",
       "1\n00:00:01,000 --> 00:00:03,000\nソフトウェアの表示が可能です。\n\n"
       "2\n00:00:04,000 --> 00:00:06,000\nポケットに十円玉が入っている。\n早く来て！\n\n",
       "1\n00:00:01,000 --> 00:00:03,000\nソフトウェアの表示が可能です。\n\n"
       "2\n00:00:04,000 --> 00:00:06,000\nポケットに十円玉が入っている。\n早く来て！\n\n"
       "3\n00:00:03,000 --> 00:00:04,000\nb\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.file);
    WriteFile(path, FileBytes(c.encoding, c.text));
    plat::UserDropFiles(dlg, {path});
    ASSERT_EQ(LastBox().text, plat::Lit("読み込み完了。"));
    ASSERT_EQ(entries::EntryTableFile(dlg), path);
    ASSERT_EQ(entries::GetTableEncoding(dlg).label, c.encoding);
    // The setting names the other format: a save in place does not follow it.
    Command(c.subRip ? ids::kMenuMicroDvd : ids::kMenuSubRip);
    RegisterRow();
    EXPECT_TRUE(SaveInPlace());
    EXPECT_EQ(ReadFile(path), FileBytes(c.encoding, c.saved));
    EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
    // The setting is as the user left it.
    EXPECT_EQ(Checked(ids::kMenuSubRip), !c.subRip);
    EXPECT_EQ(entries::SettingsOf(dlg).outputFormat,
              c.subRip ? &subfiles::microdvd::kFormat : &subfiles::subrip::kFormat);
  }
}

// 名前をつけて保存 writes the setting's format, in the table's encoding and line ends;
// the file saved is the table's from then on, and a save in place keeps its format.
TEST_F(SaveInPlaceTest, SaveAsWritesTheSettingsFormatAndInPlaceFollowsTheFileWritten) {
  const std::string srt = dir.File("movie.srt");
  WriteFile(srt, "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n");
  plat::UserDropFiles(dlg, {srt});
  Command(ids::kMenuMicroDvd);
  const std::string sub = dir.File("movie.sub");
  host.AnswerChooser(sub);
  Command(ids::kMenuSaveAs);
  EXPECT_EQ(ReadFile(sub), "{25}{50}first\n");
  EXPECT_EQ(entries::EntryTableFile(dlg), sub);
  Command(ids::kMenuSubRip);
  RegisterRow();
  EXPECT_TRUE(SaveInPlace());
  EXPECT_EQ(ReadFile(sub), "{25}{50}first\n{75}{100}b\n");
  EXPECT_EQ(ReadFile(srt), "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n");
}

// Rows of a SubRip file appended to a MicroDVD table: Ctrl+S asks for a name and a
// format, until the append is undone; the name chosen is the table's file from then
// on, in the format written. A file of the table's own format appended leaves the
// save in place.
TEST_F(SaveInPlaceTest, AMergeOfTwoFormatsAsksWithTheChooser) {
  const std::string sub = dir.File("movie.sub");
  const std::string srt = dir.File("more.srt");
  WriteFile(sub, "{25}{50}first\r\n");
  WriteFile(srt, "1\r\n00:00:03,000 --> 00:00:03,002\r\nsecond\r\n\r\n");
  plat::UserDropFiles(dlg, {sub});
  Open(srt);
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(entries::EntryTableFile(dlg), sub);  // the table still stands for its file
  EXPECT_FALSE(SaveInPlace());
  ASSERT_EQ(host.choosers.size(), 1u);
  EXPECT_EQ(host.choosers[0].request.kind, plat::ChooserKind::Save);
  EXPECT_TRUE(host.messageBoxes.empty());  // cancelled: nothing written, nothing said
  EXPECT_EQ(ReadFile(sub), "{25}{50}first\r\n");

  // Undone, the table is its file's alone again; redone, merged again.
  Command(ids::kMenuUndo);
  EXPECT_TRUE(SaveInPlace());
  EXPECT_EQ(ReadFile(sub), "{25}{50}first\r\n");
  Command(ids::kMenuRedo);
  EXPECT_FALSE(SaveInPlace());
  EXPECT_EQ(host.choosers.size(), 1u);

  // Saved under a name in the setting's format, the table is that file's.
  Command(ids::kMenuSubRip);
  const std::string both = dir.File("both.srt");
  host.AnswerChooser(both);
  EXPECT_FALSE(SaveInPlace());
  EXPECT_EQ(LastBox().text, plat::Lit("保存完了。"));
  EXPECT_EQ(entries::EntryTableFile(dlg), both);
  Command(ids::kMenuMicroDvd);
  RegisterRow();
  EXPECT_TRUE(SaveInPlace());
  EXPECT_EQ(ReadFile(both),
            "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n2\r\n00:00:03,000 --> 00:00:03,002\r\nsecond\r\n\r\n"
            "3\r\n00:00:03,000 --> 00:00:04,000\r\nb\r\n\r\n");

  // Another SubRip file appended: one format still, saved in place.
  Open(srt);
  EXPECT_FALSE(entries::EntryTableMerged(dlg));
  EXPECT_TRUE(SaveInPlace());
  EXPECT_EQ(Rows(), 4);
}

// A table of no file asks with the chooser: rows typed, a table emptied by 新規, a
// file read only in part.
TEST_F(SaveInPlaceTest, ATableOfNoFileAsksWithTheChooser) {
  RegisterRow();
  EXPECT_FALSE(SaveInPlace());
  EXPECT_EQ(host.choosers.size(), 1u);

  const std::string srt = dir.File("movie.srt");
  WriteFile(srt, "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n");
  host.AnswerMessageBox(plat::kIdOk);
  plat::UserDropFiles(dlg, {srt});
  Command(ids::kMenuNew);
  RegisterRow();
  EXPECT_FALSE(SaveInPlace());
  EXPECT_EQ(host.choosers.size(), 1u);

  const std::string broken = dir.File("broken.srt");
  WriteFile(broken, "1\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n\r\n\r\n2\r\nnot a time\r\n");
  host.AnswerMessageBox(plat::kIdOk);
  plat::UserDropFiles(dlg, {broken});
  EXPECT_FALSE(SaveInPlace());
  EXPECT_EQ(host.choosers.size(), 1u);
  EXPECT_EQ(ReadFile(broken), "1\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n\r\n\r\n2\r\nnot a time\r\n");
}

}  // namespace
