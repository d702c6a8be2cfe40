// The controls of a dialog: lookup, texts, check boxes, combo boxes, trackbars, and
// the charsets of their texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "winapi/messages.h"
#include "winapi/resources.h"

namespace plat {

// ---- Controls ---------------------------------------------------------------

Window GetDlgItem(Window dlg, int id);
int GetDlgCtrlId(Window ctl);
Window ParentOf(Window ctl);  // a control's dialog
ControlKind KindOf(Window ctl);
std::uint32_t StyleOf(Window ctl);
// All controls of a dialog, in template order.
const std::vector<Window>& ControlsOf(Window dlg);

// Texts are code-page bytes. A read copies at most cap - 1 bytes and a zero byte
// and returns the number of bytes copied; cap 0 copies nothing.
int GetWindowText(Window wnd, char* buf, int cap);
void SetWindowText(Window wnd, std::string_view text);
int GetDlgItemText(Window dlg, int id, char* buf, int cap);
void SetDlgItemText(Window dlg, int id, std::string_view text);
const std::string& WindowText(Window wnd);  // the whole text, for views and tests

bool IsChecked(Window button);
void SetChecked(Window button, bool checked);

// Combo box (drop-down list). A sorted box inserts each string at its place in
// byte order; the window text of the box is the selected item's text.
int ComboAddString(Window combo, std::string_view text);  // index of the new item
void ComboSetCurSel(Window combo, int index);             // -1 clears the selection
int ComboGetCurSel(Window combo);
int ComboCount(Window combo);
const std::string& ComboItem(Window combo, int index);

// Trackbar.
void TrackSetRange(Window bar, int min, int max, bool redraw);
void TrackSetPageSize(Window bar, int size);
void TrackSetTicFreq(Window bar, int freq);
void TrackSetPos(Window bar, int pos, bool redraw);  // kept within the range; no scroll message
int TrackGetPos(Window bar);
int TrackMin(Window bar);
int TrackMax(Window bar);
int TrackPageSize(Window bar);
int TrackTicFreq(Window bar);

// ---- Text charsets ------------------------------------------------------------
// A control's text bytes are in the system code page unless it is given a charset
// of its own (an iconv name; the entry table's encoding, for the table and the
// text field).

// An edit's text is converted to the new charset (from what the user sees in it);
// characters the charset cannot hold are kept as typed. A list's cells are left to
// the caller.
void SetTextCharset(Window ctl, std::string_view charset);
const std::string& TextCharset(Window ctl);  // "" for the system code page
// Bytes in the control's charset as UTF-8, '?' for what does not convert.
std::string ControlTextToUtf8(Window ctl, std::string_view bytes);
// Characters of the user's last edit that the edit's charset cannot hold; 0 once
// the program sets the text.
std::size_t UnheldCharacters(Window edit);
// The edit's text as the user sees it, UTF-8.
std::string EditTextUtf8(Window edit);

}  // namespace plat
