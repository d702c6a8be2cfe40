// The main dialog: its start, its command table, what its commands do, and the
// whole program on the headless host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>

#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "formats/microdvd.h"
#include "formats/subrip.h"
#include "subfiles/autosave.h"
#include "subfiles/recovery.h"
#include "subfiles/saving.h"
#include "tests/preview/recording_device.h"
#include "tests/support/main_fixture.h"
#include "winapi/view.h"

namespace {

using MainDialog = MainDialogTest;

TEST_F(MainDialog, StartsWithMicroDvdCheckedAnEmptyTableAndTheDialogCentred) {
  plat::Menu menu = plat::GetMenu(dlg);
  EXPECT_TRUE(plat::IsMenuItemChecked(menu, ids::kMenuMicroDvd));
  EXPECT_FALSE(plat::IsMenuItemChecked(menu, ids::kMenuSubRip));
  EXPECT_EQ(entries::SettingsOf(dlg).outputFormat, &subfiles::microdvd::kFormat);
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(plat::AcceptsFiles(dlg));
  EXPECT_NE(plat::SmallIconOf(dlg), nullptr);
  EXPECT_TRUE(plat::IsWindowVisible(dlg));
  // 381 x 282 dialog units at base units 6 x 12 on a 1920 x 1080 desktop, and the
  // two reading columns' 120 pixels more.
  const plat::Rect r = plat::GetWindowRect(dlg);
  EXPECT_EQ(r.right - r.left, 571 + 120);
  EXPECT_EQ(r.bottom - r.top, 423);
  EXPECT_EQ(r.left, (1920 - 571 - 120) / 2);
  EXPECT_EQ(r.top, (1080 - 423) / 2);
}

// The first window shows the two reading columns after the four, which keep their
// places and widths: the table is wider by the two, as far as the screen allows.
TEST_F(MainDialog, TheFirstWindowShowsTheReadingColumnsWithinTheScreen) {
  const struct {
    int desktopWidth;
    int windowWidth;
  } cases[] = {{1920, 571 + 120}, {640, 640}, {500, 571}};
  for (const auto& c : cases) {
    plat::DestroyDialog(dlg);
    host.SetDesktop(plat::Rect{0, 0, c.desktopWidth, 1080});
    dlg = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
    ASSERT_NE(dlg, nullptr);
    const plat::Rect r = plat::GetWindowRect(dlg);
    EXPECT_EQ(r.right - r.left, c.windowWidth) << c.desktopWidth;
    EXPECT_EQ(r.left, (c.desktopWidth - c.windowWidth) / 2) << c.desktopWidth;  // centred
    const plat::Rect table = plat::GetWindowRect(Table());
    EXPECT_EQ(table.right - table.left, 549 + c.windowWidth - 571) << c.desktopWidth;
    std::vector<int> widths;
    for (const plat::ListColumn& col : plat::ListColumns(Table())) widths.push_back(col.width);
    EXPECT_EQ(widths, (std::vector<int>{48, 100, 100, 277})) << c.desktopWidth;
  }
}

TEST_F(MainDialog, TemplateHoldsAllControlsInTabOrder) {
  const auto& controls = plat::ControlsOf(dlg);
  // The 34 of the template, the line of the typed row's figures and, last, the
  // timeline strip (hidden until media is open).
  ASSERT_EQ(controls.size(), 36u);
  EXPECT_EQ(plat::GetDlgCtrlId(controls[34]), ids::kEditorFigures);
  EXPECT_EQ(plat::GetDlgCtrlId(controls.back()), ids::kTimelineStrip);
  EXPECT_FALSE(plat::IsWindowVisible(controls.back()));
  std::vector<int> tabOrder;
  for (plat::Window c : controls)
    if (plat::StyleOf(c) & plat::style::kTabStop) tabOrder.push_back(plat::GetDlgCtrlId(c));
  // 102 is followed by 104: neither the text field nor the table has a tab stop.
  EXPECT_EQ(tabOrder, (std::vector<int>{101, 102, 104, 105, 106, 107, 108, 109, 117, 119, 120, 121, 122, 123}));
  EXPECT_EQ(Text(ids::kResume), "＞");
  EXPECT_EQ(Text(ids::kPositionLabel), "00:00:00.000");
  EXPECT_EQ(Text(ids::kStartMillis), "000");
}

TEST_F(MainDialog, UnboundIdsReturnFalseAndChangeNothing) {
  EXPECT_EQ(Command(ids::kUnboundButton), plat::kFalse);
  EXPECT_EQ(Command(ids::kFrameRateList), plat::kFalse);
  EXPECT_EQ(Command(plat::kIdOk), plat::kFalse);
  EXPECT_TRUE(host.messageBoxes.empty());
  EXPECT_FALSE(plat::IsDialogEnded(dlg));
  // An edit-change notification is TRUE from any control, guarded or not.
  for (int id : {101, 102, 103, 105, 109})
    EXPECT_EQ(plat::SendMessage(dlg, plat::kMsgCommand, plat::MakeCommandW(id, plat::kEnUpdate), 0), plat::kTrue);
  EXPECT_EQ(plat::SendMessage(dlg, 0x0200, 0, 0), plat::kFalse);
}

TEST_F(MainDialog, CommandTableHasOneRowForEveryButtonMenuItemAndEscape) {
  // What the user can send: Escape, the buttons of IDD_MAIN (133 is bound to
  // nothing) and the items of IDM_FORM_MENU.
  std::set<int> sendable = {plat::kIdCancel};
  for (const plat::ControlTemplate& c : ui::MainDialogTemplate().controls)
    if (c.kind == plat::ControlKind::Button && c.id != ids::kUnboundButton) sendable.insert(c.id);
  auto addItems = [&](auto&& self, std::span<const plat::MenuItemTemplate> items) -> void {
    for (const plat::MenuItemTemplate& item : items) {
      if (item.id != 0) sendable.insert(item.id);
      self(self, item.submenu);  // a popup item's items, 設定 → 文字ｺｰﾄﾞ
    }
  };
  for (const plat::MenuPopupTemplate& popup : ui::FormMenuTemplate().popups) addItems(addItems, popup.items);

  std::set<int> rows;
  for (const app::CommandRow& row : app::CommandTable()) {
    EXPECT_TRUE(rows.insert(row.id).second) << "two rows for " << row.id;
    EXPECT_NE(row.handler, nullptr) << row.id;
  }
  EXPECT_EQ(rows, sendable);
  EXPECT_EQ(rows.count(ids::kUnboundButton), 0u);

  // Every row is handled: its command returns TRUE (Escape and exit last, as they
  // end the dialog; the choosers are cancelled, the nested dialog ends unscripted).
  for (const app::CommandRow& row : app::CommandTable()) {
    if (row.id == plat::kIdCancel || row.id == ids::kMenuExit) continue;
    EXPECT_EQ(Command(row.id), plat::kTrue) << row.id;
  }
  EXPECT_FALSE(plat::IsDialogEnded(dlg));
  EXPECT_EQ(Command(ids::kMenuExit), plat::kTrue);
  EXPECT_EQ(Command(plat::kIdCancel), plat::kTrue);
  EXPECT_TRUE(plat::IsDialogEnded(dlg));

  // Ids without a row are not handled.
  for (int id : {0, ids::kUnboundButton, ids::kPositionLabel, ids::kPositionTrackbar, 199, 299, 0xFFFF})
    EXPECT_EQ(Command(id), plat::kFalse) << id;
}

TEST_F(MainDialog, EnterSendsTheUnboundDefaultButtonAndDoesNothing) {
  EXPECT_EQ(plat::DefaultCommandId(dlg), ids::kUnboundButton);
  plat::UserEnterKey(dlg);
  EXPECT_FALSE(plat::IsDialogEnded(dlg));
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(host.messageBoxes.empty());
}

TEST_F(MainDialog, OutputFormatMenuMovesTheCheckMark) {
  plat::Menu menu = plat::GetMenu(dlg);
  EXPECT_EQ(Command(ids::kMenuMicroDvd), plat::kTrue);
  EXPECT_TRUE(plat::IsMenuItemChecked(menu, ids::kMenuMicroDvd));
  EXPECT_EQ(Command(ids::kMenuSubRip), plat::kTrue);
  EXPECT_EQ(entries::SettingsOf(dlg).outputFormat, &subfiles::subrip::kFormat);
  EXPECT_FALSE(plat::IsMenuItemChecked(menu, ids::kMenuMicroDvd));
  EXPECT_TRUE(plat::IsMenuItemChecked(menu, ids::kMenuSubRip));
  Command(ids::kMenuMicroDvd);
  EXPECT_EQ(entries::SettingsOf(dlg).outputFormat, &subfiles::microdvd::kFormat);
  EXPECT_TRUE(plat::IsMenuItemChecked(menu, ids::kMenuMicroDvd));
  EXPECT_FALSE(plat::IsMenuItemChecked(menu, ids::kMenuSubRip));
}

TEST_F(MainDialog, EscapeWithNoVideoKillsTheTimerAndEnds) {
  plat::SetTimer(dlg, ids::kPositionTimer, 200);
  EXPECT_EQ(Command(plat::kIdCancel), plat::kTrue);
  EXPECT_TRUE(plat::IsDialogEnded(dlg));
  EXPECT_EQ(plat::DialogResult(dlg), plat::kIdCancel);
  EXPECT_FALSE(plat::IsTimerRunning(dlg, ids::kPositionTimer));
  EXPECT_TRUE(host.messageBoxes.empty());
}

// The exit, like Escape, closes the video and stops the timer before the end.
TEST_F(MainDialog, ExitShutsThePlayerDownAndEnds) {
  plat::SetTimer(dlg, ids::kPositionTimer, 200);
  Command(ids::kMenuExit);
  EXPECT_TRUE(plat::IsDialogEnded(dlg));
  EXPECT_EQ(plat::DialogResult(dlg), ids::kMenuExit);
  EXPECT_FALSE(plat::IsTimerRunning(dlg, ids::kPositionTimer));
}

TEST_F(MainDialog, NewOnAFullTableRemovesRowsButKeepsTheFields) {
  Command(ids::kMenuNew);  // empty table: nothing happens
  EXPECT_TRUE(host.messageBoxes.empty());
  AddRow("00:00:01:000", "00:00:02:000", "a");
  AddRow("00:00:03:000", "00:00:04:000", "b");
  SelectRows({1});
  plat::UserClickRow(Table(), 1, false, false);
  ASSERT_EQ(Text(ids::kText), "b");
  host.AnswerMessageBox(plat::kIdOk);
  Command(ids::kMenuNew);
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(Text(ids::kText), "b");
  EXPECT_EQ(StartFields(), "00,00,03,000");
}

// Each way out, and "new", asks before unsaved rows are lost; Cancel keeps all.
TEST_F(MainDialog, UnsavedRowsAreNotLostWithoutAsking) {
  const std::string question = "変更が保存されていません。破棄しますか？";
  plat::SetTimer(dlg, ids::kPositionTimer, 200);
  plat::UserClick(Item(ids::kRegister));
  ASSERT_TRUE(entries::HasUnsavedChanges(dlg));
  for (int id : {plat::kIdCancel, static_cast<int>(ids::kMenuExit), static_cast<int>(ids::kMenuNew)}) {
    SCOPED_TRACE(id);
    host.AnswerMessageBox(plat::kIdCancel);
    host.messageBoxes.clear();
    EXPECT_EQ(Command(id), plat::kTrue);
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    EXPECT_EQ(LastBox().text, question);
    EXPECT_EQ(LastBox().caption, "ﾒｯｾｰｼﾞ");
    // Cancel is the default: Enter never discards.
    EXPECT_EQ(LastBox().flags, plat::kMbOkCancel | plat::kMbDefCancel);
    EXPECT_FALSE(plat::IsDialogEnded(dlg));
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(plat::IsTimerRunning(dlg, ids::kPositionTimer));
  }
  host.AnswerMessageBox(plat::kIdOk);
  Command(plat::kIdCancel);
  EXPECT_TRUE(plat::IsDialogEnded(dlg));
  EXPECT_FALSE(plat::IsTimerRunning(dlg, ids::kPositionTimer));
}

TEST_F(MainDialog, NewClearsTheUnsavedFlagSoLeavingDoesNotAsk) {
  plat::UserClick(Item(ids::kRegister));
  host.AnswerMessageBox(plat::kIdOk);
  Command(ids::kMenuNew);
  host.messageBoxes.clear();
  Command(ids::kMenuExit);
  EXPECT_TRUE(host.messageBoxes.empty());
  EXPECT_TRUE(plat::IsDialogEnded(dlg));
}

TEST_F(MainDialog, NotificationsReloadTheEditorExceptItemChanges) {
  AddRow("00:00:01:000", "00:00:02:500", "first");
  AddRow("00:00:03:000", "00:00:04:000", "second");
  SelectRows({1});  // selection changes raise item-changing and item-changed only
  EXPECT_EQ(Text(ids::kText), "");
  plat::NotifyHeader changed{Table(), ids::kEntryTable, plat::kLvnItemChanged, 1};
  EXPECT_EQ(plat::SendMessage(dlg, plat::kMsgNotify, ids::kEntryTable, reinterpret_cast<plat::LParam>(&changed)),
            plat::kTrue);
  EXPECT_EQ(Text(ids::kText), "");
  plat::UserListFocus(Table());
  EXPECT_EQ(Text(ids::kText), "second");
  EXPECT_EQ(StartFields(), "00,00,03,000");
  // Another control's notification does nothing.
  SelectRows({0});
  plat::NotifyHeader other{Item(ids::kPositionTrackbar), ids::kPositionTrackbar, plat::kNmClick, -1};
  EXPECT_EQ(plat::SendMessage(dlg, plat::kMsgNotify, ids::kPositionTrackbar, reinterpret_cast<plat::LParam>(&other)),
            plat::kTrue);
  EXPECT_EQ(Text(ids::kText), "second");
}

TEST_F(MainDialog, VersionDialogEndsOnEnterAndEscape) {
  for (int key : {plat::kIdOk, plat::kIdCancel}) {
    plat::Result initResult = -5, keyResult = -5;
    std::string note;
    host.ScriptDialog("IDD_VERSION", [&](plat::Window v) {
      initResult = plat::kTrue;
      note = plat::WindowText(plat::GetDlgItem(v, ids::kVersionNote));
      EXPECT_EQ(plat::WindowText(plat::GetDlgItem(v, ids::kVersionText)), "Kirvo Ridaziz Version 1.08");
      EXPECT_NE(plat::SmallIconOf(v), nullptr);
      EXPECT_TRUE(plat::IsWindowVisible(v));
      keyResult = plat::SendMessage(v, plat::kMsgCommand, plat::MakeCommandW(key, 0), 0);
      EXPECT_TRUE(plat::IsDialogEnded(v));
      EXPECT_EQ(plat::DialogResult(v), key);
    });
    EXPECT_EQ(Command(ids::kMenuVersion), plat::kTrue);
    EXPECT_EQ(keyResult, plat::kFalse);
    EXPECT_FALSE(note.empty());
  }
  EXPECT_EQ(host.unfinishedDialogs, 0);
  EXPECT_EQ(host.modalRuns, (std::vector<std::string>{"IDD_VERSION", "IDD_VERSION"}));
}

// A resize moves what is anchored by the same amount as the client area grows; a
// dialog that its template does not let grow stays as it is.
TEST_F(MainDialog, AResizeMovesOnlyTheAnchoredControlsAndOnlyOnAResizableDialog) {
  // From the template's size (the window starts wider, by the reading columns).
  plat::UserResizeDialog(dlg, 571, 423);
  const plat::Rect table = plat::GetWindowRect(Table()), seek = plat::GetWindowRect(Item(ids::kSeekEnd)),
                   hours = plat::GetWindowRect(Item(ids::kStartHours)), window = plat::GetWindowRect(dlg);
  plat::UserResizeDialog(dlg, 571 + 100, 423 + 50);
  const plat::Rect grown = plat::GetWindowRect(Table());
  EXPECT_EQ(grown.right - table.right, 100);
  EXPECT_EQ(grown.bottom - table.bottom, 50);
  EXPECT_EQ(plat::GetWindowRect(Item(ids::kSeekEnd)).top - seek.top, 50);
  EXPECT_EQ(plat::GetWindowRect(Item(ids::kStartHours)).right, hours.right);
  EXPECT_EQ(plat::GetWindowRect(dlg).right - window.right, 100);
  // The two reading columns after the text column (60 pixels each) come into view
  // first; the text column takes the growth beyond them.
  EXPECT_EQ(plat::ListColumns(Table()).back().width, 277);
  plat::UserResizeDialog(dlg, 571 + 300, 423 + 50);
  EXPECT_EQ(plat::ListColumns(Table()).back().width, 277 + 300 - 120);
  plat::UserResizeDialog(dlg, 571 + 200, 423 + 50);
  EXPECT_EQ(plat::ListColumns(Table()).back().width, 277 + 200 - 120);
  plat::UserResizeDialog(dlg, 10, 10);  // no smaller than the template
  EXPECT_EQ(plat::GetWindowRect(Table()).right, table.right);
  EXPECT_EQ(plat::GetWindowRect(dlg).bottom, window.bottom);
  EXPECT_EQ(plat::ListColumns(Table()).back().width, 277);

  plat::Window version = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_VERSION", dlg, app::VersionDlgProc, 0);
  ASSERT_NE(version, nullptr);
  const plat::Rect fixed = plat::GetWindowRect(version);
  plat::UserResizeDialog(version, 800, 600);
  EXPECT_EQ(plat::GetWindowRect(version).right, fixed.right);
  plat::DestroyDialog(version);
}

TEST_F(MainDialog, TimerTicksAndScrollsAreHandled) {
  EXPECT_EQ(plat::SendMessage(dlg, plat::kMsgTimer, 12345, 0), plat::kTrue);
  EXPECT_EQ(plat::SendMessage(dlg, plat::kMsgPaint, 0, 0), plat::kTrue);
  plat::Window bar = Item(ids::kPositionTrackbar);
  EXPECT_EQ(plat::SendMessage(dlg, plat::kMsgHScroll, plat::kSbEndScroll, reinterpret_cast<plat::LParam>(bar)),
            plat::kTrue);
}

// The whole program on the headless host: both ways out end with exit code 0.
TEST(Program, ExitCodeIsZeroOnBothWaysOut) {
  for (int id : {plat::kIdCancel, static_cast<int>(ids::kMenuExit)}) {
    plat::HeadlessHost host;
    host.ScriptDialog("IDD_MAIN", [id](plat::Window d) { plat::UserCommand(d, id); });
    EXPECT_EQ(app::KirvoMain(ui::ProgramInstance()), 0);
    EXPECT_EQ(host.modalRuns, std::vector<std::string>{"IDD_MAIN"});
    EXPECT_EQ(host.unfinishedDialogs, 0);
    EXPECT_TRUE(plat::AllDialogs().empty());
  }
}

// The program started on files, once the window runs: the first subtitle file loads
// exactly as a drop of it would, the first other file opens in the player, and every
// file not opened is named in a message with why.
TEST(Program, StartFilesLoadOrPlayAndTheRestAreNamed) {
  char folder[] = "/tmp/kirvo-start-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  const char* const subRip =
      "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n"
      "2\r\n00:00:03,000 --> 00:00:04,000\r\nsecond\r\n\r\n";
  for (const char* name : {"a.srt", "b.srt", "clip.mp4", "other.mkv"})
    std::ofstream(dir + "/" + name, std::ios::binary) << subRip;
  const std::string loaded = plat::Lit("読み込み完了。");
  auto named = [](const char* reason, const std::string& path) { return plat::Lit(reason) + ("\n" + path); };
  const std::string missing = dir + "/missing.srt";
  const std::string notThere = named("ファイルが見つからないため、開きませんでした。", missing);
  const std::string folderBox = named("フォルダは開けません。", dir);
  const std::string secondSubtitles =
      named("字幕ファイルは一度に一つだけ開けるため、次のファイルは開きませんでした。", dir + "/b.srt");
  const std::string secondVideo =
      named("動画は一度に一つだけ開けるため、次のファイルは開きませんでした。", dir + "/other.mkv");
  struct Case {
    std::vector<std::string> files;
    int rows;
    const char* video;  // the file the player opens; null: none
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {{dir + "/a.srt"}, 2, nullptr, {loaded}},
      {{missing}, 0, nullptr, {notThere}},
      {{dir}, 0, nullptr, {folderBox}},
      {{dir + "/clip.mp4"}, 0, "clip.mp4", {}},
      {{dir + "/clip.mp4", dir + "/a.srt"}, 2, "clip.mp4", {loaded}},
      {{dir + "/a.srt", dir + "/b.srt", missing}, 2, nullptr, {secondSubtitles, notThere, loaded}},
      {{dir + "/clip.mp4", dir + "/other.mkv"}, 0, "clip.mp4", {secondVideo}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front());
    plat::HeadlessHost host;
    kr_test::RecordingDevice device;
    int rows = -1;
    bool visible = false;
    plat::Window shown = nullptr;
    std::vector<plat::HeadlessHost::MessageBoxRecord> boxes;
    host.ScriptDialog("IDD_MAIN", [&](plat::Window d) {
      rows = plat::ListRowCount(plat::GetDlgItem(d, ids::kEntryTable));
      visible = plat::IsWindowVisible(d);
      shown = d;
      boxes = host.messageBoxes;
      host.AnswerMessageBox(plat::kIdOk);  // should the exit ask about the rows
      plat::UserCommand(d, ids::kMenuExit);
    });
    EXPECT_EQ(app::KirvoMain(ui::ProgramInstance(), c.files), 0);
    EXPECT_EQ(rows, c.rows);
    EXPECT_TRUE(visible);
    std::vector<std::string> texts;
    for (const auto& box : boxes) {
      texts.push_back(box.text);
      EXPECT_EQ(box.caption, plat::Lit("ﾒｯｾｰｼﾞ"));
      EXPECT_EQ(box.owner, shown);
    }
    EXPECT_EQ(texts, c.boxes);
    std::vector<std::string> opened;
    for (std::size_t i = 0; i < device.sent.size(); ++i)
      if (device.sent[i].starts_with("open ")) opened.push_back(device.sentParams[i].at(0));
    EXPECT_EQ(opened, c.video ? std::vector<std::string>{dir + "/" + c.video} : std::vector<std::string>{});
    EXPECT_EQ(host.unfinishedDialogs, 0);
  }
  std::filesystem::remove_all(dir);
}

// A video the player cannot open says so, naming the file, in the device's words.
TEST(Program, AStartVideoThePlayerRefusesIsNamed) {
  plat::HeadlessHost host;
  kr_test::RecordingDevice device;
  device.answers["open ? type mpegvideo alias kirvo notify"] = {playback::kPlaybackNotPlayable, ""};
  std::vector<std::string> texts;
  host.ScriptDialog("IDD_MAIN", [&](plat::Window d) {
    for (const auto& box : host.messageBoxes) texts.push_back(box.text);
    plat::UserCommand(d, ids::kMenuExit);
  });
  EXPECT_EQ(app::KirvoMain(ui::ProgramInstance(), {"/bin/sh"}), 0);
  EXPECT_EQ(texts, std::vector<std::string>{plat::Lit("動画を開けませんでした。") + std::string("\n/bin/sh\n") +
                                            "stand-in error " + std::to_string(playback::kPlaybackNotPlayable)});
}

// Started on a file after a crash: the recovery question comes first, then the file
// is dropped on the window as usual (and, with rows restored, asks before replacing
// them).
TEST(Program, TheRecoveryQuestionComesBeforeTheStartFiles) {
  char folder[] = "/tmp/kirvo-start-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  const std::string file = dir + "/a.srt";
  std::ofstream(file, std::ios::binary) << "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n"
                                           "2\r\n00:00:03,000 --> 00:00:04,000\r\nsecond\r\n\r\n";
  const std::string question = plat::Lit("前回保存されなかった作業があります。復元しますか？");
  struct Case {
    std::vector<int> answers;
    std::vector<std::string> asked;  // the first line of each message box, in order
    std::string firstRow;
  };
  const Case cases[] = {
      {{plat::kIdCancel}, {question, plat::Lit("読み込み完了。")}, "first"},
      {{plat::kIdOk, plat::kIdCancel},
       {question, plat::Lit("変更が保存されていません。破棄しますか？")},
       "left behind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstRow);
    subfiles::RecoveryImage image;
    image.rows.Add({"", "00:00:09:000", "00:00:10:000", "left behind"});
    ASSERT_TRUE(subfiles::WriteRecoveryFile(dir + "/recovery-killed.krr", image));
    subfiles::UseRecoveryFolder(dir);
    plat::HeadlessHost host;
    for (int a : c.answers) host.AnswerMessageBox(a);
    std::vector<std::string> asked;
    std::string firstRow;
    host.ScriptDialog("IDD_MAIN", [&](plat::Window d) {
      for (const auto& box : host.messageBoxes) asked.push_back(box.text.substr(0, box.text.find('\n')));
      firstRow = std::string(plat::ListCell(plat::GetDlgItem(d, ids::kEntryTable), 0, 3));
      host.AnswerMessageBox(plat::kIdOk);  // the exit's question about unsaved rows
      plat::UserCommand(d, ids::kMenuExit);
    });
    EXPECT_EQ(app::KirvoMain(ui::ProgramInstance(), {file}), 0);
    subfiles::UseRecoveryFolder("");
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(firstRow, c.firstRow);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
