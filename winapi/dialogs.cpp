// Dialogs: made from their templates, ended and destroyed; what they hold (owner,
// instance, menu, icon, placement, view) and the list of those that exist.
#include <algorithm>
#include <map>

#include "encoding/codepage.h"
#include "winapi/host.h"
#include "winapi/window_object.h"

namespace plat {

// Keeps the list of existing dialogs and takes each through its life. CreateDialogParam builds the
// object, lists it and sends kMsgInitDialog; DialogBoxParam and CreateModelessDialog add a modal
// loop or a showing by the host. EndDialog only marks a dialog as ended, and DestroyDialog frees
// it. The other functions read or change what a dialog holds, and most setters then call its view
// if one is set. Menu marks and texts belong to one dialog, but command keys are shared by the
// whole program.
std::vector<Window>& Dialogs() {
  static std::vector<Window> dialogs;
  return dialogs;
}

// Gives null without an instance, a matching template or a procedure. The dialog returned may
// already be ended, if its procedure called EndDialog during kMsgInitDialog, so callers test that
// before showing it. They must also destroy it.
Window CreateDialogParam(Instance inst, const char* templateName, Window owner, DialogProc proc, LParam init) {
  const DialogTemplate* t = inst ? inst->FindDialog(templateName) : nullptr;
  if (!t || !proc) return nullptr;
  auto* dlg = new WindowObject;
  dlg->type = WindowObject::Type::Dialog;
  dlg->text = Utf8ToCodePage(t->caption ? t->caption : "");
  dlg->dialog = std::make_unique<DialogData>();
  DialogData& d = *dlg->dialog;
  d.tmpl = t;
  d.inst = inst;
  d.owner = owner;
  d.proc = proc;
  // Pixels per 4 units across and per 8 units down. At 6 by 12, a template of 300 by 213 has a
  // client area of 450 by 319, the half pixel being dropped.
  int bx = 6, by = 12;
  CurrentHost().BaseUnits(*t, &bx, &by);
  Rect m = CurrentHost().FrameMargins(dlg);
  d.clientWidth = t->width * bx / 4;
  d.clientHeight = t->height * by / 8;
  // The rect is the outer window, so the frame's margins are added to the client size.
  dlg->rect = Rect{t->x, t->y, t->x + d.clientWidth + m.left + m.right, t->y + d.clientHeight + m.top + m.bottom};
  if (t->menu) {
    d.menu = std::make_unique<MenuObject>();
    d.menu->tmpl = t->menu;
    d.menu->dlg = dlg;
  }
  for (const ControlTemplate& ct : t->controls) {
    auto ctl = std::make_unique<WindowObject>();
    ctl->parent = dlg;
    ctl->kind = ct.kind;
    ctl->id = ct.id;
    ctl->style = ct.style;
    // Edges are converted, not sizes, so controls that share an edge in units share it in pixels.
    // At 12 down, a top of 21 and a height of 15 give 31 and 54; adding a converted height would
    // give 53.
    ctl->rect = Rect{ct.x * bx / 4, ct.y * by / 8, (ct.x + ct.width) * bx / 4, (ct.y + ct.height) * by / 8};
    ctl->visible = (ct.style & style::kVisible) != 0;
    // A drop-down list shows its selected item, not the template's text.
    if (ct.kind != ControlKind::ComboBox) ctl->text = Utf8ToCodePage(ct.text ? ct.text : "");
    // Only these kinds get their model; for other kinds the pointers stay null.
    if (ct.kind == ControlKind::ListView) ctl->list = std::make_unique<ListData>();
    if (ct.kind == ControlKind::Trackbar) ctl->track = std::make_unique<TrackData>();
    if (ct.kind == ControlKind::Timeline) ctl->timeline = std::make_unique<TimelineModel>();
    // The plain pointer is taken before the move: controls keeps template order for lookups, owned
    // keeps the objects alive.
    d.controls.push_back(ctl.get());
    d.owned.push_back(std::move(ctl));
  }
  static std::uint64_t serials = 0;
  // Tells this dialog from a later one that gets the same address; EndDialog's posted call
  // compares it.
  d.serial = ++serials;
  // Listed before the message goes out, so the procedure can already use calls that look for a
  // live dialog.
  Dialogs().push_back(dlg);
  SendMessage(dlg, kMsgInitDialog, 0, init);
  return dlg;
}

Window CreateModelessDialog(Instance inst, const char* templateName, Window owner, DialogProc proc, LParam init) {
  const DialogTemplate* t = inst ? inst->FindDialog(templateName) : nullptr;
  if (!t || !proc) return nullptr;
  Window dlg = CreateDialogParam(inst, templateName, owner, proc, init);
  if (!dlg) return nullptr;
  // Set only after kMsgInitDialog, so an EndDialog during it posts no destruction and the test
  // below destroys the dialog instead.
  dlg->dialog->modeless = true;
  // An initialisation that ended it leaves nothing.
  if (dlg->dialog->ended) {
    DestroyDialog(dlg);
    return nullptr;
  }
  CurrentHost().ShowModeless(dlg);
  return dlg;
}

bool IsModelessDialog(Window dlg) { return IsLiveDialog(dlg) && dlg->dialog->modeless; }

void ActivateDialog(Window dlg) {
  // An ended dialog still exists until its posted destruction runs, and must not be shown again.
  if (IsModelessDialog(dlg) && !dlg->dialog->ended) CurrentHost().ShowModeless(dlg);
}

Result DialogBoxParam(Instance inst, const char* templateName, Window owner, DialogProc proc, LParam init) {
  Window dlg = CreateDialogParam(inst, templateName, owner, proc, init);
  if (!dlg) return -1;
  if (!dlg->dialog->ended) CurrentHost().RunModal(dlg);
  // Read before DestroyDialog frees it. A dialog ended during its initialisation skips the loop
  // and still gives its result.
  Result r = dlg->dialog->result;
  DestroyDialog(dlg);
  return r;
}

// Does nothing for a dialog already gone. The loop over owned dialogs walks a copy, because each
// nested call erases from the list, and tests each entry again, because an earlier one may have
// taken it along.
void DestroyDialog(Window dlg) {
  if (!IsLiveDialog(dlg)) return;
  // The dialogs it owns go first: none is left with an owner that is gone.
  for (Window other : std::vector<Window>(Dialogs()))
    if (IsLiveDialog(other) && other->dialog->owner == dlg) DestroyDialog(other);
  // Sent while the dialog, its controls and its user data still exist. A modal dialog gets no such
  // message.
  if (dlg->dialog->modeless) SendMessage(dlg, kMsgDestroy, 0, 0);
  if (Host* host = InstalledHost()) host->DialogDestroyed(dlg);
  // Walks a copy, so that KillTimer is free to change the dialog's own map.
  for (auto [id, period] : std::map<unsigned, unsigned>(dlg->dialog->timers)) {
    (void)period;
    KillTimer(dlg, id);
  }
  // Otherwise the program's one lock would stay on a window that is gone.
  if (LockedWindow() == dlg) LockWindowUpdate(nullptr);
  auto& all = Dialogs();
  all.erase(std::find(all.begin(), all.end(), dlg));
  // Frees the controls, the menu and this dialog's hold on its user data with it; the view is not
  // owned.
  delete dlg;
}

void EndDialog(Window dlg, Result result) {
  if (!dlg || !dlg->dialog) return;
  // A second call replaces the result but posts no second destruction.
  const bool again = dlg->dialog->ended;
  dlg->dialog->ended = true;
  dlg->dialog->result = result;
  CurrentHost().DialogEnded(dlg);
  // A modeless dialog goes once the message that ended it is done: its procedure
  // and the view's widget that sent the message are still at work.
  if (dlg->dialog->modeless && !again && IsLiveDialog(dlg)) {
    const std::uint64_t serial = dlg->dialog->serial;
    // The dialog may be gone when this runs, for instance with its owner, and a new one may have
    // its address. If serial 4 ended and serial 5 now lives there, nothing is destroyed.
    CurrentHost().Post([dlg, serial] {
      if (IsLiveDialog(dlg) && dlg->dialog->serial == serial) DestroyDialog(dlg);
    });
  }
}

bool IsDialogEnded(Window dlg) { return dlg && dlg->dialog && dlg->dialog->ended; }
Result DialogResult(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->result : -1; }
const DialogTemplate* DialogTemplateOf(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->tmpl : nullptr; }
Instance InstanceOf(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->inst : nullptr; }
Window OwnerOf(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->owner : nullptr; }

void SetDialogUserData(Window dlg, std::shared_ptr<void> data) {
  // The shared_ptr carries the deleter of the real type, so void is enough here. Setting new data
  // lets go of the old.
  if (dlg && dlg->dialog) dlg->dialog->user = std::move(data);
}
void* DialogUserData(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->user.get() : nullptr; }

// A copy, so callers can destroy dialogs while looping over it.
std::vector<Window> AllDialogs() { return Dialogs(); }

void SetDialogView(Window dlg, DialogView* view) {
  if (dlg && dlg->dialog) dlg->dialog->view = view;
}

DialogView* DialogViewOf(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->view : nullptr; }

// ---- Menus ------------------------------------------------------------------

Menu GetMenu(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->menu.get() : nullptr; }

void CheckMenuItem(Menu menu, int id, bool checked) {
  if (!menu) return;
  if (checked)
    menu->checked.insert(id);
  else
    menu->checked.erase(id);
  if (DialogView* v = menu->dlg->dialog->view) v->MenuChanged(menu->dlg);
}

bool IsMenuItemChecked(Menu menu, int id) { return menu && menu->checked.count(id) != 0; }

namespace {

// Searches depth first, each item before its submenu. An id of 0 finds nothing, even where an item
// has it.
const MenuItemTemplate* FindMenuItem(std::span<const MenuItemTemplate> items, int id) {
  for (const MenuItemTemplate& item : items) {
    if (item.id == id && id != 0) return &item;
    if (const MenuItemTemplate* inner = FindMenuItem(item.submenu, id)) return inner;
  }
  return nullptr;
}

}  // namespace

void SetMenuItemText(Menu menu, int id, std::string_view utf8) {
  if (!menu) return;
  // Kept beside the template, which stays unchanged. The text is UTF-8, unlike window texts.
  menu->texts[id].assign(utf8);
  if (DialogView* v = menu->dlg->dialog->view) v->MenuChanged(menu->dlg);
}

std::string MenuItemText(Menu menu, int id) {
  if (!menu) return std::string();
  // A text that was set wins even when it is empty; the template's is used only for an id without
  // an entry.
  if (auto it = menu->texts.find(id); it != menu->texts.end()) return it->second;
  if (menu->tmpl) {
    for (const MenuPopupTemplate& p : menu->tmpl->popups) {
      if (const MenuItemTemplate* item = FindMenuItem(p.items, id)) return item->text ? item->text : "";
    }
  }
  return std::string();
}

namespace {
std::map<int, std::string>& CommandKeys() {
  static std::map<int, std::string> keys;
  return keys;
}
}  // namespace

// Replaces the whole map: ids left out fall back to the template's keys, and an id with an empty
// string shows none. No view is told, so set the keys before menus are drawn.
void SetCommandKeys(std::map<int, std::string> keys) { CommandKeys() = std::move(keys); }

std::string MenuItemKeys(Menu menu, int id) {
  if (auto it = CommandKeys().find(id); it != CommandKeys().end()) return it->second;
  if (menu && menu->tmpl) {
    for (const MenuPopupTemplate& p : menu->tmpl->popups) {
      if (const MenuItemTemplate* item = FindMenuItem(p.items, id)) return item->keys ? item->keys : "";
    }
  }
  return std::string();
}

void EnableMenuItem(Menu menu, int id, bool enabled) {
  // The menu stores only disabled ids, so items start enabled. Nothing is done when the present
  // state equals the wanted one.
  if (!menu || (menu->disabled.count(id) == 0) == enabled) return;
  if (enabled)
    menu->disabled.erase(id);
  else
    menu->disabled.insert(id);
  if (DialogView* v = menu->dlg->dialog->view) v->MenuChanged(menu->dlg);
}

bool IsMenuItemEnabled(Menu menu, int id) { return menu && menu->disabled.count(id) == 0; }
const MenuTemplate* MenuTemplateOf(Menu menu) { return menu ? menu->tmpl : nullptr; }

// ---- Icons and placement ----------------------------------------------------

void SetSmallIcon(Window dlg, const IconImage* icon) {
  if (!dlg || !dlg->dialog) return;
  // Only the pointer is kept, so the image must outlive its use by the dialog.
  dlg->dialog->smallIcon = icon;
  if (DialogView* v = dlg->dialog->view) v->IconChanged(dlg);
}

const IconImage* SmallIconOf(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->smallIcon : nullptr; }
const IconImage* LoadIcon(Instance inst, int id) { return inst ? inst->FindIcon(id) : nullptr; }

Rect GetWindowRect(Window wnd) { return wnd ? wnd->rect : Rect{}; }

void SetWindowPosAndShow(Window wnd, int x, int y, int width, int height) {
  if (!wnd) return;
  // Changes the outer rect only; the client size and the anchored controls follow
  // UserResizeDialog.
  wnd->rect = Rect{x, y, x + width, y + height};
  wnd->visible = true;
  if (wnd->dialog && wnd->dialog->view) wnd->dialog->view->PlacementChanged(wnd);
}

bool IsWindowVisible(Window wnd) { return wnd && wnd->visible; }

void GetClientSize(Window dlg, int* width, int* height) {
  *width = IsLiveDialog(dlg) ? dlg->dialog->clientWidth : 0;
  *height = IsLiveDialog(dlg) ? dlg->dialog->clientHeight : 0;
}

void UserMoveDialog(Window dlg, int x, int y) {
  if (!IsLiveDialog(dlg)) return;
  const int w = dlg->rect.right - dlg->rect.left, h = dlg->rect.bottom - dlg->rect.top;
  // The size is kept, and the view is not told of the move.
  dlg->rect = Rect{x, y, x + w, y + h};
}

void UserResizeDialog(Window dlg, int width, int height) {
  // Only a template with a thick frame can be resized.
  if (!IsLiveDialog(dlg) || !(dlg->dialog->tmpl->style & style::kThickFrame)) return;
  DialogData& d = *dlg->dialog;
  int bx = 6, by = 12;
  CurrentHost().BaseUnits(*d.tmpl, &bx, &by);
  // The template's size is the least allowed, with belowHeight added to the height. At 6 pixels
  // per 4 units, asking for 400 on a template 300 wide gives 450.
  width = std::max(width, d.tmpl->width * bx / 4);
  height = std::max(height, d.tmpl->height * by / 8 + d.belowHeight);
  // Differences from the present size, not the template's, since the control rects already hold
  // earlier changes.
  const int dx = width - d.clientWidth;
  const int dy = height - d.clientHeight;
  if (dx == 0 && dy == 0) return;
  d.clientWidth = width;
  d.clientHeight = height;
  dlg->rect.right += dx;
  dlg->rect.bottom += dy;
  for (const ControlAnchor& a : d.tmpl->anchors) {
    Window ctl = GetDlgItem(dlg, a.id);
    if (!ctl) continue;
    Rect& r = ctl->rect;
    if (a.anchor & anchor::kMoveDown) {
      r.top += dy;
      r.bottom += dy;
    }
    if (a.anchor & anchor::kGrowHeight) r.bottom += dy;
    if (a.anchor & anchor::kGrowWidth) r.right += dx;
    // The last column widens and narrows with the list, never below the width it
    // was made with: the client area never gets smaller than the template's. The
    // list's derived columns, after it, come into view first: the last column takes
    // only the growth beyond their width.
    if ((a.anchor & anchor::kGrowLastColumn) && ctl->list && !ctl->list->columns.empty()) {
      ListData& list = *ctl->list;
      int derivedWidth = 0;
      for (const DerivedColumn& c : list.derived) derivedWidth += c.width;
      // Measured from the template's width, so the column's width does not depend on the steps
      // taken to reach a size.
      const int growth = width - d.tmpl->width * bx / 4;
      const int toLast = std::max(0, growth - derivedWidth);
      // Takes back the growth given before and adds the new. With derived columns 50 wide, a
      // growth of 80 gives the last column 30; shrinking to a growth of 40 gives it 0, so 30 is
      // taken off again.
      list.columns.back().width += toLast - list.lastColumnGrowth;
      list.lastColumnGrowth = toLast;
    }
    if (d.view) d.view->PlacementChanged(ctl);
  }
}

}  // namespace plat
