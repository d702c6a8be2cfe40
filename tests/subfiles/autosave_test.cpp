// Autosave and recovery on the main dialog in the headless host, the timer ticked by
// hand: the recovery file follows unsaved changes, and a start after a crash offers
// the rows back byte for byte.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "entries/entry_table.h"
#include "subfiles/autosave.h"
#include "subfiles/recovery.h"
#include "tests/subfiles/support.h"
#include "tests/support/main_fixture.h"
#include "winapi/view.h"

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

// A write that fails is tried again at the next tick although the table has not
// changed since, and the tick after the failure says so once, with why: the work is
// not protected. Once a write succeeds, a new failure is said again. Two ways to
// fail: a folder stands where the file goes, and a file size limit, which fails the
// write as a full disk does.
TEST_F(AutosaveTest, AFailedWriteIsTriedAgainAndSaidOnce) {
  const std::string path = subfiles::RecoveryFilePath();
  rlimit unlimited{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
  const struct {
    const char* what;
    std::function<void()> fail;
    std::function<void()> mend;
    int error;
  } cases[] = {
      {"a folder where the file goes", [&] { fs::create_directory(path); }, [&] { fs::remove(path); }, EISDIR},
      {"a full disk",
       [&] {
         rlimit small = unlimited;
         small.rlim_cur = 64;
         ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
       },
       [&] { ::setrlimit(RLIMIT_FSIZE, &unlimited); }, EFBIG},
  };
  const std::string said =
      std::string(Lit("自動保存に失敗しました。保存するまで、作業は守られていません。\n")) + path + ": ";
  int row = 0;
  for (const auto& c : cases) {
    host.messageBoxes.clear();
    AddRow("00:00:01:000", "00:00:02:000", "kept " + std::string(200, 'x') + std::to_string(++row));
    c.fail();
    Tick();
    EXPECT_TRUE(subfiles::RecoveryWriteFailed()) << c.what;
    Tick();
    Tick();
    c.mend();
    ASSERT_EQ(host.messageBoxes.size(), 1u) << c.what;
    EXPECT_EQ(LastBox().text, said + std::strerror(c.error)) << c.what;
    EXPECT_EQ(LastBox().flags, plat::kMbOk);
    Tick();
    EXPECT_FALSE(subfiles::RecoveryWriteFailed()) << c.what;
    subfiles::RecoveryImage image;
    ASSERT_TRUE(subfiles::ReadRecoveryFile(path, &image)) << c.what;
    EXPECT_EQ(image.rows.Cell(static_cast<std::size_t>(row - 1), 3), Cell(row - 1, 3)) << c.what;
    Tick();
    EXPECT_EQ(host.messageBoxes.size(), 1u) << c.what;
  }
  std::signal(SIGXFSZ, oldHandler);
}

// A folder that cannot be used or trusted turns autosave off: the start says so
// once, with why, and offers nothing it holds; the ticks write nothing and say
// nothing more. Trusted is a folder of this user's that no one else may write in,
// and not a link to one (which could lead anywhere, a shared place too).
TEST_F(AutosaveTest, AFolderThatCannotBeTrustedTurnsAutosaveOffSayingWhy) {
  // A folder where another user could have left a recovery file of their making.
  auto planted = [](const std::string& folder) {
    subfiles::RecoveryImage image;
    image.fileName = "/home/victim/.bashrc";
    image.rows.Add({"", "00:00:01:000", "00:00:02:000", "planted"});
    ASSERT_TRUE(subfiles::WriteRecoveryFile(folder + "/recovery-planted.krr", image));
  };
  auto folderOfMode = [planted](fs::perms mode) {
    return [planted, mode](const std::string& folder) {
      fs::create_directory(folder);
      planted(folder);
      fs::permissions(folder, mode);
    };
  };
  const fs::perms all = fs::perms::all;
  const fs::perms groupToo = fs::perms::owner_all | fs::perms::group_all;
  const std::string shared = dir.File("shared");
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string why;
  };
  std::vector<Case> cases = {
      {"a file where the folder goes", [](const std::string& f) { subfiles_test::WriteFile(f, "x"); },
       std::strerror(ENOTDIR)},
      {"writable by everyone", folderOfMode(all), Lit("ほかのユーザーも書き込めるフォルダです")},
      {"writable by its group", folderOfMode(groupToo), Lit("ほかのユーザーも書き込めるフォルダです")},
      {"a link to a shared folder",
       [&](const std::string& f) {
         folderOfMode(all)(shared);
         fs::create_directory_symlink(shared, f);
       },
       Lit("フォルダがシンボリックリンクです")},
      {"a link to a folder of its own",
       [&](const std::string& f) {
         fs::create_directory(f + "-real");
         fs::permissions(f + "-real", fs::perms::owner_all);
         planted(f + "-real");
         fs::create_directory_symlink(f + "-real", f);
       },
       Lit("フォルダがシンボリックリンクです")},
  };
  if (::geteuid() == 0) {
    cases.push_back({"another user's",
                     [&](const std::string& f) {
                       folderOfMode(fs::perms::owner_all)(f);
                       ASSERT_EQ(::chown(f.c_str(), 4242, 4242), 0);
                     },
                     Lit("フォルダの持ち主がほかのユーザーです")});
  } else {
    std::printf("not root: another user's folder cannot be made, that case is left out\n");
  }
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = dir.File("folder" + std::to_string(++n));
    c.make(folder);
    subfiles::UseRecoveryFolder(folder);
    CrashAndRestart();
    ASSERT_EQ(host.messageBoxes.size(), 1u) << c.what;
    EXPECT_EQ(LastBox().text, std::string(Lit("自動保存を使えません。保存するまで、作業は守られていません。\n")) +
                                  folder + ": " + c.why)
        << c.what;
    EXPECT_EQ(LastBox().flags, plat::kMbOk) << c.what;
    EXPECT_EQ(Rows(), 0) << c.what;
    EXPECT_FALSE(subfiles::RecoveryOpen()) << c.what;
    EXPECT_EQ(plat::TimerPeriod(dlg, ids::kAutosaveTimer), 0u) << c.what;
    AddRow("00:00:01:000", "00:00:02:000", "unprotected");
    plat::FireTimer(dlg, ids::kAutosaveTimer);
    EXPECT_EQ(host.messageBoxes.size(), 1u) << c.what;
    EXPECT_EQ(plat::WindowText(dlg), "*Kirvo Ridaziz") << c.what;
  }
  // The folders left as they were found: nothing written into them.
  EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
}

// In a folder of its own, a file that another user put there is not read: it is
// neither offered nor touched.
TEST_F(AutosaveTest, AnotherUsersFileIsNotOffered) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: another user's file cannot be made";
  subfiles::RecoveryImage image;
  image.fileName = "/home/victim/.bashrc";
  image.rows.Add({"", "00:00:01:000", "00:00:02:000", "planted"});
  const std::string path = Folder() + "/recovery-planted.krr";
  ASSERT_TRUE(subfiles::WriteRecoveryFile(path, image));
  ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
  CrashAndRestart();
  EXPECT_TRUE(host.messageBoxes.empty());
  EXPECT_EQ(Rows(), 0);
  subfiles::RecoveryImage back;
  EXPECT_TRUE(subfiles::ReadRecoveryFile(path, &back));  // as it was
}

// A damaged recovery file offers the rows that can be read, saying so and where the
// file is kept; taken, they are unsaved rows of a table without a file (a damaged
// file name could point anywhere), this editor's own file keeps them from the
// start, and the damaged file is kept aside, never offered again. A row that no
// table holds ends what is read, as a load stops at an entry it cannot read.
TEST_F(AutosaveTest, ADamagedFileOffersTheRowsThatCanBeRead) {
  auto image = [](const std::string& secondStart) {
    subfiles::RecoveryImage i;
    i.fileName = "/tmp/movie.srt";
    i.encoding = "UTF-8";
    i.rows.Add({"", "00:00:01:000", "00:00:02:000", "one"});
    i.rows.Add({"", secondStart, "00:00:04:000", "two"});
    i.rows.Add({"", "00:00:05:000", "00:00:06:000", "three"});
    return subfiles::EncodeRecoveryImage(i);
  };
  const std::string whole = image("00:00:03:000");
  const std::vector<std::string> one = {"00:00:01:000", "00:00:02:000", "one"};
  const std::vector<std::string> two = {"00:00:03:000", "00:00:04:000", "two"};
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::vector<std::string>> rows;
  } cases[] = {
      {"cut short in its last row", whole.substr(0, whole.size() - 10), {one, two}},
      {"a byte changed in the last text",
       whole.substr(0, whole.size() - 9) + "X" + whole.substr(whole.size() - 8),
       {one, two, {"00:00:05:000", "00:00:06:000", "threX"}}},
      {"a time cell no table holds", image(std::string(40, '1')), {one}},
      {"a time cell of letters", image("00:00:03,000"), {one}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = Folder() + "/recovery-damaged" + std::to_string(++n) + ".krr";
    subfiles_test::WriteFile(path, c.bytes);
    subfiles_test::SetWrittenAt(path, 1700000000);
    host.AnswerMessageBox(plat::kIdOk);
    CrashAndRestart();
    ASSERT_EQ(host.messageBoxes.size(), 1u) << c.what;
    const std::string holds =
        std::string(Lit("無題（2023/11/14 22:13:20 の自動保存、")) + std::to_string(c.rows.size()) + Lit(" 行）\n");
    EXPECT_EQ(
        LastBox().text,
        Question(holds + Lit("復元ファイルが壊れています。読めた行だけを復元し、ファイルは次の名前で残します:\n")) +
            path + ".damaged")
        << c.what;
    EXPECT_EQ(LastBox().flags, plat::kMbOkCancel);
    EXPECT_EQ(AllCells(), c.rows) << c.what;
    EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
    EXPECT_EQ(entries::EntryTableFile(dlg), "") << c.what;
    EXPECT_EQ(plat::WindowText(dlg), "*Kirvo Ridaziz") << c.what;
    // Kept aside byte for byte; this editor's own file holds the rows already.
    EXPECT_FALSE(fs::exists(path)) << c.what;
    EXPECT_EQ(subfiles_test::ReadFile(path + ".damaged"), c.bytes) << c.what;
    subfiles::FlushRecovery();
    ASSERT_EQ(Files().size(), 1u) << c.what;
    EXPECT_EQ(Files()[0], subfiles::RecoveryFilePath());
    subfiles::RecoveryImage kept;
    ASSERT_TRUE(subfiles::ReadRecoveryFile(Files()[0], &kept)) << c.what;
    EXPECT_EQ(kept.rows.Count(), c.rows.size()) << c.what;
    // Saved: the next start offers nothing.
    host.AnswerChooser(dir.File("saved.srt"));
    Command(ids::kMenuSaveAs);
    subfiles::FlushRecovery();
    CrashAndRestart();
    EXPECT_TRUE(host.messageBoxes.empty()) << c.what;
    EXPECT_TRUE(Files().empty()) << c.what;
    EXPECT_TRUE(fs::exists(path + ".damaged")) << c.what;
  }
  // Declined, a damaged file stays where it is and is offered again.
  const std::string path = Folder() + "/recovery-declined.krr";
  subfiles_test::WriteFile(path, cases[0].bytes);
  host.AnswerMessageBox(plat::kIdCancel);
  CrashAndRestart();
  EXPECT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(subfiles_test::ReadFile(path), cases[0].bytes);
  host.AnswerMessageBox(plat::kIdCancel);
  CrashAndRestart();
  EXPECT_EQ(host.messageBoxes.size(), 1u);
}

// A recovery file of which nothing can be read is named and kept aside, said once;
// one of a newer editor is named and left where it is for that editor.
TEST_F(AutosaveTest, AFileThatCannotBeReadIsNamedAndKept) {
  std::string newer = subfiles::EncodeRecoveryImage(subfiles::RecoveryImage{});
  newer[8] = 2;  // format 2
  const std::string unreadable = "KIRVOREC\x01\x00\x00\x00\x05";
  const struct {
    const char* what;
    std::string bytes;
    std::string said;
    bool aside;
  } cases[] = {
      {"cut short in its head", unreadable, Lit("復元ファイルが壊れていて読めません。次の名前で残します:\n"), true},
      {"not a recovery file", std::string(300, '\0'), Lit("復元ファイルが壊れていて読めません。次の名前で残します:\n"),
       true},
      {"a newer editor's", newer,
       Lit("新しい版の Kirvo Ridaziz の復元ファイルがあります。この版では読めないので、そのまま残します:\n"), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = Folder() + "/recovery-unread" + std::to_string(++n) + ".krr";
    subfiles_test::WriteFile(path, c.bytes);
    CrashAndRestart();
    const std::string kept = c.aside ? path + ".damaged" : path;
    ASSERT_EQ(host.messageBoxes.size(), 1u) << c.what;
    EXPECT_EQ(LastBox().text, c.said + kept) << c.what;
    EXPECT_EQ(LastBox().flags, plat::kMbOk) << c.what;
    EXPECT_EQ(subfiles_test::ReadFile(kept), c.bytes) << c.what;
    EXPECT_EQ(fs::exists(path), !c.aside) << c.what;
    if (c.aside) {
      EXPECT_FALSE(fs::exists(Folder() + "/recovery-unread" + std::to_string(n) + ".lock")) << c.what;
    }
    CrashAndRestart();
    EXPECT_EQ(host.messageBoxes.size(), c.aside ? 0u : 1u) << c.what;
    if (!c.aside) fs::remove(path);
  }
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
  EXPECT_EQ(Files().size(), 1u);       // still running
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
