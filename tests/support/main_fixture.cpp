// The main dialog on the headless host: set up, torn down, and the checks tests share.
#include "tests/support/main_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "entries/entry_table.h"

// Creates the main dialog for a test and destroys it afterwards, with helpers to drive it and to
// check what it did. Command and SelectRows act on the dialog and its table, and AddRow appends an
// entry without going through the edit fields. LastBox and ExpectChooserRequest look at the
// message boxes and file choosers that the headless host has recorded. All of them need the dlg
// that SetUp stores.
void MainDialogTest::SetUp() {
  // The settings of a test run are its own, never the user's.
  static const bool settingsSet = [] {
    // Runs once in a process; a path already in the environment is kept. The process id keeps test
    // programs running side by side apart.
    if (!std::getenv("KIRVO_SETTINGS_FILE")) {
      const std::string path = "/tmp/kirvo-test-settings-" + std::to_string(::getpid()) + "/settings.ini";
      ::setenv("KIRVO_SETTINGS_FILE", path.c_str(), 1);
    }
    return true;
  }();
  (void)settingsSet;
  ui::SetInstanceHandle(ui::ProgramInstance());
  dlg = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
  ASSERT_NE(dlg, nullptr);
}

void MainDialogTest::TearDown() {
  plat::DestroyDialog(dlg);
  dlg = nullptr;
}

plat::Result MainDialogTest::Command(int id) {
  return plat::SendMessage(dlg, plat::kMsgCommand, plat::MakeCommandW(id, 0), 0);
}

void MainDialogTest::AddRow(const std::string& start, const std::string& end, const std::string& text) {
  entries::AppendEntry(dlg, Rows(), start, end, text);
}

void MainDialogTest::SelectRows(std::initializer_list<int> rows) {
  // Row -1 stands for all rows, so the selection ends up as exactly the rows given, or none for an
  // empty list.
  plat::ListSetSelected(Table(), -1, false);
  for (int r : rows) plat::ListSetSelected(Table(), r, true);
}

const plat::HeadlessHost::MessageBoxRecord& MainDialogTest::LastBox() const {
  // Static, so the reference returned without a box stays valid while the test goes on after its
  // recorded failure.
  static const plat::HeadlessHost::MessageBoxRecord none{nullptr, "<no message box>", "", 0};
  if (host.messageBoxes.empty()) {
    ADD_FAILURE() << "no message box was shown";
    return none;
  }
  return host.messageBoxes.back();
}

// An empty field still leaves its comma: 1, 2, nothing and 4 give "1,2,,4".
std::string MainDialogTest::StartFields() const {
  return Text(ids::kStartHours) + "," + Text(ids::kStartMinutes) + "," + Text(ids::kStartSeconds) + "," +
         Text(ids::kStartMillis);
}

std::string MainDialogTest::EndFields() const {
  return Text(ids::kEndHours) + "," + Text(ids::kEndMinutes) + "," + Text(ids::kEndSeconds) + "," +
         Text(ids::kEndMillis);
}

void MainDialogTest::ExpectChooserRequest(std::size_t index, plat::ChooserKind kind,
                                          const std::vector<plat::FileFilter>& filters,
                                          const std::string& defaultExtension, unsigned flags) const {
  ASSERT_LT(index, host.choosers.size());
  const plat::FileChooserRequest& r = host.choosers[index].request;
  EXPECT_EQ(r.kind, kind);
  EXPECT_EQ(r.owner, dlg);
  // Checked first because the loop indexes both lists by the expected size.
  ASSERT_EQ(r.filters.size(), filters.size());
  for (std::size_t i = 0; i < filters.size(); ++i) {
    EXPECT_EQ(r.filters[i].label, filters[i].label) << i;
    EXPECT_EQ(r.filters[i].pattern, filters[i].pattern) << i;
  }
  EXPECT_EQ(r.defaultExtension, defaultExtension);
  EXPECT_EQ(r.flags, flags);
}
