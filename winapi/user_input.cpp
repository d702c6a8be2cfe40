// Synthetic user input: what the front end, or a test standing in for the user,
// calls. Each changes the model the way the platform's own control would and sends
// the notifications.
#include "winapi/window_object.h"

namespace plat {

namespace {
// Plays the user's part: each action first updates the control's model, then the dialog gets the
// command or notification, so its handler sees the new state. Edits go through the text setters,
// list clicks and keys share the selection anchor in ListData, and menu choices and Enter both end
// in UserCommand. An empty text counts as all digits, so a digits-only field can be cleared.
bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

bool UserEditText(Window edit, std::string_view text) {
  if (!edit || edit->kind != ControlKind::Edit) return false;
  if ((edit->style & style::kNumber) && !AllDigits(text)) return false;
  SetWindowText(edit, text);
  return true;
}

bool UserEditUtf8(Window edit, std::string_view utf8) {
  if (!edit || edit->kind != ControlKind::Edit) return false;
  std::size_t unheld = 0;
  const std::string text = HeldText(edit, utf8, &unheld);
  // The digit test runs on the converted text and before anything is stored, so a refusal leaves
  // the field as it was.
  if ((edit->style & style::kNumber) && !AllDigits(text)) return false;
  // The UTF-8 text is kept only when characters were lost; otherwise EditTextUtf8 can rebuild it
  // from the held text.
  SetTextAndTyped(edit, text, unheld > 0 ? std::string(utf8) : std::string(), unheld);
  return true;
}

void UserTypeChars(Window edit, std::string_view chars) {
  if (!edit || edit->kind != ControlKind::Edit) return;
  for (char c : chars) {
    if ((edit->style & style::kNumber) && !(c >= '0' && c <= '9')) continue;
    // The text is read afresh for each character, so a change made by a handler in between is
    // built upon. Typing "1a2" into an empty digits-only field sets "1", then "12".
    std::string text = edit->text;
    text.push_back(c);
    SetWindowText(edit, text);
  }
}

void UserClick(Window button) {
  if (!button) return;
  // Only automatic check boxes toggle here; for others the program must do it when it gets the
  // click.
  if (button->kind == ControlKind::CheckBox && (button->style & style::kAutoCheckBox))
    SetChecked(button, !button->checked);
  SendCommand(button, kBnClicked);
}

void UserSelectCombo(Window combo, int index) {
  if (!combo) return;
  ComboSetCurSel(combo, index);
  SendCommand(combo, kCbnSelChange);
}

namespace {
// Selects from the anchor to row (shift), or row alone, which becomes the anchor.
void SelectToRow(Window list, int row, bool shift) {
  ListData& d = RowsOf(list);
  if (shift && d.anchor >= 0) {
    // The anchor stays put: with anchor 7, shift on row 3 selects 3 to 7, and shift on row 9 then
    // selects 7 to 9.
    ApplySelection(list, SelectOnly(list, std::min(d.anchor, row), std::max(d.anchor, row)));
  } else {
    ApplySelection(list, SelectOnly(list, row, row));
    d.anchor = row;
  }
}
}  // namespace

void UserClickRow(Window list, int row, bool ctrl, bool shift) {
  if (!list || !list->list) return;
  ListData& d = RowsOf(list);
  // A click outside the rows is still reported, with row -1.
  if (!ValidRow(list, row)) row = -1;
  // Ctrl with shift extends from the anchor like shift alone, and toggles only while there is no
  // anchor.
  if (row >= 0 && ctrl && !(shift && d.anchor >= 0)) {
    ApplySelection(list, {{row, !d.selected[row]}});
    d.anchor = row;
  } else if (row >= 0) {
    SelectToRow(list, row, shift);
  } else if (!ctrl) {
    // The range 0 to -1 holds no row, so this deselects everything.
    ApplySelection(list, SelectOnly(list, 0, -1));
  }
  Notify(list, kNmClick, row);
}

void UserListKey(Window list, int row, bool shift) {
  // Unlike a click, a key on an invalid row sends nothing.
  if (!list || !ValidRow(list, row)) return;
  SelectToRow(list, row, shift);
  Notify(list, kLvnKeyDown, row);
}

void UserListFocus(Window list) {
  if (list && list->list) Notify(list, kNmSetFocus, -1);
}

void UserScroll(Window bar, int pos, unsigned code) {
  if (!bar || !bar->track) return;
  TrackSetPos(bar, pos, true);
  SendMessage(bar->parent, kMsgHScroll, code, reinterpret_cast<LParam>(bar));
}

void UserCommand(Window dlg, int id) {
  if (!IsLiveDialog(dlg) || dlg->dialog->ended) return;
  // A disabled menu item cannot be chosen.
  if (Menu menu = GetMenu(dlg); menu && !IsMenuItemEnabled(menu, id)) return;
  SendMessage(dlg, kMsgCommand, MakeCommandW(id, 0), 0);
}

int DefaultCommandId(Window dlg) {
  int id = kIdOk;
  for (Window ctl : ControlsOf(dlg))
    if (ctl->kind == ControlKind::Button && (ctl->style & style::kDefPushButton)) id = ctl->id;
  // The loop has no early exit, so the last matching button wins.
  return id;
}

// Going through UserCommand means an ended dialog or a disabled menu item with that id stops Enter
// too.
void UserEnterKey(Window dlg) { UserCommand(dlg, DefaultCommandId(dlg)); }

void UserDropFiles(Window dlg, const std::vector<std::string>& paths) {
  if (!AcceptsFiles(dlg)) return;
  // The drop exists only during the SendMessage call, so the handler must take the paths before it
  // returns.
  DropObject drop{paths};
  SendMessage(dlg, kMsgDropFiles, reinterpret_cast<WParam>(&drop), 0);
}

}  // namespace plat
