// Opening, dropping and saving through the main dialog on the headless host.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "formats/subtitle_format.h"
#include "subfiles/opening.h"
#include "subfiles/saving.h"
#include "tests/subfiles/support.h"
#include "tests/support/corpus.h"
#include "tests/support/main_fixture.h"
#include "winapi/view.h"

namespace {

namespace fs = std::filesystem;
using subfiles_test::ReadFile;
using subfiles_test::WriteFile;

// The second text spans two lines, so a load has to keep a line break inside a cell; it is
// expected back as "second\r\nline".
const char* const kSubRipTwo =
    "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n"
    "2\r\n00:00:03,000 --> 00:00:04,000\r\nsecond\r\nline\r\n\r\n";
const char* const kMicroDvdThree = "{25}{50}a\n{75}{100}b|c\n{125}{150}d\n";

// Puts an expected literal through plat::Lit, so that it compares equal to the text the message
// boxes record.
std::string Msg(const char* text) { return plat::Lit(text); }

// Records the redraw lock while rows arrive.
class LockWatch : public plat::DialogView {
 public:
  // One call may bring many rows, so calls and rows are counted apart. Rows that arrive while no
  // window is locked are added to unlockedInserts, which should stay 0 during a load.
  void RowsInserted(plat::Window, int, int count) override {
    ++inserts;
    rows += count;
    if (plat::LockedWindow() == nullptr) unlockedInserts += count;
  }
  // Kept in order, so a single suspend and resume reads as {true, false}; a lock taken again for
  // each row would show as a longer list.
  void RedrawLockChanged(plat::Window, bool locked) override { locks.push_back(locked); }
  void TextChanged(plat::Window) override {}
  void CheckChanged(plat::Window) override {}
  void ComboChanged(plat::Window) override {}
  void RowsRemoved(plat::Window, int, int) override {}
  void RowsReset(plat::Window) override {}
  void CellChanged(plat::Window, int, int) override {}
  void SelectionChanged(plat::Window) override {}
  void ColumnsChanged(plat::Window) override {}
  void TrackbarChanged(plat::Window) override {}
  void MenuChanged(plat::Window) override {}
  void IconChanged(plat::Window) override {}
  void PlacementChanged(plat::Window) override {}
  void Repaint(plat::Window) override {}
  int inserts = 0;  // calls
  int rows = 0;
  // Counts rows, not calls, that came in without the redraw lock.
  int unlockedInserts = 0;
  std::vector<bool> locks;
};

// Shared by the opening, dropping and saving tests: a dialog on the headless host, a temporary
// folder, and helpers that queue an answer before running the command that asks for it.
class SubtitleFilesTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    // Saves take their format from this setting and not from the file name, so it is fixed here;
    // tests that need SubRip switch it through the menu.
    entries::SettingsOf(dlg).outputFormat = &subfiles::microdvd::kFormat;
  }
  void Open(const std::string& path) {
    // The chooser is answered from inside the command, so the answer must be queued first.
    host.AnswerChooser(path);
    EXPECT_EQ(Command(ids::kMenuOpen), plat::kTrue);
  }
  void Save(const std::string& path) {
    // Only the chooser is answered here. A refusal or failure shows up in the last message box,
    // which the caller checks.
    host.AnswerChooser(path);
    Command(ids::kMenuSaveAs);
  }
  // Index -1 leaves the list with no selection, which the dialog treats as no frame rate chosen.
  void NoFrameRate() { plat::ComboSetCurSel(Item(ids::kFrameRateList), -1); }
  std::vector<std::string> Column(int col) const {
    std::vector<std::string> out;
    for (int r = 0; r < Rows(); ++r) out.push_back(Cell(r, col));
    return out;
  }
  // The one chooser shown so far asked for what is given.
  void ExpectChooser(plat::ChooserKind kind, const std::vector<plat::FileFilter>& filters, const char* defaultExtension,
                     unsigned flags) {
    // host.choosers grows with each chooser shown, so a test that checks a second one must clear
    // the list first.
    ASSERT_EQ(host.choosers.size(), 1u);
    ExpectChooserRequest(0, kind, filters, defaultExtension, flags);
  }
  void ExpectBox(const char* text, const char* caption) {
    EXPECT_EQ(LastBox().text, Msg(text));
    EXPECT_EQ(LastBox().caption, Msg(caption));
    EXPECT_EQ(LastBox().flags, plat::kMbOk);
  }
  subfiles_test::TempDir dir;
};

// ---- Opening ------------------------------------------------------------------------

TEST_F(SubtitleFilesTest, OpenAddsAfterTheRowsPresentWithRedrawSuspended) {
  WriteFile(dir.File("three.dat"), kMicroDvdThree);  // the menu path has no extension test
  AddRow("00:00:00:000", "00:00:00:500", "x");
  AddRow("00:00:00:500", "00:00:00:900", "y");
  // Adding rows marks the table as changed. Clearing the flag here means that the final check sees
  // only what the load itself does to it.
  entries::SetUnsavedChanges(dlg, false);
  // The editor shows the selected row again once the rows are in, as after each insert.
  plat::UserClickRow(Table(), 1, false, false);
  // Text that belongs to no row: the load must replace it with "y", the text of the selected
  // second row.
  SetText(ids::kText, "typed");
  LockWatch watch;
  plat::SetDialogView(dlg, &watch);
  // Runs as the box opens: redraw has to be released before the completion message, or the table
  // would stay undrawn behind it.
  host.onMessageBox = [&](const plat::HeadlessHost::MessageBoxRecord&) { EXPECT_EQ(plat::LockedWindow(), nullptr); };
  Open(dir.File("three.dat"));
  // The view is a local object and the dialog outlives it, so it is detached before the test ends.
  plat::SetDialogView(dlg, nullptr);

  ExpectChooser(plat::ChooserKind::Open, {{"All Files (*.*)", "*.*"}}, "*.*",
                plat::chooser::kExplorer | plat::chooser::kHideReadOnly);

  // The numbers run on from the two rows already there; the file's three rows become 3, 4 and 5.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // 25 / 29.971 is 0.83414 seconds, kept as 834 ms. Times made from frames have a dot before the
  // milliseconds, while those read from SubRip have a colon.
  EXPECT_EQ(Cell(2, 1), "00:00:00.834");  // 25 frames at 29.971
  EXPECT_EQ(Cell(3, 3), "b\r\nc");
  EXPECT_EQ(Text(ids::kText), "y");
  EXPECT_EQ(watch.inserts, 1);  // the view hears of the rows once
  EXPECT_EQ(watch.rows, 3);
  EXPECT_EQ(watch.unlockedInserts, 0);
  EXPECT_EQ(watch.locks, (std::vector<bool>{true, false}));
  ExpectBox("読み込み完了。", "ﾒｯｾｰｼﾞ");
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));  // rows were added to rows already there
}

TEST_F(SubtitleFilesTest, OpenIntoAnEmptyTableHoldsNoUnsavedChanges) {
  WriteFile(dir.File("two.srt"), kSubRipTwo);
  Open(dir.File("two.srt"));
  // The comma of the SubRip times becomes a colon in the table.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"00:00:01:000", "00:00:03:000"}));
  EXPECT_EQ(Cell(1, 3), "second\r\nline");
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
}

TEST_F(SubtitleFilesTest, LoadThatStopsSaysWhere) {
  WriteFile(dir.File("bad.sub"), std::string(kMicroDvdThree) + "{x}{1}y\n{200}{250}z\n");
  Open(dir.File("bad.sub"));
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(LastBox().text, std::string("4").append(Msg("行目で読み込みを中止しました。")));
  EXPECT_EQ(LastBox().caption, Msg("ﾒｯｾｰｼﾞ"));
  // The table holds only part of the file: it is not that file, and not saved.
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
  EXPECT_EQ(entries::EntryTableFile(dlg), "");
}

// A SubRip load reads on past a block it cannot read, in the forms the other
// readers take, and says what it passed over, cut or did not keep; a table that
// lacks any of the file is not that file.
TEST_F(SubtitleFilesTest, SubRipLoadsSayWhatTheyLeftOut) {
  // 3000 bytes, well past the 2047 a cell holds, so the load has to cut it.
  const std::string longText(3000, 'a');
  struct Case {
    const char* name;
    std::string bytes;
    int rows;
    std::vector<const char*> notes;  // after "読み込み完了。", one a line
  };
  const Case cases[] = {
      {"peer forms, whole", "1\n00:01:39 --> 00:01:41,04\nx\n\n00:00:02.000 --> 00:00:03.000\ny\n\nz\n\n", 2, {}},
      {"blocks passed over",
       std::string(kSubRipTwo) + "\r\n3\r\n-00:00:05,000 --> 00:00:06,000\r\nx\r\n\r\n\r\nbad\r\n\r\n"
                                 "4\r\n00:00:07,000 --> 00:00:08,000\r\ny\r\n",
       3,
       {"2 個の字幕を読めませんでした（最初は 11 行目）"}},
      {"a text cut",
       "1\n00:00:01,000 --> 00:00:02,000\n" + longText + "\n\n",
       1,
       {"1 個の字幕が 2047 バイトを超えたため切り詰めました"}},
      {"a timing line with coordinates",
       "1\n00:00:01,000 --> 00:00:02,000 X1:1 X2:2 Y1:3 Y2:4\nx\n",
       1,
       {"1 個の字幕の時間の後ろの指定（X1: など）は読み込んでいません"}},
  };
  for (const Case& c : cases) {
    entries::DeleteAllEntries(dlg);
    // Cleared after the delete, so that neither the delete nor the case before can account for the
    // flag checked below.
    entries::SetUnsavedChanges(dlg, false);
    WriteFile(dir.File("a.srt"), c.bytes);
    Open(dir.File("a.srt"));
    EXPECT_EQ(Rows(), c.rows) << c.name;
    // The notes follow the completion text in the order listed, each on a line of its own.
    std::string text = Msg("読み込み完了。");
    for (const char* note : c.notes) {
      text += '\n';
      text += Msg(note);
    }
    EXPECT_EQ(LastBox().text, text) << c.name;
    // With any note the table lacks part of the file, so it has no file name and counts as
    // unsaved; without one it is the file and has nothing to save.
    EXPECT_EQ(entries::EntryTableFile(dlg), c.notes.empty() ? dir.File("a.srt") : "") << c.name;
    EXPECT_EQ(entries::HasUnsavedChanges(dlg), !c.notes.empty()) << c.name;
  }
}

TEST_F(SubtitleFilesTest, RefusedLoadsLeaveTheTable) {
  AddRow("00:00:00:000", "00:00:00:500", "x");
  // An index line with no timing line after it is not enough to be taken for SubRip.
  WriteFile(dir.File("two.srt"), "2\nnot a timing line\nx\n\n");
  Open(dir.File("two.srt"));
  ExpectBox("非対応ﾌｫｰﾏｯﾄです。", "Message");
  Open(dir.File("missing.srt"));  // cannot be read: unsupported, not an open failure
  ExpectBox("非対応ﾌｫｰﾏｯﾄです。", "Message");

  WriteFile(dir.File("ok.srt"), kSubRipTwo);
  // SubRip times need no frame rate, yet the load is refused without one, and before any row is
  // added.
  NoFrameRate();  // asked on every load, SubRip too
  Open(dir.File("ok.srt"));
  ExpectBox("FPSを選択して下さい。", "Message");
  // One box for each refused load so far. The count is checked again below to show that a
  // cancelled chooser adds none.
  EXPECT_EQ(host.messageBoxes.size(), 3u);
  EXPECT_EQ(Rows(), 1);

  host.AnswerChooser(std::nullopt);  // cancelled: nothing happens
  EXPECT_EQ(Command(ids::kMenuOpen), plat::kTrue);
  EXPECT_EQ(host.messageBoxes.size(), 3u);
  EXPECT_EQ(Rows(), 1);
}

// ---- Drops ------------------------------------------------------------------------

TEST_F(SubtitleFilesTest, DropReplacesTheTableWithTheFirstFile) {
  WriteFile(dir.File("a.txt"), kSubRipTwo);  // .txt holding SubRip loads as SubRip
  WriteFile(dir.File("b.sub"), kMicroDvdThree);
  AddRow("00:00:00:000", "00:00:00:500", "x");
  // With the flag set, the drop would ask before replacing the rows.
  entries::SetUnsavedChanges(dlg, false);
  plat::UserDropFiles(dlg, {dir.File("a.txt"), dir.File("b.sub")});
  // Only rows of a.txt are there: the row "x" is gone and the second dropped file is not loaded.
  EXPECT_EQ(Column(3), (std::vector<std::string>{"first", "second\r\nline"}));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2"}));
  ExpectBox("読み込み完了。", "ﾒｯｾｰｼﾞ");
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));
}

TEST_F(SubtitleFilesTest, RefusedDropsEmptyTheTableSilently) {
  WriteFile(dir.File("x.Srt"), kSubRipTwo);
  WriteFile(dir.File("foo.dat"), kMicroDvdThree);
  fs::create_directory(dir.path() / "folder.srt");
  // The first two hold text that can be read but are refused for their names: the extension test
  // tells .Srt from .srt and does not know .dat. The others are a folder with a fitting name and a
  // file that does not exist.
  for (const std::string& path :
       {dir.File("x.Srt"), dir.File("foo.dat"), dir.File("folder.srt"), dir.File("gone.srt")}) {
    // A new row each time, so that every path has something to empty, with the flag cleared so
    // that no question comes up.
    AddRow("00:00:00:000", "00:00:00:500", "x");
    entries::SetUnsavedChanges(dlg, false);
    plat::UserDropFiles(dlg, {path});
    EXPECT_EQ(Rows(), 0) << path;
  }
  EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(SubtitleFilesTest, DropOntoUnsavedRowsAsksFirst) {
  WriteFile(dir.File("a.srt"), kSubRipTwo);
  AddRow("00:00:00:000", "00:00:00:500", "mine");
  ASSERT_TRUE(entries::HasUnsavedChanges(dlg));
  // Cancel is queued before the drop because the question is answered while the drop is being
  // handled.
  host.AnswerMessageBox(plat::kIdCancel);
  plat::UserDropFiles(dlg, {dir.File("a.srt")});
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  // Cancel is the default button, so pressing Enter by habit keeps the rows.
  EXPECT_EQ(host.messageBoxes[0].flags, plat::kMbOkCancel | plat::kMbDefCancel);
  EXPECT_EQ(Column(3), (std::vector<std::string>{"mine"}));
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));

  host.AnswerMessageBox(plat::kIdOk);
  plat::UserDropFiles(dlg, {dir.File("a.srt")});
  EXPECT_EQ(Column(3), (std::vector<std::string>{"first", "second\r\nline"}));
  ExpectBox("読み込み完了。", "ﾒｯｾｰｼﾞ");
}

// ---- The corpus of real files -----------------------------------------------------------

using test_support::CorpusDir;

TEST_F(SubtitleFilesTest, CorpusFilesLoadAsTheirFormatsSay) {
  if (std::string why = test_support::MissingCorpus(); !why.empty()) GTEST_SKIP() << why;
  const std::string corpus = CorpusDir();
  struct Case {
    const char* file;
    const subfiles::SubtitleFormat* kind;
    int rows;
    int stoppedLine;  // 0: complete
  };
  const Case loaded[] = {
      {"astisub-styled.srt", subfiles_test::kSubRip, 10, 0},
      {"autosubs-fps.sub", subfiles_test::kMicroDvd, 3, 0},
      {"autosubs-lastblock.srt", subfiles_test::kSubRip, 2, 0},
      {"gaupol-microdvd.sub", subfiles_test::kMicroDvd, 10, 0},
      {"gaupol-subrip-ext.srt", subfiles_test::kSubRip, 8, 0},
      {"gaupol-subrip.srt", subfiles_test::kSubRip, 8, 0},
      {"gbk-nofinal.srt", subfiles_test::kSubRip, 3, 0},
      {"hungergames-vi-crlf.srt", subfiles_test::kSubRip, 1502, 0},
      {"lalaland-crlf.srt", subfiles_test::kSubRip, 1333, 0},
      {"manofsteel.srt", subfiles_test::kSubRip, 1298, 0},
      {"pysrt-invalid.srt", subfiles_test::kSubRip, 1, 0},
      {"pysubs2-video.srt", subfiles_test::kSubRip, 500, 0},
      {"subsrt-nofinal.srt", subfiles_test::kSubRip, 5, 0},
      {"subsrt.sub", subfiles_test::kMicroDvd, 5, 0},
      {"win1250.srt", subfiles_test::kSubRip, 1132, 0},
      {"win1251.srt", subfiles_test::kSubRip, 595, 0},
      // With a byte order mark, UTF-16, or numbered from other than 1.
      {"bom-utf8.srt", subfiles_test::kSubRip, 7, 0},
      {"utf16le-bom.srt", subfiles_test::kSubRip, 7, 0},
      {"bom-crlf-tags.srt", subfiles_test::kSubRip, 37, 0},
      {"win1252-crlf-idx0.srt", subfiles_test::kSubRip, 1332, 0},
      // Numbered from 421, a note after its first end time; no index lines at all.
      {"monsters-crlf-idx421.srt", subfiles_test::kSubRip, 3, 0},
      {"no-index.srt", subfiles_test::kSubRip, 6, 0},
  };
  // What the completion message says beyond "読み込み完了。".
  const std::map<std::string, std::vector<const char*>> notes = {
      {"gaupol-subrip-ext.srt",
       {"2 個の字幕を読めませんでした（最初は 1 行目）",
        "8 個の字幕の時間の後ろの指定（X1: など）は読み込んでいません"}},
      {"gaupol-subrip.srt", {"2 個の字幕を読めませんでした（最初は 1 行目）"}},
      {"bom-crlf-tags.srt", {"1 個の字幕の時間の後ろの指定（X1: など）は読み込んでいません"}},
      {"monsters-crlf-idx421.srt", {"1 個の字幕の時間の後ろの指定（X1: など）は読み込んでいません"}},
      {"no-index.srt", {"1 個の字幕の時間の後ろの指定（X1: など）は読み込んでいません"}},
  };
  const char* const unsupported[] = {
      "bom-cr-only.srt", "gaupol-mpsub.sub", "gaupol-negative.sub", "gaupol-subviewer2.sub", "vobsub-binary.sub",
  };
  // The unsupported files join the same loop with a null format and no rows, so one count covers
  // them all.
  std::vector<Case> cases(std::begin(loaded), std::end(loaded));
  for (const char* file : unsupported) cases.push_back({file, nullptr, 0, 0});
  int count = 0;
  // The comparison adds 1 for each entry that is not a .md file. A corpus file added without a
  // case therefore fails the count below.
  for (const auto& entry : fs::directory_iterator(corpus)) count += entry.path().extension() != ".md";
  EXPECT_EQ(count, static_cast<int>(cases.size())) << "a corpus file without a case";
  for (const Case& c : cases) {
    const std::string path = corpus + "/" + c.file;
    // Formats are compared by address: each is a single object, and null means that none was
    // recognised.
    EXPECT_EQ(subfiles::DetectFileFormat(path), c.kind) << c.file;
    // A load adds to the rows present, so the table is emptied first or the row count would
    // include the file before.
    entries::DeleteAllEntries(dlg);
    host.messageBoxes.clear();
    subfiles::LoadSubtitleFile(dlg, path);
    EXPECT_EQ(Rows(), c.rows) << c.file;
    if (c.kind == nullptr) {
      EXPECT_EQ(LastBox().text, Msg("非対応ﾌｫｰﾏｯﾄです。")) << c.file;
    } else if (c.stoppedLine == 0) {
      std::string text = Msg("読み込み完了。");
      // A file without an entry in the map must give the plain completion text, so an unexpected
      // note fails as well as a missing one.
      if (auto it = notes.find(c.file); it != notes.end()) {
        for (const char* note : it->second) {
          text += '\n';
          text += Msg(note);
        }
      }
      EXPECT_EQ(LastBox().text, text) << c.file;
    } else {
      EXPECT_EQ(LastBox().text, std::to_string(c.stoppedLine) + Msg("行目で読み込みを中止しました。")) << c.file;
    }
  }
  // A few rows in detail.
  entries::DeleteAllEntries(dlg);
  subfiles::LoadSubtitleFile(dlg, corpus + "/autosubs-fps.sub");
  // The text "23.976" on the first line is kept as a row of its own.
  EXPECT_EQ(Cell(0, 3), "23.976");
  EXPECT_EQ(Cell(2, 3), "This is a test\r\nwith a pipe.");
  entries::DeleteAllEntries(dlg);
  subfiles::LoadSubtitleFile(dlg, corpus + "/hungergames-vi-crlf.srt");
  EXPECT_EQ(Cell(0, 1), "00:00:06:000");
  // A subtitle with a time but no text still makes a row.
  EXPECT_EQ(Cell(0, 3), "");
  entries::DeleteAllEntries(dlg);
  subfiles::LoadSubtitleFile(dlg, corpus + "/subsrt-nofinal.srt");
  // The file ends without a line break: the last text must be there, with no line break added to
  // it.
  EXPECT_EQ(Cell(4, 3).find('\n'), std::string::npos);
  EXPECT_FALSE(Cell(4, 3).empty());
}

// ---- Saving --------------------------------------------------------------------------

class SaveTest : public SubtitleFilesTest {
 protected:
  void SetUp() override {
    SubtitleFilesTest::SetUp();
    // The times mix a colon and a dot before the milliseconds on purpose; the writers must take
    // both.
    AddRow("00:00:01:000", "00:00:04.500", "Hello\r\nWorld");
    AddRow("00:00:05.004", "00:00:06.673", "x");
  }
  static constexpr const char* kSubRipBytes =
      "1\r\n00:00:01,000 --> 00:00:04,500\r\nHello\r\nWorld\r\n\r\n"
      "2\r\n00:00:05,004 --> 00:00:06,673\r\nx\r\n\r\n";
  // Frames at 29.971, rounded to the nearest: 1.000 s is 29.97, so 30; 4.500 s is 134.87, so 135;
  // 5.004 s is 149.97, so 150; 6.673 s is 199.996, so 200.
  static constexpr const char* kMicroDvdBytes = "{30}{135}Hello|World\r\n{150}{200}x\r\n";
  // Files in the folder, the target's own name aside: a temporary file left behind.
  std::vector<std::string> Leftovers(const std::string& keep) const {
    // Looks only at the top of the folder, and in no set order, so the callers expect one name at
    // most.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename() != keep) out.push_back(e.path().filename().string());
    }
    return out;
  }
};

TEST_F(SaveTest, WritesTheFormatOfTheSettingOverALongerFile) {
  // Far longer than what is saved, so any old bytes left after the new ones would show in the
  // comparison.
  WriteFile(dir.File("out.srt"), std::string(10000, 'o'));
  Save(dir.File("out.srt"));  // MicroDVD, whatever the name says
  ExpectChooser(plat::ChooserKind::Save,
                {{"MicroDVD (*.sub)", "*.sub"}, {"SubRib (*.srt)", "*.srt"}, {"All Files(*.*)", "*.*"}}, "*.sub",
                plat::chooser::kOverwritePrompt | plat::chooser::kPathMustExist | plat::chooser::kFileMustExist |
                    plat::chooser::kHideReadOnly | plat::chooser::kNoNetworkButton);
  EXPECT_EQ(ReadFile(dir.File("out.srt")), kMicroDvdBytes);
  ExpectBox("保存完了。", "ﾒｯｾｰｼﾞ");
  EXPECT_FALSE(entries::HasUnsavedChanges(dlg));

  EXPECT_EQ(Command(ids::kMenuSubRip), plat::kTrue);
  NoFrameRate();  // not asked for SubRip
  // ExpectChooser demands exactly one record, so the first save's is dropped.
  host.choosers.clear();
  Save(dir.File("out.srt"));
  // The chooser offers the format of the setting first, with its extension.
  ExpectChooser(plat::ChooserKind::Save,
                {{"SubRib (*.srt)", "*.srt"}, {"MicroDVD (*.sub)", "*.sub"}, {"All Files(*.*)", "*.*"}}, "*.srt",
                plat::chooser::kOverwritePrompt | plat::chooser::kPathMustExist | plat::chooser::kFileMustExist |
                    plat::chooser::kHideReadOnly | plat::chooser::kNoNetworkButton);
  EXPECT_EQ(ReadFile(dir.File("out.srt")), kSubRipBytes);
  ExpectBox("保存完了。", "ﾒｯｾｰｼﾞ");
  EXPECT_TRUE(Leftovers("out.srt").empty());
}

TEST_F(SaveTest, NothingIsWrittenWithoutRowsOrFrameRate) {
  NoFrameRate();
  Save(dir.File("a.sub"));
  ExpectBox("FPSを選択して下さい。", "Message");
  // The frame rate is still missing here, yet the message is now about the missing rows: that
  // check comes before the one for the frame rate.
  entries::DeleteAllEntries(dlg);
  Save(dir.File("a.sub"));
  ExpectBox("ﾃﾞｰﾀがありません。", "ﾒｯｾｰｼﾞ");
  EXPECT_EQ(host.choosers.size(), 2u);  // the chooser comes first
  // No entry has an empty name, so this means the folder is empty.
  EXPECT_TRUE(Leftovers("").empty());
}

TEST_F(SaveTest, UnwritableTargetsAreNotTouched) {
  WriteFile(dir.File("ro.sub"), "old");
  // Replacing a file by renaming needs write access to its folder only, so a read-only target is
  // kept just because the save tests the file itself.
  fs::permissions(dir.File("ro.sub"), fs::perms::owner_read | fs::perms::group_read);
  Save(dir.File("ro.sub"));
  ExpectBox("ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。", "Message");
  EXPECT_EQ(ReadFile(dir.File("ro.sub")), "old");

  Save(dir.File("missing/a.sub"));
  ExpectBox("ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。", "Message");
  fs::create_directory(dir.path() / "folder.sub");
  Save(dir.File("folder.sub"));
  ExpectBox("ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。", "Message");
  // The folder "missing" was not created and no temporary file is left; folder.sub is the one made
  // above.
  EXPECT_EQ(Leftovers("ro.sub"), (std::vector<std::string>{"folder.sub"}));
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder.sub"));
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
}

TEST_F(SaveTest, FailedWriteKeepsTheOldFile) {
  const std::string old = "old content that must survive";
  WriteFile(dir.File("keep.sub"), old);
  // The file size limit makes the writes of the temporary file fail, like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  // A write past the limit also raises SIGXFSZ, which would end the process by default. The signal
  // is therefore ignored before the limit is lowered, and its default comes back only after the
  // limit is restored.
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // The output is 35 bytes, so a limit of 16 stops it partway. Only the soft limit changes, which
  // lets an ordinary process raise it again.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  subfiles::SaveSubtitleFile(dlg, dir.File("keep.sub"));
  // The limit holds for the whole process, so it is put back before the checks, which may write
  // output of their own.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, SIG_DFL);

  ExpectBox("保存に失敗しました。", "Message");
  EXPECT_EQ(ReadFile(dir.File("keep.sub")), old);
  EXPECT_TRUE(Leftovers("keep.sub").empty());
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
}

// The file a save replaces is let go of once replaced (its storage is given back on
// a thread of its own): saves over a file leave no descriptor open, and the old
// file's bytes are gone with it.
TEST_F(SaveTest, SavesOverAFileLeaveNothingOpen) {
  auto openFiles = [] {
    int n = 0;
    // The descriptor the iterator itself opens is counted too, but in every call alike, so
    // comparing two counts still holds.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  WriteFile(dir.File("over.sub"), std::string(100000, 'o'));
  const int before = openFiles();
  for (int i = 0; i < 5; ++i) Save(dir.File("over.sub"));
  EXPECT_EQ(ReadFile(dir.File("over.sub")), kMicroDvdBytes);
  // The old file is closed on another thread, so the count may fall late: this waits up to 500
  // times 10 ms, 5 seconds in all.
  for (int wait = 0; wait < 500 && openFiles() > before; ++wait) usleep(10000);
  EXPECT_EQ(openFiles(), before);
}

TEST_F(SaveTest, KeepsPermissionsAndWritesThroughLinks) {
  fs::create_directory(dir.path() / "real");
  WriteFile(dir.File("real/target.sub"), "old");
  ::chmod(dir.File("real/target.sub").c_str(), 0640);
  // A relative target is resolved from the link's own folder and not from the current one, so the
  // save has to do the same.
  fs::create_symlink("real/target.sub", dir.path() / "link.sub");
  Save(dir.File("link.sub"));
  ExpectBox("保存完了。", "ﾒｯｾｰｼﾞ");
  // Renaming a new file onto the link's own path would replace the link, so the save must work on
  // the target it leads to.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.sub"));
  EXPECT_EQ(ReadFile(dir.File("real/target.sub")), kMicroDvdBytes);
  struct stat st;
  ASSERT_EQ(::stat(dir.File("real/target.sub").c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits. A file put in place of the old one
  // would not have 0640 by itself; the save has to carry it over.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(fs::directory_iterator(dir.path() / "real")->path().filename(), "target.sub");

  // A link whose target does not exist yet: the target is created.
  fs::create_symlink("real/new.sub", dir.path() / "dangling.sub");
  Save(dir.File("dangling.sub"));
  EXPECT_EQ(ReadFile(dir.File("real/new.sub")), kMicroDvdBytes);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.sub"));

  // Links in a loop cannot be written.
  fs::create_symlink("loop2.sub", dir.path() / "loop1.sub");
  fs::create_symlink("loop1.sub", dir.path() / "loop2.sub");
  Save(dir.File("loop1.sub"));
  ExpectBox("ﾌｧｲﾙｵｰﾌﾟﾝに失敗しました。", "Message");
}

TEST_F(SaveTest, LongAndRelativeNames) {
  // The temporary file beside a 255-byte name still fits the file system's limit.
  const std::string longName = std::string(251, 'n') + ".sub";
  // 251 letters and ".sub" make 255 bytes, so a temporary name made by adding to this one would be
  // too long to create.
  Save(dir.File(longName));
  ExpectBox("保存完了。", "ﾒｯｾｰｼﾞ");
  EXPECT_EQ(ReadFile(dir.File(longName)), kMicroDvdBytes);

  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  Save("relative.sub");
  // The current folder belongs to the whole process, so it is restored before the checks and
  // before the temporary folder goes away.
  fs::current_path(before);
  ExpectBox("保存完了。", "ﾒｯｾｰｼﾞ");
  EXPECT_EQ(ReadFile(dir.File("relative.sub")), kMicroDvdBytes);
  EXPECT_EQ(Leftovers(longName), (std::vector<std::string>{"relative.sub"}));
}

// The rows go to the writers a run at a time: every row of a table longer than
// several runs is written once, in order, each with its own number.
TEST_F(SaveTest, EveryRowOfALongTableIsWrittenInOrder) {
  // Starts from the bytes of the two rows SetUp adds, so the loop begins at 2 and row i has the
  // number i + 1.
  std::string subRip = kSubRipBytes, microDvd = kMicroDvdBytes;
  for (int i = 2; i < 1000; ++i) {
    char start[16], end[16];
    // For i = 125 this gives 00:02:05:125, and the end below is an hour later. Each time is 12
    // characters, which fits the buffer.
    std::snprintf(start, sizeof start, "00:%02d:%02d:%03d", i / 60 % 60, i % 60, i % 1000);
    std::snprintf(end, sizeof end, "01:%02d:%02d:%03d", i / 60 % 60, i % 60, i % 1000);
    const std::string number = std::to_string(i);
    // Rows whose i divides by 3 have two lines, so line breaks are converted throughout the table.
    const std::string text = std::string(i % 3 ? "text " : "two\r\nlines ").append(number);
    AddRow(start, end, text);
    std::string startSrt = start, endSrt = end;
    // In 00:02:05:125 index 8 is the separator before the milliseconds, where SubRip has a comma.
    startSrt[8] = endSrt[8] = ',';
    // (Appended piece by piece: GCC 12 at -O3 warns falsely of overlapping copies in a
    // chain of string additions.)
    subRip.append(std::to_string(i + 1)).append("\r\n").append(startSrt).append(" --> ").append(endSrt);
    subRip.append("\r\n").append(text).append("\r\n\r\n");
    // Frames at 29.971 (the default rate): the times rounded to the nearest.
    const std::int64_t startMs = (i / 60 % 60) * 60000 + (i % 60) * 1000 + i % 1000;
    // Whole-number rounding: adding 500000 is adding half a frame. For i = 125 the start is 125125
    // ms; times 29971 that is 3750121375, and the result is frame 3750. The product passes 32
    // bits, hence the 64-bit type.
    auto frame = [](std::int64_t ms) { return std::to_string((ms * 29971 + 500000) / 1000000); };
    microDvd.append("{").append(frame(startMs)).append("}{").append(frame(startMs + 3600000)).append("}");
    microDvd.append(i % 3 ? "text " : "two|lines ").append(number).append("\r\n");
  }
  Save(dir.File("long.sub"));
  // Compared inside EXPECT_TRUE so that a failure does not print both long texts.
  EXPECT_TRUE(ReadFile(dir.File("long.sub")) == microDvd);
  EXPECT_EQ(Command(ids::kMenuSubRip), plat::kTrue);
  Save(dir.File("long.srt"));
  EXPECT_TRUE(ReadFile(dir.File("long.srt")) == subRip);
}

TEST_F(SaveTest, SavedFileLoadsBack) {
  EXPECT_EQ(Command(ids::kMenuSubRip), plat::kTrue);
  Save(dir.File("back.srt"));
  // Opening adds to the rows present, so without this the saved rows would follow the originals.
  entries::DeleteAllEntries(dlg);
  Open(dir.File("back.srt"));
  // 5.004 went in with a dot and comes back with a colon: the time survives the round trip, its
  // separator does not.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"00:00:01:000", "00:00:05:004"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"00:00:04:500", "00:00:06:673"}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"Hello\r\nWorld", "x"}));
  EXPECT_EQ(entries::SettingsOf(dlg).outputFormat, &subfiles::subrip::kFormat);  // loading leaves the setting
}

}  // namespace
