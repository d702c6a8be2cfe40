// What a user does to the dialogs: dropped files, typing, clicks, keys, resizing.
// The front end, or a test standing in for the user, calls these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "winapi/messages.h"

namespace plat {

// ---- Drops ------------------------------------------------------------------

void DragAcceptFiles(Window dlg, bool accept);
bool AcceptsFiles(Window dlg);
unsigned DropFileCount(Drop drop);
// The path of file i, whole, in the file system's bytes; empty when out of range.
std::string DropFilePath(Drop drop, unsigned index);
void DragFinish(Drop drop);

// ---- User actions -----------------------------------------------------------
// What the front end (or a test standing in for the user) calls. Each changes the
// model the way the platform's own control would and sends the notifications.

// Replaces an edit's text as typed; on a digits-only field a text with a non-digit
// is refused (returns false) and nothing changes.
bool UserEditText(Window edit, std::string_view text);
// The same with the typed characters given as UTF-8, held in the edit's charset;
// characters it cannot hold are counted (UnheldCharacters) and the typed text is
// kept as the text the user sees (EditTextUtf8).
bool UserEditUtf8(Window edit, std::string_view utf8);
// Types characters at the end of an edit's text, one change per character; a
// digits-only field drops every character that is not a digit.
void UserTypeChars(Window edit, std::string_view chars);
void UserClick(Window button);  // a check box toggles itself first
void UserSelectCombo(Window combo, int index);
// A click on a row: plain selects it alone, ctrl toggles it, shift extends from
// the anchor; row -1 (below the last row) clears the selection unless ctrl is held.
void UserClickRow(Window list, int row, bool ctrl, bool shift);
// A key in the list that moved the current row.
void UserListKey(Window list, int row, bool shift);
void UserListFocus(Window list);
void UserScroll(Window bar, int pos, unsigned code);
// A menu item, Escape (kIdCancel) or the caption's close button (kIdCancel).
void UserCommand(Window dlg, int id);
// Enter outside a push button and outside a multi-line field that wants it: the
// command of the dialog's default button, the last control of the template with the
// default push-button style, or kIdOk when it has none. (On a focused push button
// Enter clicks that button.)
void UserEnterKey(Window dlg);
int DefaultCommandId(Window dlg);
// Files dropped onto the dialog; ignored unless it accepts files.
void UserDropFiles(Window dlg, const std::vector<std::string>& paths);
// The user resized a dialog whose template allows it (style::kThickFrame) to a client
// area of width x height pixels, which never goes below the template's size. The
// dialog's rectangle grows by as much, and its anchored controls follow (the view is
// told of each); a list that grows gives its last column the extra width.
void UserResizeDialog(Window dlg, int width, int height);
// The user moved a dialog: its frame's top left is at x, y; its size stays.
void UserMoveDialog(Window dlg, int x, int y);

}  // namespace plat
