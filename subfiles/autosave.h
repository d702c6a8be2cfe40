// Autosave and recovery of the main dialog's table: while it holds unsaved changes
// it is written to this editor's recovery file every interval (and on a termination
// request) from a snapshot, off the dialog's thread; a save, or a table without
// unsaved changes, removes the file. Once the window shows at start, the files that
// editors left behind (a crash, a kill, a power cut) are offered back, one by one.
#pragma once

#include <string>

#include "winapi/window.h"

namespace subfiles {

constexpr unsigned kAutosavePeriodMs = 60000;

// Where the program keeps recovery files, and how often it writes them; without a
// folder (the default, and in tests that do not ask) there is no autosave.
void UseRecoveryFolder(const std::string& folder, unsigned periodMs = kAutosavePeriodMs);
// From the main dialog's start: takes this editor's recovery place and starts the
// autosave timer. False when there is nothing for OfferRecovery (no folder); true
// too when the folder cannot be used or trusted, which turns autosave off.
bool StartAutosave(plat::Window dlg);
// Once the dialog shows (the question stands over it): when the folder could not
// be used, a message says that autosave is off and why. Else each recovery file
// that an editor of this user left behind (a crash, a kill, a power cut) is offered
// in turn, newest first, with "前回保存されなかった作業があります。復元しますか？"
// and, on a second line, its file, when it was written and its row count. OK loads
// it with the unsaved flag set and this editor keeps the file as its own; the
// others wait for the next start. Cancel leaves it for a later start and offers the
// next. A damaged file offers the rows that can be read, saying so, and is kept
// aside; a file that cannot be read is named and kept.
void OfferRecovery(plat::Window dlg);
// The autosave timer's tick: says once when the last write failed, and writes the
// table when it changed since the last write (or that write failed).
void AutosaveTick(plat::Window dlg);
// Writes the table now and waits for the file (a termination request).
void AutosaveNow(plat::Window dlg);
// The dialog ends: the file is removed, unless keepFile and the table holds
// unsaved changes (a termination request leaves it for the next start).
void StopAutosave(plat::Window dlg, bool keepFile);

}  // namespace subfiles
