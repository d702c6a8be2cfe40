// The control models other than lists: lookup by id, texts, check boxes, combo
// boxes and trackbars, each telling its dialog's view of a change.
#include "winapi/window_object.h"

namespace plat {

// Works on the state held in the window objects, which a view then draws. The setters of check
// boxes, combo boxes and trackbars store the new state first and call the view after it, so the
// view can read the finished state back; they send the dialog's procedure no message themselves.
// Text, check and combo functions accept a null window, while the trackbar functions need a
// control made as a Trackbar, since only that kind has track data.
Window GetDlgItem(Window dlg, int id) {
  if (!dlg || !dlg->dialog) return nullptr;
  DialogData& d = *dlg->dialog;
  // Loops over rows ask for the same control again and again.
  if (d.lastItem && d.lastItem->id == id) return d.lastItem;
  // With a repeated id the first control in template order wins. A miss is not remembered.
  for (Window ctl : d.controls)
    if (ctl->id == id) return d.lastItem = ctl;
  return nullptr;
}

int GetDlgCtrlId(Window ctl) { return ctl ? ctl->id : 0; }
Window ParentOf(Window ctl) { return ctl ? ctl->parent : nullptr; }
ControlKind KindOf(Window ctl) { return ctl->kind; }
std::uint32_t StyleOf(Window ctl) { return ctl->style; }

// Gives a shared empty list for null or a non-dialog, so callers can loop without a test.
const std::vector<Window>& ControlsOf(Window dlg) {
  static const std::vector<Window> none;
  return dlg && dlg->dialog ? dlg->dialog->controls : none;
}

int GetWindowText(Window wnd, char* buf, int cap) {
  if (!wnd) {
    CopyOut(kEmptyText, buf, cap);
    return 0;
  }
  return CopyOut(wnd->text, buf, cap);
}

void SetWindowText(Window wnd, std::string_view text) {
  if (!wnd) return;
  SetTextAndTyped(wnd, text, std::string(), 0);
}

int GetDlgItemText(Window dlg, int id, char* buf, int cap) { return GetWindowText(GetDlgItem(dlg, id), buf, cap); }
void SetDlgItemText(Window dlg, int id, std::string_view text) { SetWindowText(GetDlgItem(dlg, id), text); }
const std::string& WindowText(Window wnd) { return wnd ? wnd->text : kEmptyText; }

bool IsChecked(Window button) { return button && button->checked; }

void SetChecked(Window button, bool checked) {
  // An unchanged state ends here, so a view that sets the same state again from CheckChanged
  // starts no loop.
  if (!button || button->checked == checked) return;
  button->checked = checked;
  if (DialogView* v = ViewOf(button)) v->CheckChanged(button);
}

int ComboAddString(Window combo, std::string_view text) {
  if (!combo) return -1;
  auto& items = combo->items;
  auto pos = items.end();
  // upper_bound puts a text after its equals.
  if (combo->style & style::kSort)
    pos = std::upper_bound(items.begin(), items.end(), text,
                           [](std::string_view a, const std::string& b) { return a < std::string_view(b); });
  int index = static_cast<int>(pos - items.begin());
  items.insert(pos, std::string(text));
  // Keeps the same item selected: with A, C and C selected (1), adding B at 1 moves the selection
  // to 2. No selection (-1) stays as it is.
  if (combo->curSel >= index) ++combo->curSel;
  if (DialogView* v = ViewOf(combo)) v->ComboChanged(combo);
  return index;
}

void ComboSetCurSel(Window combo, int index) {
  if (!combo) return;
  // An index outside the items clears the selection and the text: 3 of 3 items gives -1.
  combo->curSel = index >= 0 && index < static_cast<int>(combo->items.size()) ? index : -1;
  combo->text = combo->curSel >= 0 ? combo->items[combo->curSel] : std::string();
  if (DialogView* v = ViewOf(combo)) v->ComboChanged(combo);
}

int ComboGetCurSel(Window combo) { return combo ? combo->curSel : -1; }
int ComboCount(Window combo) { return combo ? static_cast<int>(combo->items.size()) : 0; }

// The reference holds only until the next ComboAddString, which may move the strings.
const std::string& ComboItem(Window combo, int index) {
  if (!combo || index < 0 || index >= ComboCount(combo)) return kEmptyText;
  return combo->items[index];
}

// ---- Trackbar ---------------------------------------------------------------

namespace {
void TrackChanged(Window bar) {
  if (DialogView* v = ViewOf(bar)) v->TrackbarChanged(bar);
}
// std::clamp needs low <= high, so a range of 10 to 5 is treated as 10 to 10.
int ClampToRange(const TrackData& t, int pos) { return std::clamp(pos, t.min, std::max(t.min, t.max)); }
}  // namespace

void TrackSetRange(Window bar, int min, int max, bool redraw) {
  (void)redraw;
  TrackData& t = *bar->track;
  t.min = min;
  t.max = max;
  // A position of 80 becomes 50 when the range shrinks to 0 to 50.
  t.pos = ClampToRange(t, t.pos);
  TrackChanged(bar);
}

void TrackSetPageSize(Window bar, int size) {
  bar->track->page = size;
  TrackChanged(bar);
}

void TrackSetTicFreq(Window bar, int freq) {
  bar->track->freq = freq;
  TrackChanged(bar);
}

void TrackSetPos(Window bar, int pos, bool redraw) {
  (void)redraw;
  bar->track->pos = ClampToRange(*bar->track, pos);
  TrackChanged(bar);
}

int TrackGetPos(Window bar) { return bar->track->pos; }
int TrackMin(Window bar) { return bar->track->min; }
int TrackMax(Window bar) { return bar->track->max; }
int TrackPageSize(Window bar) { return bar->track->page; }
int TrackTicFreq(Window bar) { return bar->track->freq; }

}  // namespace plat
