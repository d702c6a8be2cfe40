// The entry editor: the time fields 101-109 and the text field 103 of the main dialog.
#pragma once

#include "winapi/window.h"

namespace entries {

void LoadEditorFromSelection(plat::Window dlg);
// True when the fields hold something of the user's that a reload from the
// selection would lose: with a row selected, any field that differs from what
// LoadEditorFromSelection writes for it; with none, any time or text at all.
bool EditorHoldsOwnInput(plat::Window dlg);
void RegisterEntry(plat::Window dlg);
void ChangeEntry(plat::Window dlg);
// Empties a minute or second field holding two or more characters worth 60 or more.
void GuardMinuteSecondField(plat::Window edit);

}  // namespace entries
