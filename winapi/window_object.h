// The window object behind a Window handle, and the helpers that the platform
// layer's files share to reach its dialog, its view and its procedure. Private to
// the platform layer: the core sees only the handles of window.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "winapi/list_rows.h"
#include "winapi/view.h"
#include "winapi/window.h"

namespace plat {

struct TrackData {
  int min = 0, max = 100, page = 20, freq = 1, pos = 0;
};

struct DialogData {
  const DialogTemplate* tmpl = nullptr;
  Instance inst = nullptr;
  Window owner = nullptr;
  DialogProc proc = nullptr;
  std::vector<std::unique_ptr<WindowObject>> owned;
  std::vector<Window> controls;
  Window lastItem = nullptr;  // the control GetDlgItem found last
  std::unique_ptr<MenuObject> menu;
  std::map<unsigned, unsigned> timers;
  const IconImage* smallIcon = nullptr;
  DialogView* view = nullptr;
  std::shared_ptr<void> user;  // SetDialogUserData's
  Result result = 0;
  bool ended = false;
  bool modeless = false;     // made by CreateModelessDialog
  std::uint64_t serial = 0;  // tells a dialog from a later one at the same address
  bool invalid = false;
  bool acceptsFiles = false;
  // The client area's size in pixels: the template's at first, then the user's.
  int clientWidth = 0, clientHeight = 0;
  // How much of the client area's height the controls shown below the template's
  // take (ShowControlBelow).
  int belowHeight = 0;
};

struct MenuObject {
  const MenuTemplate* tmpl = nullptr;
  Window dlg = nullptr;
  std::set<int> checked;
  std::map<int, std::string> texts;  // UTF-8, set at run time
  std::set<int> disabled;
};

struct DropObject {
  std::vector<std::string> paths;
};

struct WindowObject {
  enum class Type { Dialog, Control, TopLevel } type = Type::Control;
  std::string text;
  // The charset of the text bytes ("" for the system code page); for an edit, what
  // the user typed when the charset could not hold all of it, and how many
  // characters it could not hold.
  std::string charset;
  std::string typed;
  std::size_t unheld = 0;
  Rect rect;
  bool visible = false;
  // Controls.
  Window parent = nullptr;
  ControlKind kind = ControlKind::Static;
  int id = 0;
  std::uint32_t style = 0;
  bool checked = false;
  std::vector<std::string> items;
  int curSel = -1;
  std::unique_ptr<ListData> list;
  std::unique_ptr<TrackData> track;
  std::unique_ptr<TimelineModel> timeline;
  // Dialogs.
  std::unique_ptr<DialogData> dialog;
  // Top-level windows.
  WindowProc proc = nullptr;
};

inline const std::string kEmptyText;

// Sets a window's text with what the user typed beside it (text_charsets.cpp):
// the view is told and an edit reports the change.
void SetTextAndTyped(Window wnd, std::string_view text, std::string typed, std::size_t unheld);
// UTF-8 in the control's charset, with the count of characters it cannot hold.
std::string HeldText(Window ctl, std::string_view utf8, std::size_t* unheld);

// The dialogs that exist, oldest first.
std::vector<Window>& Dialogs();

inline bool IsLiveDialog(Window w) {
  const auto& d = Dialogs();
  return w && std::find(d.begin(), d.end(), w) != d.end();
}

// The view of a control's dialog, or of the dialog itself.
inline DialogView* ViewOf(Window wnd) {
  Window dlg = wnd->type == WindowObject::Type::Control ? wnd->parent : wnd;
  return dlg && dlg->dialog ? dlg->dialog->view : nullptr;
}

// Copies at most cap - 1 bytes and a zero byte; returns the bytes copied.
inline int CopyOut(std::string_view text, char* buf, int cap) {
  if (!buf || cap <= 0) return 0;
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(cap - 1));
  if (n) std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

// A list notification to the list's dialog.
inline void Notify(Window list, int code, int item) {
  NotifyHeader hdr{list, list->id, code, item};
  SendMessage(list->parent, kMsgNotify, static_cast<WParam>(list->id), reinterpret_cast<LParam>(&hdr));
}

// A control's command, with its notification code, to its dialog.
inline void SendCommand(Window ctl, unsigned code) {
  SendMessage(ctl->parent, kMsgCommand, MakeCommandW(ctl->id, code), reinterpret_cast<LParam>(ctl));
}

// The rows of a list control.
inline ListData& RowsOf(Window list) { return *list->list; }
inline bool ValidRow(Window list, int row) { return row >= 0 && row < ListRowCount(list); }

// List selection, shared by the List* calls and the user's clicks and keys.
// Changes the selection of some rows. Few changes raise item-changing and
// item-changed per row; a large change raises one pair for all rows (item -1).
void ApplySelection(Window list, const std::vector<std::pair<int, bool>>& changes);
// The changes that leave rows first..last (and no other) selected.
std::vector<std::pair<int, bool>> SelectOnly(Window list, int first, int last);

}  // namespace plat
