// The entry table: the rows of list control 100 of the main dialog, four cells each
// (number, start time text, end time text, subtitle text). It is the only store of
// entries. The table also keeps one flag, "holds unsaved changes".
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/window.h"

namespace entries {

enum Column : int { kNumberColumn = 0, kStartColumn = 1, kEndColumn = 2, kTextColumn = 3 };

void InitEntryTable(plat::Window dlg);
int GetEntryCount(plat::Window dlg);
// Appends a row numbered index + 1 (callers pass the row count).
void AppendEntry(plat::Window dlg, int index, std::string_view start, std::string_view end, std::string_view text);
// A run of appends, as a load makes: room is made for about `rows` more rows of
// `bytes` bytes in all, and the rows appended until EndAppendEntries raise no
// notification each; the end shows them at once and raises one insert notification
// for the last of them, after which the table is as the appends one by one leave it.
void BeginAppendEntries(plat::Window dlg, std::size_t rows, std::size_t bytes);
void EndAppendEntries(plat::Window dlg);
// The cell text cut to capacity - 1 bytes; returns the number of bytes copied.
int GetEntryText(plat::Window dlg, int row, int column, char* buffer, int capacity);
// The whole cell text as the table holds it, valid until the table next changes.
std::string_view GetEntryTextView(plat::Window dlg, int row, int column);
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
