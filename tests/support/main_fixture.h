// The main dialog on the headless host, with the real MainDlgProc.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "headless/headless_host.h"
#include "ui/ids.h"
#include "ui/resources.h"
#include "ui/shell.h"
#include "winapi/window.h"

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  plat::Window Item(int id) const { return plat::GetDlgItem(dlg, id); }
  plat::Window Table() const { return Item(ids::kEntryTable); }
  std::string Text(int id) const { return plat::WindowText(Item(id)); }
  void SetText(int id, const std::string& text) { plat::SetDlgItemText(dlg, id, text); }
  // A menu item, Escape (kIdCancel) or a key; returns the procedure's result.
  plat::Result Command(int id);
  void Click(int id) { plat::UserClick(Item(id)); }
  int Rows() const { return plat::ListRowCount(Table()); }
  std::string Cell(int row, int col) const { return std::string(plat::ListCell(Table(), row, col)); }
  // Appends rows through the entry table: {start, end, text}.
  void AddRow(const std::string& start, const std::string& end, const std::string& text);
  void SelectRows(std::initializer_list<int> rows);
  // The last message box, or a failure when there was none.
  const plat::HeadlessHost::MessageBoxRecord& LastBox() const;
  // The texts of the start fields 101, 102, 104, 105 (or the end fields) joined by ','.
  std::string StartFields() const;
  std::string EndFields() const;
  // Chooser number index (from 0) asked, for this dialog, for what is given.
  void ExpectChooserRequest(std::size_t index, plat::ChooserKind kind, const std::vector<plat::FileFilter>& filters,
                            const std::string& defaultExtension, unsigned flags) const;

  plat::HeadlessHost host;
  plat::Window dlg = nullptr;
};
