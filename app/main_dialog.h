// Program start and end, the main dialog's procedure and the version dialog.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "winapi/window.h"

namespace app {

// One row of the main dialog's command table: a command id and its action.
struct CommandRow {
  int id;
  void (*handler)(plat::Window dlg);
};
// Every command id that MainDlgProc handles (edit-change notifications aside).
std::span<const CommandRow> CommandTable();

std::uint16_t RegisterOwnerClass(plat::Instance inst);
// Creates the hidden owner window, runs IDD_MAIN, posts the destroy message.
// Returns 1, or 0 when the owner window cannot be created. The start files (named
// on the command line) reach the dialog once it shows, as a drop of them would.
int RunMainDialog(plat::Instance inst, const std::vector<std::string>& startFiles = {});
plat::Result OwnerWndProc(plat::Window wnd, unsigned msg, plat::WParam w, plat::LParam l);
plat::Result MainDlgProc(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam l);
plat::Result VersionDlgProc(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam l);
// The whole program on the current host: start, main dialog, message loop. Returns
// the exit code (0).
int KirvoMain(plat::Instance inst, const std::vector<std::string>& startFiles = {});
// SIGTERM or SIGHUP: unsaved rows go to the recovery file, then the program ends as
// the signal would end it.
[[noreturn]] void OnTerminationSignal(int signal);

}  // namespace app
