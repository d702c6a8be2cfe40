// The entry table: the rows of list control 100 of the main dialog, four cells each
// (number, start time text, end time text, subtitle text). It is the only store of
// entries. The table also keeps one flag, "holds unsaved changes".
#pragma once

#include "platform/window.h"

namespace entries {

enum Column : int { kNumberColumn = 0, kStartColumn = 1, kEndColumn = 2, kTextColumn = 3 };

void InitEntryTable(plat::Window dlg);
int GetEntryCount(plat::Window dlg);
// Appends a row numbered index + 1 (callers pass the row count).
void AppendEntry(plat::Window dlg, int index, const char* start, const char* end, const char* text);
// The cell text cut to capacity - 1 bytes; returns the number of bytes copied.
int GetEntryText(plat::Window dlg, int row, int column, char* buffer, int capacity);
void SetEntryText(plat::Window dlg, int row, int column, const char* text);
int GetSelectedEntry(plat::Window dlg);
void DeleteSelectedEntries(plat::Window dlg);
void DeleteAllEntries(plat::Window dlg);

// Set by every change to the rows; cleared by DeleteAllEntries, a successful save
// and a load into an empty table.
bool HasUnsavedChanges(plat::Window dlg);
void SetUnsavedChanges(plat::Window dlg, bool unsaved);
// When the table holds unsaved rows, asks "変更が保存されていません。破棄しますか？"
// (OK, Cancel); true when the rows may go (no unsaved rows, or OK).
bool ConfirmDiscardEntries(plat::Window dlg);

}  // namespace entries
