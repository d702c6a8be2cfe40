// The control models and the message plumbing of the platform layer.
#include "platform/window.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "platform/codepage.h"
#include "platform/host.h"

namespace plat {

namespace {

// The rows of a report list. The cells of a row lie side by side in one block of
// a chunked byte arena; a row costs its bytes, an address, one length per cell
// and a selection byte. A changed row moves to a new block unless it is the last
// one written; the blocks left behind are reclaimed by compacting the arena when
// they outweigh the live ones.
class CellArena {
 public:
  // Space comes from the tail of the newest chunk. A request that does not fit opens a new chunk,
  // and the rest of the old one is not used again. A request above 1 MiB gets a chunk of exactly
  // its size. Chunks hold their bytes on the heap, so earlier blocks keep their addresses when
  // chunks_ grows.
  char* Alloc(std::size_t n) {
    if (n == 0) return nullptr;
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < n) {
      const std::size_t size = std::max(n, kChunkSize);
      chunks_.push_back(Chunk{std::make_unique_for_overwrite<char[]>(size), size, 0});
    }
    Chunk& c = chunks_.back();
    char* p = c.data.get() + c.used;
    c.used += n;
    return p;
  }
  // Grows or shrinks the block that was allocated last, in place, when it fits.
  bool ResizeLast(const char* block, std::size_t oldSize, std::size_t newSize) {
    if (chunks_.empty() || !block) return false;
    Chunk& c = chunks_.back();
    // The last block is recognised by its end meeting the fill mark of the newest chunk; any other
    // block has data after it and cannot change size in place.
    if (block + oldSize != c.data.get() + c.used) return false;
    const std::size_t start = static_cast<std::size_t>(block - c.data.get());
    if (start + newSize > c.size) return false;
    c.used = start + newSize;
    return true;
  }
  void Clear() { chunks_.clear(); }
  // Exchanges ownership of the chunks without moving their bytes, so pointers into either arena
  // stay good and follow their chunks.
  void Swap(CellArena& other) { chunks_.swap(other.chunks_); }

 private:
  static constexpr std::size_t kChunkSize = std::size_t{1} << 20;
  struct Chunk {
    std::unique_ptr<char[]> data;
    std::size_t size;
    std::size_t used;
  };
  std::vector<Chunk> chunks_;
};

struct ListData {
  std::vector<ListColumn> columns;
  std::uint32_t exStyle = 0;
  // ListInsertColumn may raise it later; Clear leaves it as it is.
  int stride = 0;  // cells per row, fixed when the first row arrives
  CellArena arena;
  // A row inserted with no text has a null block, so copies from a block are guarded by a length
  // test.
  std::vector<char*> blocks;            // per row
  // Cell c of row r is at r * stride + c; the rows' text blocks hold no separators, so these
  // lengths are what marks the cells off.
  std::vector<std::uint32_t> lengths;   // stride per row
  // Its size is the row count that ListRowCount returns, so blocks, lengths and this vector must
  // grow and shrink together.
  std::vector<std::uint8_t> selected;   // per row
  // The sum of all cell lengths; each insert, removal and cell change must adjust it, since
  // compaction is decided by it.
  std::size_t liveBytes = 0;
  // Bytes left behind by moved, shrunk or removed rows; unused chunk tails are not counted.
  std::size_t deadBytes = 0;
  // Kept equal to the number of nonzero bytes in selected, so that queries can skip the scan when
  // nothing is selected.
  int selectedCount = 0;
  // The row a shift selection extends from; -1 when there is none.
  int anchor = -1;

  // The pointer lasts until lengths is resized or replaced, and the row is not checked here.
  std::uint32_t* Lengths(int row) { return lengths.data() + static_cast<std::size_t>(row) * stride; }
  std::size_t RowBytes(int row) {
    std::size_t n = 0;
    for (int c = 0; c < stride; ++c) n += Lengths(row)[c];
    return n;
  }
  // The offset is the sum of the lengths before the cell: with lengths 3, 0, 5 cell 2 starts at
  // byte 3. The view points into the arena, so changing the row or compacting the arena ends its
  // validity.
  std::string_view CellAt(int row, int col) {
    const std::uint32_t* len = Lengths(row);
    std::size_t off = 0;
    for (int c = 0; c < col; ++c) off += len[c];
    return len[col] ? std::string_view(blocks[row] + off, len[col]) : std::string_view();
  }
  // Takes the row apart as before, cell, after. With lengths 3, 4, 2 and a new text of 6 bytes for
  // cell 1, before is 3, after is 2 and the total goes from 9 to 11. The later cells are moved
  // before the text is copied, so the text must not be a view into this same row.
  void SetCellAt(int row, int col, std::string_view text) {
    std::uint32_t* len = Lengths(row);
    const std::size_t total = RowBytes(row);
    std::size_t before = 0;
    for (int c = 0; c < col; ++c) before += len[c];
    const std::size_t after = total - before - len[col];
    const std::size_t newTotal = total - len[col] + text.size();
    char* block = blocks[row];
    if (newTotal <= total || arena.ResizeLast(block, total, newTotal)) {
      // In place: move the later cells, then write the new text.
      if (after) std::memmove(block + before + text.size(), block + before + len[col], after);
      // A shorter row gives its tail back to the arena if it is the last block; otherwise the
      // freed bytes stay where they are and count as dead.
      if (newTotal < total && !arena.ResizeLast(block, total, newTotal)) deadBytes += total - newTotal;
    } else {
      // The row has outgrown its place: the cells on both sides are copied around a gap for the
      // new text, and the whole old block becomes dead.
      char* moved = arena.Alloc(newTotal);
      if (before) std::memcpy(moved, block, before);
      if (after) std::memcpy(moved + before + text.size(), block + before + len[col], after);
      deadBytes += total;
      blocks[row] = block = moved;
    }
    if (!text.empty()) std::memcpy(block + before, text.data(), text.size());
    liveBytes = liveBytes - len[col] + text.size();
    len[col] = static_cast<std::uint32_t>(text.size());
    // This must come after the length is stored, because compaction takes the size of each row
    // from the lengths.
    CompactIfWasteful();
  }
  // Columns, extended style and stride survive; only what belongs to rows is reset.
  void Clear() {
    arena.Clear();
    blocks = std::vector<char*>();  // gives the memory back
    lengths = std::vector<std::uint32_t>();
    selected = std::vector<std::uint8_t>();
    liveBytes = deadBytes = 0;
    selectedCount = 0;
    anchor = -1;
  }
  // Rewrites the live rows into a fresh arena once the dead blocks outweigh them.
  void CompactIfWasteful() {
    // Both tests must hold: more than 4 MiB dead, and more dead than live. With 5 MiB dead and 6
    // MiB live nothing happens; with 5 MiB dead and 4 MiB live the rows are copied. This keeps
    // small lists from being rewritten for little gain.
    if (deadBytes <= (std::size_t{1} << 22) || deadBytes <= liveBytes) return;
    CellArena fresh;
    for (std::size_t r = 0; r < blocks.size(); ++r) {
      const std::size_t n = RowBytes(static_cast<int>(r));
      char* block = fresh.Alloc(n);
      if (n) std::memcpy(block, blocks[r], n);
      blocks[r] = block;
    }
    // After the swap the local arena holds the old chunks and frees them on return, so cell views
    // taken earlier no longer point to valid memory.
    arena.Swap(fresh);
    deadBytes = 0;
  }
};

struct TrackData {
  int min = 0, max = 100, page = 20, freq = 1, pos = 0;
};

struct DialogData {
  const DialogTemplate* tmpl = nullptr;
  Instance inst = nullptr;
  Window owner = nullptr;
  DialogProc proc = nullptr;
  // Owns the controls; the handles in controls point to the same objects in the same template
  // order.
  std::vector<std::unique_ptr<WindowObject>> owned;
  std::vector<Window> controls;
  // It can be kept without checks because controls are created with the dialog and live as long as
  // it does.
  Window lastItem = nullptr;  // the control GetDlgItem found last
  std::unique_ptr<MenuObject> menu;
  // Timer id to period in milliseconds; KillTimer removes the entry.
  std::map<unsigned, unsigned> timers;
  const IconImage* smallIcon = nullptr;
  DialogView* view = nullptr;
  Result result = 0;
  // Set by EndDialog while the object still exists; DestroyDialog is what frees it.
  bool ended = false;
  bool invalid = false;
  bool acceptsFiles = false;
};

// Accessors that return a string by reference need one that outlives the call when there is no
// window or item.
const std::string kEmpty;

}  // namespace

// Holds just the ids that are checked; an id that is absent counts as unchecked.
struct MenuObject {
  const MenuTemplate* tmpl = nullptr;
  Window dlg = nullptr;
  std::set<int> checked;
};

// Lives on the stack of UserDropFiles while the message is handled, so a handler must copy the
// paths it wants to keep.
struct DropObject {
  std::vector<std::string> paths;
};

// One structure serves dialogs, controls and top-level windows. Which of the pointers list, track,
// dialog and proc is set tells what a window can do, and many functions test those pointers rather
// than the type.
struct WindowObject {
  enum class Type { Dialog, Control, TopLevel } type = Type::Control;
  std::string text;
  Rect rect;
  bool visible = false;
  // Controls.
  Window parent = nullptr;
  ControlKind kind = ControlKind::Static;
  int id = 0;
  std::uint32_t style = 0;
  bool checked = false;
  std::vector<std::string> items;
  // An index into items, or -1 for no selection; ComboAddString shifts it when an item goes in at
  // or before it.
  int curSel = -1;
  std::unique_ptr<ListData> list;
  std::unique_ptr<TrackData> track;
  // Dialogs.
  std::unique_ptr<DialogData> dialog;
  // Top-level windows.
  WindowProc proc = nullptr;
};

namespace {

// A function-local static is built on first use, so it does not depend on the initialisation order
// of other globals. New dialogs are appended, which keeps the oldest first.
std::vector<Window>& Dialogs() {
  static std::vector<Window> dialogs;
  return dialogs;
}

// Compares addresses without dereferencing the handle, so it can be asked about a dialog that has
// already been deleted.
bool IsLiveDialog(Window w) {
  const auto& d = Dialogs();
  return w && std::find(d.begin(), d.end(), w) != d.end();
}

// Controls use the view of their parent dialog; a top-level window has no dialog data and gets
// null. The handle itself must not be null.
DialogView* ViewOf(Window ctl) {
  Window dlg = ctl->type == WindowObject::Type::Control ? ctl->parent : ctl;
  return dlg && dlg->dialog ? dlg->dialog->view : nullptr;
}

// Cuts the text to fit and terminates it: "hello" with cap 4 leaves "hel" and returns 3, the
// length without the terminator. With no buffer or no room nothing is written.
int CopyOut(std::string_view text, char* buf, int cap) {
  if (!buf || cap <= 0) return 0;
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(cap - 1));
  if (n) std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

// The header is on this stack frame and its address travels in the message. That works because
// SendMessage runs the handler before returning; a handler must not keep the pointer.
void Notify(Window list, int code, int item) {
  NotifyHeader hdr{list, list->id, code, item};
  SendMessage(list->parent, kMsgNotify, static_cast<WParam>(list->id), reinterpret_cast<LParam>(&hdr));
}

void SendCommand(Window ctl, unsigned code) {
  SendMessage(ctl->parent, kMsgCommand, MakeCommandW(ctl->id, code), reinterpret_cast<LParam>(ctl));
}

// For callers that know the window is a list view; on another control the dereferenced pointer
// would be null.
ListData& L(Window list) { return *list->list; }

bool ValidRow(Window list, int row) { return row >= 0 && row < ListRowCount(list); }

// Changes the selection of some rows. Few changes raise item-changing and
// item-changed per row; a large change raises one pair for all rows (item -1).
void ApplySelection(Window list, const std::vector<std::pair<int, bool>>& changes) {
  ListData& d = L(list);
  std::vector<int> changed;
  for (auto [row, sel] : changes) {
    // Rows out of range or already in the wanted state are dropped, so handlers hear of real
    // changes only and selectedCount moves once per changed row.
    if (!ValidRow(list, row) || (d.selected[row] != 0) == sel) continue;
    d.selected[row] = sel ? 1 : 0;
    d.selectedCount += sel ? 1 : -1;
    changed.push_back(row);
  }
  if (changed.empty()) return;
  // The flags and the count are final before the view and the handlers run, so whoever asks for
  // the selection from there sees the whole new state.
  if (DialogView* v = ViewOf(list)) v->SelectionChanged(list);
  // 64 changed rows still give 128 notifications; 65 or more give two.
  if (changed.size() <= 64) {
    for (int row : changed) {
      Notify(list, kLvnItemChanging, row);
      Notify(list, kLvnItemChanged, row);
    }
  } else {
    Notify(list, kLvnItemChanging, -1);
    Notify(list, kLvnItemChanged, -1);
  }
}

// Builds the list of changes and leaves applying it to ApplySelection. With rows 2 and 7 selected
// and the range 5 to 7 it yields 2 off, then 5, 6 and 7 on; row 7 is dropped later as unchanged.
// The empty range 0 to -1 yields deselections alone.
std::vector<std::pair<int, bool>> SelectOnly(Window list, int first, int last) {
  std::vector<std::pair<int, bool>> changes;
  ListData& d = L(list);
  if (d.selectedCount > 0) {
    for (int r = 0; r < ListRowCount(list); ++r)
      if (d.selected[r] && (r < first || r > last)) changes.emplace_back(r, false);
  }
  for (int r = first; r <= last; ++r)
    if (r >= 0) changes.emplace_back(r, true);
  return changes;
}

// Closes the gaps in one pass: removing row 1 of four moves rows 2 and 3 to 1 and 2 and cuts the
// vectors to three. The mask needs one entry per row. Neither view nor handlers are told here,
// which is left to the callers.
void RemoveRows(Window list, const std::vector<std::uint8_t>& remove) {
  ListData& d = L(list);
  const int rows = ListRowCount(list);
  int out = 0;
  for (int r = 0; r < rows; ++r) {
    if (remove[r]) {
      if (d.selected[r]) --d.selectedCount;
      const std::size_t n = d.RowBytes(r);
      d.liveBytes -= n;
      d.deadBytes += n;
      continue;
    }
    if (out != r) {
      // Only the block's address moves, not its text. Since out is never ahead of r, no row is
      // overwritten before it has been read.
      d.blocks[out] = d.blocks[r];
      std::copy_n(d.Lengths(r), d.stride, d.Lengths(out));
      d.selected[out] = d.selected[r];
    }
    ++out;
  }
  d.blocks.resize(out);
  d.lengths.resize(static_cast<std::size_t>(out) * d.stride);
  d.selected.resize(out);
  if (d.anchor >= out) d.anchor = -1;
  // A list that became empty gives its memory back at once instead of waiting for the compaction
  // threshold.
  if (out == 0)
    d.Clear();
  else
    d.CompactIfWasteful();
}

}  // namespace

// ---- Resources --------------------------------------------------------------

const DialogTemplate* ResourceTable::FindDialog(const char* name) const {
  for (const DialogTemplate* t : dialogs)
    if (name && std::strcmp(t->name, name) == 0) return t;
  return nullptr;
}

const IconImage* ResourceTable::FindIcon(int id) const {
  for (const IconImage* i : icons)
    if (i->id == id) return i;
  return nullptr;
}

// ---- Dialogs ----------------------------------------------------------------

Window CreateDialogParam(Instance inst, const char* templateName, Window owner, DialogProc proc, LParam init) {
  // Without a matching template or a dialog procedure nothing is created and the caller gets null.
  const DialogTemplate* t = inst ? inst->FindDialog(templateName) : nullptr;
  if (!t || !proc) return nullptr;
  // From here the object belongs to the dialog list; DestroyDialog takes it out and deletes it.
  auto* dlg = new WindowObject;
  dlg->type = WindowObject::Type::Dialog;
  dlg->text = Utf8ToCodePage(t->caption ? t->caption : "");
  dlg->dialog = std::make_unique<DialogData>();
  DialogData& d = *dlg->dialog;
  d.tmpl = t;
  d.inst = inst;
  d.owner = owner;
  d.proc = proc;
  // Starting values for the host to overwrite. Template units are quarters of bx across and
  // eighths of by down: with 6 and 12, a width of 100 becomes 150 pixels and a height of 40
  // becomes 60.
  int bx = 6, by = 12;
  CurrentHost().BaseUnits(*t, &bx, &by);
  Rect m = CurrentHost().FrameMargins(dlg);
  // The template gives the size of the inside, so the frame margins are added on top; its x and y
  // are taken unscaled.
  dlg->rect = Rect{t->x, t->y, t->x + t->width * bx / 4 + m.left + m.right,
                   t->y + t->height * by / 8 + m.top + m.bottom};
  if (t->menu) {
    d.menu = std::make_unique<MenuObject>();
    d.menu->tmpl = t->menu;
    d.menu->dlg = dlg;
  }
  // Texts are stored directly rather than through SetWindowText, so edits raise no update command
  // while the dialog is being built.
  for (const ControlTemplate& ct : t->controls) {
    auto ctl = std::make_unique<WindowObject>();
    ctl->parent = dlg;
    ctl->kind = ct.kind;
    ctl->id = ct.id;
    ctl->style = ct.style;
    // Both edges are scaled instead of the width, so neighbours still touch after rounding. With
    // bx 6, a control at x 1 of width 1 spans 1 to 3, and the next one at x 2 starts at 3.
    ctl->rect = Rect{ct.x * bx / 4, ct.y * by / 8, (ct.x + ct.width) * bx / 4, (ct.y + ct.height) * by / 8};
    ctl->visible = (ct.style & style::kVisible) != 0;
    // A drop-down list shows its selected item, not the template's text.
    if (ct.kind != ControlKind::ComboBox) ctl->text = Utf8ToCodePage(ct.text ? ct.text : "");
    if (ct.kind == ControlKind::ListView) ctl->list = std::make_unique<ListData>();
    if (ct.kind == ControlKind::Trackbar) ctl->track = std::make_unique<TrackData>();
    // The raw handle has to be taken before the next line moves the ownership away.
    d.controls.push_back(ctl.get());
    d.owned.push_back(std::move(ctl));
  }
  // The dialog is registered, with its controls and menu in place, before the init message, so its
  // handler can already use them and functions that ask IsLiveDialog accept it.
  Dialogs().push_back(dlg);
  SendMessage(dlg, kMsgInitDialog, 0, init);
  return dlg;
}

Result DialogBoxParam(Instance inst, const char* templateName, Window owner, DialogProc proc, LParam init) {
  Window dlg = CreateDialogParam(inst, templateName, owner, proc, init);
  if (!dlg) return -1;
  // The handler may have ended the dialog during the init message; entering the modal loop then
  // would wait for an end that has already come.
  if (!dlg->dialog->ended) CurrentHost().RunModal(dlg);
  // The result lives in the dialog's data, so it must be read before DestroyDialog deletes it.
  Result r = dlg->dialog->result;
  DestroyDialog(dlg);
  return r;
}

void DestroyDialog(Window dlg) {
  // A null handle or one already destroyed is ignored, so a second call does no harm.
  if (!IsLiveDialog(dlg)) return;
  // Loops over a copy, because KillTimer erases from the map; going through it also tells the host
  // to stop each timer.
  for (auto [id, period] : std::map<unsigned, unsigned>(dlg->dialog->timers)) {
    (void)period;
    KillTimer(dlg, id);
  }
  // Released while the dialog is still registered, so its view hears of the unlock and the global
  // does not keep a deleted window.
  if (LockedWindow() == dlg) LockWindowUpdate(nullptr);
  auto& all = Dialogs();
  all.erase(std::find(all.begin(), all.end(), dlg));
  delete dlg;
}

// Only records the end and tells the host; the dialog and its controls stay usable until
// DestroyDialog. A later call replaces the result.
void EndDialog(Window dlg, Result result) {
  if (!dlg || !dlg->dialog) return;
  dlg->dialog->ended = true;
  dlg->dialog->result = result;
  CurrentHost().DialogEnded(dlg);
}

bool IsDialogEnded(Window dlg) { return dlg && dlg->dialog && dlg->dialog->ended; }
Result DialogResult(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->result : -1; }
const DialogTemplate* DialogTemplateOf(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->tmpl : nullptr; }
Instance InstanceOf(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->inst : nullptr; }
Window OwnerOf(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->owner : nullptr; }

// Runs the procedure directly and returns its result, so whatever the handler does has happened
// when this returns. Controls have no procedure of their own and give 0.
Result SendMessage(Window wnd, unsigned msg, WParam w, LParam l) {
  if (!wnd) return 0;
  if (wnd->dialog) return wnd->dialog->proc(wnd, msg, w, l);
  if (wnd->proc) return wnd->proc(wnd, msg, w, l);
  return 0;
}

// ---- Controls ---------------------------------------------------------------

Window GetDlgItem(Window dlg, int id) {
  if (!dlg || !dlg->dialog) return nullptr;
  DialogData& d = *dlg->dialog;
  // Loops over rows ask for the same control again and again.
  if (d.lastItem && d.lastItem->id == id) return d.lastItem;
  // If a template repeats an id, the first control in template order wins. A failed search leaves
  // the remembered control untouched.
  for (Window ctl : d.controls)
    if (ctl->id == id) return d.lastItem = ctl;
  return nullptr;
}

int GetDlgCtrlId(Window ctl) { return ctl ? ctl->id : 0; }
Window ParentOf(Window ctl) { return ctl ? ctl->parent : nullptr; }
ControlKind KindOf(Window ctl) { return ctl->kind; }
std::uint32_t StyleOf(Window ctl) { return ctl->style; }

const std::vector<Window>& ControlsOf(Window dlg) {
  static const std::vector<Window> none;
  return dlg && dlg->dialog ? dlg->dialog->controls : none;
}

int GetWindowText(Window wnd, char* buf, int cap) {
  if (!wnd) {
    CopyOut(kEmpty, buf, cap);
    return 0;
  }
  return CopyOut(wnd->text, buf, cap);
}

void SetWindowText(Window wnd, std::string_view text) {
  if (!wnd) return;
  // Stored first, so that the view and the edit's update handler below both read the new text.
  wnd->text.assign(text);
  if (wnd->type != WindowObject::Type::Control) return;
  if (DialogView* v = ViewOf(wnd)) v->TextChanged(wnd);
  // An edit reports every change of its text, typed or written by the program.
  if (wnd->kind == ControlKind::Edit) SendCommand(wnd, kEnUpdate);
}

int GetDlgItemText(Window dlg, int id, char* buf, int cap) { return GetWindowText(GetDlgItem(dlg, id), buf, cap); }
void SetDlgItemText(Window dlg, int id, std::string_view text) { SetWindowText(GetDlgItem(dlg, id), text); }
const std::string& WindowText(Window wnd) { return wnd ? wnd->text : kEmpty; }

bool IsChecked(Window button) { return button && button->checked; }

void SetChecked(Window button, bool checked) {
  // A write that changes nothing is not reported, and no command is sent for any write: the click
  // command comes from UserClick alone.
  if (!button || button->checked == checked) return;
  button->checked = checked;
  if (DialogView* v = ViewOf(button)) v->CheckChanged(button);
}

int ComboAddString(Window combo, std::string_view text) {
  if (!combo) return -1;
  auto& items = combo->items;
  auto pos = items.end();
  // Sorting compares bytes, so capitals come before small letters, and an equal text goes after
  // those already there. Adding "b" to "a", "c" gives index 1. Without the style the item is
  // appended.
  if (combo->style & style::kSort)
    pos = std::upper_bound(items.begin(), items.end(), text,
                           [](std::string_view a, const std::string& b) { return a < std::string_view(b); });
  // Taken before the insert, which invalidates the iterator.
  int index = static_cast<int>(pos - items.begin());
  items.insert(pos, std::string(text));
  // Keeps the same item selected: selection 1 becomes 2 when an item goes in at 1. With no
  // selection, -1 is below every index and stays.
  if (combo->curSel >= index) ++combo->curSel;
  if (DialogView* v = ViewOf(combo)) v->ComboChanged(combo);
  return index;
}

void ComboSetCurSel(Window combo, int index) {
  if (!combo) return;
  // An index out of range clears the selection, and the text follows with an empty string. No
  // selection command is sent; UserSelectCombo does that.
  combo->curSel = index >= 0 && index < static_cast<int>(combo->items.size()) ? index : -1;
  combo->text = combo->curSel >= 0 ? combo->items[combo->curSel] : std::string();
  if (DialogView* v = ViewOf(combo)) v->ComboChanged(combo);
}

int ComboGetCurSel(Window combo) { return combo ? combo->curSel : -1; }
int ComboCount(Window combo) { return combo ? static_cast<int>(combo->items.size()) : 0; }

const std::string& ComboItem(Window combo, int index) {
  if (!combo || index < 0 || index >= ComboCount(combo)) return kEmpty;
  return combo->items[index];
}

void ListSetExtendedStyle(Window list, std::uint32_t styles) {
  L(list).exStyle = styles;
  if (DialogView* v = ViewOf(list)) v->ColumnsChanged(list);
}

std::uint32_t ListGetExtendedStyle(Window list) { return L(list).exStyle; }

void ListInsertColumn(Window list, int index, std::string_view header, int width, int format) {
  ListData& d = L(list);
  index = std::clamp(index, 0, static_cast<int>(d.columns.size()));
  d.columns.insert(d.columns.begin() + index, ListColumn{std::string(header), width, format});
  const int cols = static_cast<int>(d.columns.size());
  if (d.stride > 0 && cols > d.stride) {
    // Widen the rows that exist: the new cells start empty, after the others.
    const int rows = ListRowCount(list);
    // The lengths are laid out anew with the wider stride: two rows 3, 1 and 4, 2 become 3, 1, 0
    // and 4, 2, 0. The text blocks need no change, as an empty cell takes no bytes.
    std::vector<std::uint32_t> lengths(static_cast<std::size_t>(rows) * cols, 0);
    for (int r = 0; r < rows; ++r) std::copy_n(d.Lengths(r), d.stride, lengths.data() + static_cast<std::size_t>(r) * cols);
    d.lengths = std::move(lengths);
    // Must follow the copying above, since Lengths still has to find the rows by the old stride.
    d.stride = cols;
  }
  if (DialogView* v = ViewOf(list)) v->ColumnsChanged(list);
}

const std::vector<ListColumn>& ListColumns(Window list) { return L(list).columns; }

// Gives 0 for null and for windows without list data, which is why ValidRow can be asked about
// them too.
int ListRowCount(Window list) {
  if (!list || !list->list) return 0;
  return static_cast<int>(list->list->selected.size());
}

int ListInsertRowWithCells(Window list, int index, std::initializer_list<std::string_view> cells) {
  ListData& d = L(list);
  // At least one cell per row, so a list without columns can still hold rows.
  if (d.stride == 0) d.stride = std::max<int>(1, static_cast<int>(d.columns.size()));
  const int rows = ListRowCount(list);
  index = std::clamp(index, 0, rows);
  // Cells beyond the stride are dropped, and missing ones stay empty through the zero lengths
  // filled in below.
  const int count = std::min(static_cast<int>(cells.size()), d.stride);
  std::size_t total = 0;
  for (int c = 0; c < count; ++c) total += cells.begin()[c].size();
  char* block = d.arena.Alloc(total);
  char* out = block;
  for (int c = 0; c < count; ++c) {
    const std::string_view t = cells.begin()[c];
    if (!t.empty()) std::memcpy(out, t.data(), t.size());
    out += t.size();
  }
  d.liveBytes += total;
  const auto at = static_cast<std::size_t>(index) * d.stride;
  // Appending, the usual way to fill a list, avoids shifting the three vectors.
  if (index == rows) {
    d.blocks.push_back(block);
    d.lengths.resize(d.lengths.size() + d.stride, 0);
    d.selected.push_back(0);
  } else {
    d.blocks.insert(d.blocks.begin() + index, block);
    d.lengths.insert(d.lengths.begin() + static_cast<std::ptrdiff_t>(at), d.stride, 0u);
    d.selected.insert(d.selected.begin() + index, 0);
    // The anchor stays on the row it marked: with anchor 3, a row inserted at 1 makes it 4.
    if (d.anchor >= index) ++d.anchor;
  }
  for (int c = 0; c < count; ++c) d.lengths[at + c] = static_cast<std::uint32_t>(cells.begin()[c].size());
  if (DialogView* v = ViewOf(list)) v->RowsInserted(list, index, 1);
  // Handlers get the sequence of a row inserted with its first cell and then filled cell by cell:
  // three cells give one insert and two changing and changed pairs. All the texts are already in
  // place at the first of them.
  Notify(list, kLvnInsertItem, index);
  for (int c = 1; c < count; ++c) {
    Notify(list, kLvnItemChanging, index);
    Notify(list, kLvnItemChanged, index);
  }
  return index;
}

int ListInsertRow(Window list, int index, std::string_view text0) { return ListInsertRowWithCells(list, index, {text0}); }

void ListSetCell(Window list, int row, int col, std::string_view text) {
  ListData& d = L(list);
  // The column is checked against the stride, not the headers, so in a list that has never had a
  // row nothing is written.
  if (!ValidRow(list, row) || col < 0 || col >= d.stride) return;
  // Sent before the write, so the handler can still read the old text; the changed notification
  // follows once the new one is stored.
  Notify(list, kLvnItemChanging, row);
  d.SetCellAt(row, col, text);
  if (DialogView* v = ViewOf(list)) v->CellChanged(list, row, col);
  Notify(list, kLvnItemChanged, row);
}

// A missing list, row or column gives an empty view. Otherwise the view points into the list's
// storage and should be copied before the list is changed.
std::string_view ListCell(Window list, int row, int col) {
  if (!list || !list->list) return {};
  ListData& d = L(list);
  if (!ValidRow(list, row) || col < 0 || col >= d.stride) return {};
  return d.CellAt(row, col);
}

int ListGetCell(Window list, int row, int col, char* buf, int cap) { return CopyOut(ListCell(list, row, col), buf, cap); }

// The search begins after start, so -1 finds the first selected row and passing each result back
// walks through the rest until -1 comes back.
int ListNextSelected(Window list, int start) {
  ListData& d = L(list);
  if (d.selectedCount == 0) return -1;
  const int rows = ListRowCount(list);
  for (int r = std::max(start + 1, 0); r < rows; ++r)
    if (d.selected[r]) return r;
  return -1;
}

bool ListIsSelected(Window list, int row) { return ValidRow(list, row) && L(list).selected[row]; }
int ListSelectedCount(Window list) { return L(list).selectedCount; }

void ListSetSelected(Window list, int row, bool selected) {
  std::vector<std::pair<int, bool>> changes;
  // Row -1 stands for every row; a long list then reports its change as one pair, through
  // ApplySelection.
  if (row == -1) {
    for (int r = 0; r < ListRowCount(list); ++r) changes.emplace_back(r, selected);
  } else {
    changes.emplace_back(row, selected);
  }
  ApplySelection(list, changes);
}

void ListDeleteRow(Window list, int row) {
  if (!ValidRow(list, row)) return;
  // The handler runs while the row is still there to be read; the view is told after it has gone.
  Notify(list, kLvnDeleteItem, row);
  std::vector<std::uint8_t> remove(ListRowCount(list), 0);
  remove[row] = 1;
  RemoveRows(list, remove);
  if (DialogView* v = ViewOf(list)) v->RowsRemoved(list, row, 1);
}

void ListDeleteSelected(Window list) {
  ListData& d = L(list);
  if (d.selectedCount == 0) return;
  // Deleting the selected rows one by one from the first raises a delete
  // notification for each while it is the first selected row. Each handler sees
  // the table only through that row, so the last notification decides what it
  // leaves behind: the others are dropped and the rows go in one pass.
  int last = -1;
  for (int r = ListRowCount(list) - 1; r >= 0; --r)
    if (d.selected[r]) {
      last = r;
      break;
    }
  // The selection bytes serve as the removal mask, with the last selected row taken out so that it
  // can go through ListDeleteRow. With rows 1, 3 and 4 selected, the pass removes 1 and 3, and old
  // row 4 is then deleted as row 2.
  std::vector<std::uint8_t> remove(d.selected);
  remove[last] = 0;
  const int removedBefore = static_cast<int>(std::count(remove.begin(), remove.begin() + last, 1));
  // With a single selected row the mask is empty, and the ordinary deletion below does all the
  // work.
  if (d.selectedCount > 1) {
    RemoveRows(list, remove);
    if (DialogView* v = ViewOf(list)) v->RowsReset(list);
  }
  ListDeleteRow(list, last - removedBefore);
}

void ListDeleteAll(Window list) {
  if (ListRowCount(list) == 0) return;
  ListData& d = L(list);
  // One notification for the whole list, sent while the rows can still be read; an empty list
  // sends none.
  Notify(list, kLvnDeleteAllItems, -1);
  d.Clear();
  if (DialogView* v = ViewOf(list)) v->RowsReset(list);
}

// ---- Trackbar ---------------------------------------------------------------

namespace {
void TrackChanged(Window bar) {
  if (DialogView* v = ViewOf(bar)) v->TrackbarChanged(bar);
}
// The upper bound is raised to min when the range is reversed, since std::clamp requires ordered
// bounds: a range of 10 to 5 puts the position at 10.
int ClampToRange(const TrackData& t, int pos) { return std::clamp(pos, t.min, std::max(t.min, t.max)); }
}  // namespace

void TrackSetRange(Window bar, int min, int max, bool redraw) {
  (void)redraw;
  TrackData& t = *bar->track;
  t.min = min;
  t.max = max;
  // The old position may lie outside the new range: 80 becomes 50 when the range shrinks to 0 to
  // 50. The dialog gets no scroll message for this; UserScroll sends that.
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

// ---- Menus ------------------------------------------------------------------

Menu GetMenu(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->menu.get() : nullptr; }

void CheckMenuItem(Menu menu, int id, bool checked) {
  if (!menu) return;
  if (checked)
    menu->checked.insert(id);
  else
    menu->checked.erase(id);
  // The view is told even if the mark was already in the wanted state.
  if (DialogView* v = menu->dlg->dialog->view) v->MenuChanged(menu->dlg);
}

bool IsMenuItemChecked(Menu menu, int id) { return menu && menu->checked.count(id) != 0; }
const MenuTemplate* MenuTemplateOf(Menu menu) { return menu ? menu->tmpl : nullptr; }

// ---- Icons, placement, painting ---------------------------------------------

void SetSmallIcon(Window dlg, const IconImage* icon) {
  if (!dlg || !dlg->dialog) return;
  dlg->dialog->smallIcon = icon;
  if (DialogView* v = dlg->dialog->view) v->IconChanged(dlg);
}

const IconImage* SmallIconOf(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->smallIcon : nullptr; }
const IconImage* LoadIcon(Instance inst, int id) { return inst ? inst->FindIcon(id) : nullptr; }

Rect GetDesktopRect() { return CurrentHost().DesktopRect(); }
Rect GetWindowRect(Window wnd) { return wnd ? wnd->rect : Rect{}; }

void SetWindowPosAndShow(Window wnd, int x, int y, int width, int height) {
  if (!wnd) return;
  // Stored as edges, so x 10 and width 200 give a right edge of 210.
  wnd->rect = Rect{x, y, x + width, y + height};
  wnd->visible = true;
  if (wnd->dialog && wnd->dialog->view) wnd->dialog->view->PlacementChanged(wnd);
}

bool IsWindowVisible(Window wnd) { return wnd && wnd->visible; }

void InvalidateRect(Window wnd) {
  // Just sets a flag, so several calls before UpdateWindow lead to one repaint.
  if (wnd && wnd->dialog) wnd->dialog->invalid = true;
}

void UpdateWindow(Window wnd) {
  if (!wnd || !wnd->dialog || !wnd->dialog->invalid) return;
  // Cleared before the handlers run, so an InvalidateRect made while painting is kept for the next
  // UpdateWindow instead of being lost.
  wnd->dialog->invalid = false;
  SendMessage(wnd, kMsgPaint, 0, 0);
  // The controls are walked in a copy, so the loop does not depend on the dialog's own vector
  // while handlers run.
  for (Window ctl : std::vector<Window>(wnd->dialog->controls))
    if (ctl->kind == ControlKind::ListView) Notify(ctl, kNmCustomDraw, -1);
  if (DialogView* v = wnd->dialog->view) v->Repaint(wnd);
}

namespace {
// One lock for the whole program; locking another window releases the first.
Window g_locked = nullptr;
}

void LockWindowUpdate(Window wnd) {
  if (g_locked == wnd) return;
  Window old = g_locked;
  // Switched before the views are told, so a view asking LockedWindow gets the new state. Moving
  // the lock from one dialog to another tells the old one first; null just unlocks.
  g_locked = wnd;
  if (IsLiveDialog(old) && old->dialog->view) old->dialog->view->RedrawLockChanged(old, false);
  if (wnd && wnd->dialog && wnd->dialog->view) wnd->dialog->view->RedrawLockChanged(wnd, true);
}

Window LockedWindow() { return g_locked; }

// ---- Timers -----------------------------------------------------------------

void SetTimer(Window dlg, unsigned id, unsigned periodMs) {
  if (!dlg || !dlg->dialog) return;
  // Setting a timer that exists replaces its period, and the host is told again.
  dlg->dialog->timers[id] = periodMs;
  CurrentHost().TimerChanged(dlg, id, periodMs);
}

void KillTimer(Window dlg, unsigned id) {
  if (!dlg || !dlg->dialog) return;
  // The host hears of a stop, as period 0, only if the timer was there.
  if (dlg->dialog->timers.erase(id)) CurrentHost().TimerChanged(dlg, id, 0);
}

bool IsTimerRunning(Window dlg, unsigned id) { return TimerPeriod(dlg, id) != 0; }

unsigned TimerPeriod(Window dlg, unsigned id) {
  if (!dlg || !dlg->dialog) return 0;
  auto it = dlg->dialog->timers.find(id);
  return it == dlg->dialog->timers.end() ? 0 : it->second;
}

void FireTimer(Window dlg, unsigned id) {
  // A tick may arrive after its timer was killed or its dialog destroyed and is then dropped. The
  // live check must come first, because the timer check reads the dialog.
  if (IsLiveDialog(dlg) && IsTimerRunning(dlg, id)) SendMessage(dlg, kMsgTimer, id, 0);
}

// Returns a copy, so a caller may create or destroy dialogs while looping over it.
std::vector<Window> AllDialogs() { return Dialogs(); }

void SetDialogView(Window dlg, DialogView* view) {
  if (dlg && dlg->dialog) dlg->dialog->view = view;
}

DialogView* DialogViewOf(Window dlg) { return dlg && dlg->dialog ? dlg->dialog->view : nullptr; }

// ---- Message boxes and choosers ---------------------------------------------

int MessageBox(Window owner, std::string_view text, std::string_view caption, unsigned flags) {
  return CurrentHost().MessageBox(owner, text, caption, flags);
}

bool ChooseFile(const FileChooserRequest& request, std::string* path) {
  // Cleared first, so a path from an earlier call is not taken for the new choice.
  path->clear();
  return CurrentHost().ChooseFile(request, path);
}

// ---- Drops ------------------------------------------------------------------

void DragAcceptFiles(Window dlg, bool accept) {
  if (dlg && dlg->dialog) dlg->dialog->acceptsFiles = accept;
}

bool AcceptsFiles(Window dlg) { return dlg && dlg->dialog && dlg->dialog->acceptsFiles; }
unsigned DropFileCount(Drop drop) { return drop ? static_cast<unsigned>(drop->paths.size()) : 0; }

std::string DropFilePath(Drop drop, unsigned index) {
  if (!drop || index >= drop->paths.size()) return std::string();
  return drop->paths[index];
}

// A drop lives for its message only; there is nothing to release.
void DragFinish(Drop drop) { (void)drop; }

// ---- Top-level windows and the message loop ---------------------------------

namespace {
std::map<std::string, WindowClass>& Classes() {
  static std::map<std::string, WindowClass> classes;
  return classes;
}
std::deque<QueuedMessage>& Queue() {
  static std::deque<QueuedMessage> queue;
  return queue;
}
}  // namespace

std::uint16_t RegisterWindowClass(const WindowClass& cls) {
  // Refusing an empty name here also means that CreateHiddenWindow, which looks up a null name as
  // an empty one, finds no class for it.
  if (cls.name.empty() || !cls.proc) return 0;
  // A second registration of a name replaces the first (a program run again in
  // one process, as tests do).
  Classes()[cls.name] = cls;
  // The first class gives 0xC001, which leaves 0 to mean refusal.
  return static_cast<std::uint16_t>(0xC000u + Classes().size());
}

Window CreateHiddenWindow(const char* className, const char* title) {
  auto it = Classes().find(className ? className : "");
  if (it == Classes().end()) return nullptr;
  // Top-level windows live as long as the program; nothing destroys them.
  static std::vector<std::unique_ptr<WindowObject>> windows;
  auto wnd = std::make_unique<WindowObject>();
  wnd->type = WindowObject::Type::TopLevel;
  // The procedure is copied at creation, so registering the class again affects later windows
  // only.
  wnd->proc = it->second.proc;
  wnd->text = title ? title : "";
  Window w = wnd.get();
  // Stored before the create message, so the window already has its lasting owner when the handler
  // runs.
  windows.push_back(std::move(wnd));
  SendMessage(w, kMsgCreate, 0, 0);
  return w;
}

void PostMessage(Window wnd, unsigned msg, WParam w, LParam l) { Queue().push_back(QueuedMessage{wnd, msg, w, l}); }
// The quit is queued like other messages, so those posted earlier are still delivered first. The
// exit code travels in w.
void PostQuitMessage(int exitCode) { PostMessage(nullptr, kMsgQuit, static_cast<WParam>(exitCode), 0); }

bool GetMessage(QueuedMessage* out) {
  // An empty queue ends the loop as a quit with code 0: nothing could post later.
  if (Queue().empty()) {
    *out = QueuedMessage{nullptr, kMsgQuit, 0, 0};
    return false;
  }
  *out = Queue().front();
  Queue().pop_front();
  // False ends the caller's loop; the quit message has still been copied out, so the exit code can
  // be read from it.
  return out->msg != kMsgQuit;
}

Result DispatchMessage(const QueuedMessage& m) { return SendMessage(m.wnd, m.msg, m.w, m.l); }

// ---- User actions -----------------------------------------------------------

namespace {
bool AllDigits(std::string_view s) {
  // True for an empty text, which lets a number field be cleared.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

bool UserEditText(Window edit, std::string_view text) {
  if (!edit || edit->kind != ControlKind::Edit) return false;
  // One wrong character refuses the whole text and leaves the field as it was, whereas
  // UserTypeChars skips just that character.
  if ((edit->style & style::kNumber) && !AllDigits(text)) return false;
  SetWindowText(edit, text);
  return true;
}

void UserTypeChars(Window edit, std::string_view chars) {
  if (!edit || edit->kind != ControlKind::Edit) return;
  // Each accepted character is a separate change with its own update command: typing "1a2" into an
  // empty number field gives "12" and two updates.
  for (char c : chars) {
    if ((edit->style & style::kNumber) && !(c >= '0' && c <= '9')) continue;
    // Read afresh for each character, because the update handler may have rewritten the field.
    std::string text = edit->text;
    text.push_back(c);
    SetWindowText(edit, text);
  }
}

void UserClick(Window button) {
  if (!button) return;
  // The mark changes before the command goes out, so the handler reads the new state. A check box
  // without the automatic style is left for the handler to set.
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
  ListData& d = L(list);
  // The anchor is not moved by a shift selection, so the next one turns around the same row: with
  // anchor 5, shift to 8 selects 5 to 8, and shift to 3 then selects 3 to 5.
  if (shift && d.anchor >= 0) {
    ApplySelection(list, SelectOnly(list, std::min(d.anchor, row), std::max(d.anchor, row)));
  } else {
    ApplySelection(list, SelectOnly(list, row, row));
    d.anchor = row;
  }
}
}  // namespace

void UserClickRow(Window list, int row, bool ctrl, bool shift) {
  if (!list || !list->list) return;
  ListData& d = L(list);
  // A click outside the rows is handled as row -1: it clears the selection unless ctrl is held,
  // and is still reported.
  if (!ValidRow(list, row)) row = -1;
  // Ctrl toggles one row and makes it the anchor. Ctrl with shift selects a range if there is an
  // anchor, and otherwise toggles as well.
  if (row >= 0 && ctrl && !(shift && d.anchor >= 0)) {
    ApplySelection(list, {{row, !d.selected[row]}});
    d.anchor = row;
  } else if (row >= 0) {
    SelectToRow(list, row, shift);
  } else if (!ctrl) {
    ApplySelection(list, SelectOnly(list, 0, -1));
  }
  // Sent last, so the click handler sees the selection the click produced.
  Notify(list, kNmClick, row);
}

void UserListKey(Window list, int row, bool shift) {
  if (!list || !ValidRow(list, row)) return;
  // The selection moves first, so the key handler already finds the new row selected.
  SelectToRow(list, row, shift);
  Notify(list, kLvnKeyDown, row);
}

void UserListFocus(Window list) {
  if (list && list->list) Notify(list, kNmSetFocus, -1);
}

void UserScroll(Window bar, int pos, unsigned code) {
  if (!bar || !bar->track) return;
  // The position is stored, clamped to the range, before the message, so the handler can fetch it
  // with TrackGetPos.
  TrackSetPos(bar, pos, true);
  SendMessage(bar->parent, kMsgHScroll, code, reinterpret_cast<LParam>(bar));
}

void UserCommand(Window dlg, int id) {
  // Commands to a dialog that has ended but is not yet destroyed are dropped. The code and the
  // control are 0, as the command comes from no control.
  if (IsLiveDialog(dlg) && !dlg->dialog->ended) SendMessage(dlg, kMsgCommand, MakeCommandW(id, 0), 0);
}

int DefaultCommandId(Window dlg) {
  int id = kIdOk;
  // The loop does not stop at a match, so the last default button wins; without one the result is
  // kIdOk.
  for (Window ctl : ControlsOf(dlg))
    if (ctl->kind == ControlKind::Button && (ctl->style & style::kDefPushButton)) id = ctl->id;
  return id;
}

void UserEnterKey(Window dlg) { UserCommand(dlg, DefaultCommandId(dlg)); }

void UserDropFiles(Window dlg, const std::vector<std::string>& paths) {
  if (!AcceptsFiles(dlg)) return;
  // A local object is enough, since the handler has finished when SendMessage returns.
  DropObject drop{paths};
  SendMessage(dlg, kMsgDropFiles, reinterpret_cast<WParam>(&drop), 0);
}

}  // namespace plat
