// The main dialog made and shown in the Qt view for a test, with lookups of its controls.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include <string>

#include "app/main_dialog.h"
#include "qt/dialog_view.h"
#include "ui/resources.h"
#include "ui/shell.h"
#include "winapi/window.h"

// Gives each test a new main dialog, run by its real procedure and shown as Qt widgets, and takes
// both down afterwards, view first. The lookups turn a control id into the dialog's item and from
// there into its widget or text.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetInstanceHandle(ui::ProgramInstance());
    dlg = plat::CreateDialogParam(ui::ProgramInstance(), "IDD_MAIN", nullptr, app::MainDlgProc, 0);
    ASSERT_NE(dlg, nullptr);
    window = qtfront::ShowDialog(dlg);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    qtfront::DestroyView(dlg);
    plat::DestroyDialog(dlg);
  }

  plat::Window Item(int id) const { return plat::GetDlgItem(dlg, id); }
  template <class W>
  W* Widget(int id) const {
    // A wrong type gives null and a recorded failure, but the test goes on, so callers get the
    // null.
    W* w = qobject_cast<W*>(qtfront::ControlWidget(Item(id)));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
  }
  std::string Text(int id) const { return plat::WindowText(Item(id)); }

  plat::Window dlg = nullptr;
  QWidget* window = nullptr;
};
