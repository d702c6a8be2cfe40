// The entry editor: the time fields 101-109 and the text field 103 of the main dialog.
#pragma once

#include "platform/window.h"

namespace entries {

void LoadEditorFromSelection(plat::Window dlg);
void RegisterEntry(plat::Window dlg);
void ChangeEntry(plat::Window dlg);
// Empties a minute or second field holding two or more characters worth 60 or more.
void GuardMinuteSecondField(plat::Window edit);

}  // namespace entries
