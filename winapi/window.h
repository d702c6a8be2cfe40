// Our stand-in for the windowing platform: dialogs made from templates, controls
// whose whole state lives in models, messages to dialog procedures, menus, timers,
// message boxes, file choosers and drops. Every call works headless; a front end
// (qt/) only shows the models and turns user actions into the User* calls.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "winapi/resources.h"
#include "winapi/row_pack.h"

namespace plat {

struct WindowObject;
using Window = WindowObject*;  // a dialog, a control in it, or a hidden top-level window
struct MenuObject;
using Menu = MenuObject*;
struct DropObject;
using Drop = DropObject*;

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using Result = std::intptr_t;
constexpr Result kTrue = 1;
constexpr Result kFalse = 0;

// A dialog procedure: TRUE when it handled the message, FALSE otherwise.
using DialogProc = Result (*)(Window dlg, unsigned msg, WParam w, LParam l);
// A window procedure of a top-level window.
using WindowProc = Result (*)(Window wnd, unsigned msg, WParam w, LParam l);

enum : unsigned {
  kMsgCreate = 0x0001,
  kMsgDestroy = 0x0002,
  kMsgSize = 0x0005,
  kMsgPaint = 0x000F,
  kMsgClose = 0x0010,
  kMsgQuit = 0x0012,
  kMsgNotify = 0x004E,
  kMsgInitDialog = 0x0110,
  kMsgCommand = 0x0111,  // w: id | code << 16; l: the control, or 0 for menus and keys
  kMsgTimer = 0x0113,    // w: timer id
  kMsgHScroll = 0x0114,  // w: scroll code; l: the control
  kMsgDropFiles = 0x0233,  // w: the drop (Drop)
};

// Command ids that keys and the caption's close button send.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Notification codes in the high word of a command's w.
constexpr unsigned kBnClicked = 0;
constexpr unsigned kCbnSelChange = 1;
constexpr unsigned kEnUpdate = 0x0400;

inline WParam MakeCommandW(int id, unsigned code) {
  return static_cast<WParam>((static_cast<std::uint32_t>(id) & 0xFFFFu) | (static_cast<std::uint32_t>(code) << 16));
}
inline int CommandId(WParam w) { return static_cast<int>(w & 0xFFFFu); }
inline unsigned CommandCode(WParam w) { return static_cast<unsigned>((w >> 16) & 0xFFFFu); }

// List notifications (kMsgNotify, l points to a NotifyHeader).
constexpr int kNmClick = -2;
constexpr int kNmDblClk = -3;
constexpr int kNmSetFocus = -7;
constexpr int kNmKillFocus = -8;
constexpr int kNmCustomDraw = -12;
constexpr int kLvnItemChanging = -100;
constexpr int kLvnItemChanged = -101;
constexpr int kLvnInsertItem = -102;
constexpr int kLvnDeleteItem = -103;
constexpr int kLvnDeleteAllItems = -104;
constexpr int kLvnKeyDown = -155;

struct NotifyHeader {
  Window from;
  int id;
  int code;
  int item;  // the row concerned, or -1
};

// Scroll codes of kMsgHScroll.
enum : unsigned {
  kSbLineLeft = 0,
  kSbLineRight = 1,
  kSbPageLeft = 2,
  kSbPageRight = 3,
  kSbThumbPosition = 4,
  kSbThumbTrack = 5,
  kSbLeft = 6,
  kSbRight = 7,
  kSbEndScroll = 8,
};

// List view extended styles and column formats.
constexpr std::uint32_t kLvsExGridLines = 0x01;
constexpr std::uint32_t kLvsExFullRowSelect = 0x20;
// Our own: column 0 shows each row's position + 1, whatever the row holds there.
constexpr std::uint32_t kLvsExPositionNumbers = 0x10000000;
constexpr int kLvcfmtLeft = 0;

// Message box flags and answers.
constexpr unsigned kMbOk = 0;
constexpr unsigned kMbOkCancel = 1;
// With kMbOkCancel: Cancel, not OK, is the default button (Enter answers Cancel), for
// questions whose OK gives work up.
constexpr unsigned kMbDefCancel = 0x100;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// ---- Dialogs ----------------------------------------------------------------

// Runs the named dialog modally through the host; returns EndDialog's result, or -1
// when the template does not exist.
Result DialogBoxParam(Instance inst, const char* templateName, Window owner, DialogProc proc, LParam init);
// Makes the dialog, sends kMsgInitDialog, and returns it without a modal loop.
// The host's RunModal, and tests that drive a dialog directly, build on this.
Window CreateDialogParam(Instance inst, const char* templateName, Window owner, DialogProc proc, LParam init);
void DestroyDialog(Window dlg);
void EndDialog(Window dlg, Result result);
bool IsDialogEnded(Window dlg);
Result DialogResult(Window dlg);
const DialogTemplate* DialogTemplateOf(Window dlg);
Instance InstanceOf(Window dlg);
Window OwnerOf(Window dlg);
// Calls the window's procedure (a dialog's, or a top-level window's) at once.
Result SendMessage(Window wnd, unsigned msg, WParam w, LParam l);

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
void ComboSetCurSel(Window combo, int index);              // -1 clears the selection
int ComboGetCurSel(Window combo);
int ComboCount(Window combo);
const std::string& ComboItem(Window combo, int index);

// List view in report mode.
void ListSetExtendedStyle(Window list, std::uint32_t styles);
std::uint32_t ListGetExtendedStyle(Window list);
struct ListColumn {
  std::string header;
  int width;
  int format;
};
void ListInsertColumn(Window list, int index, std::string_view header, int width, int format);
const std::vector<ListColumn>& ListColumns(Window list);
int ListRowCount(Window list);
// Inserts a row (cell 0 := text, the other cells empty); returns its index.
int ListInsertRow(Window list, int index, std::string_view text0);
// Inserts a row with all its cells at once (cells beyond the columns are
// dropped): the notifications of ListInsertRow followed by ListSetCell for each
// further cell, in one pass over the storage. The new row is not selected, so a
// handler that reads the selected rows sees the same table either way.
// The cells given fill the columns from firstColumn on; those before it stay empty.
int ListInsertRowWithCells(Window list, int index, std::span<const std::string_view> cells, int firstColumn = 0);
inline int ListInsertRowWithCells(Window list, int index, std::initializer_list<std::string_view> cells) {
  return ListInsertRowWithCells(list, index, std::span<const std::string_view>(cells.begin(), cells.size()));
}
// A run of appends (a file load) with room made for about rows more rows of bytes
// bytes in all. The rows appended at the end until ListEndAppend raise no
// notification and reach the view only at the end, as one insert of them all,
// with one insert notification for the last; a handler that reads the table
// through its selected rows (which appended rows never are) sees the same table
// as after the inserts one by one.
void ListBeginAppend(Window list, std::size_t rows, std::size_t bytes);
void ListEndAppend(Window list);
// Ends a run of appends that failed: the rows appended from row `from` on go again,
// unseen and without a notification (a failed allocation takes nothing more); the
// rows before it are shown as ListEndAppend shows them.
void ListAbandonAppend(Window list, int from);
// Sets one cell; raises item-changing and item-changed only.
void ListSetCell(Window list, int row, int col, std::string_view text);
int ListGetCell(Window list, int row, int col, char* buf, int cap);
std::string_view ListCell(Window list, int row, int col);
// The cells of a row from column first on, as many as cells holds, in one walk over
// the row (a save reads every row so); columns past the row's end read as empty.
void ListRowCells(Window list, int row, int first, std::span<std::string_view> cells);
// Columns shown after the stored ones, their cells computed from the row when they
// are shown (nothing stored, nothing to load): the view asks for the cells it
// draws, tests and assistive tools for any. A marked cell is drawn apart, and its
// note says why for those who cannot see the colour.
struct DerivedCell {
  std::string text;  // code-page bytes (the stored cells are in the list's charset)
  bool marked = false;
  std::string note;  // UTF-8; empty when not marked
};
using DerivedCellFn = DerivedCell (*)(Window list, int row, int derivedColumn);
struct DerivedColumn {
  std::string header;  // code-page bytes
  int width;
  DerivedCellFn cell;
};
void ListSetDerivedColumns(Window list, std::vector<DerivedColumn> columns);
const std::vector<DerivedColumn>& ListDerivedColumns(Window list);
// Cell derivedColumn of the row (empty for a row or column that is not there).
DerivedCell ListDerivedCell(Window list, int row, int derivedColumn);
// The derived cells changed for every row at once (their rules changed).
void ListDerivedColumnsChanged(Window list);
// The next selected row after start (-1: from the first row), or -1.
int ListNextSelected(Window list, int start);
bool ListIsSelected(Window list, int row);
int ListSelectedCount(Window list);
void ListSetSelected(Window list, int row, bool selected);  // row -1: every row
void ListDeleteRow(Window list, int row);
// Deletes every selected row in one pass (the same notifications as deleting them
// one by one from the first).
void ListDeleteSelected(Window list);
void ListDeleteAll(Window list);
// Counts every insertion, cell change and deletion of rows (for a watcher that
// redoes its work only when the rows have changed).
std::uint64_t ListChangeCount(Window list);
// The rows whose cells were written or that were appended at the end since the
// count was since, in the order of the changes (a row may come more than once).
// False when some change since then moved rows (an insertion before the end, a
// deletion) or is no longer remembered (only the latest few are): the watcher then
// reads every row again.
bool ListRowsChangedSince(Window list, std::uint64_t since, std::vector<int>* rows);

// Whole-table changes, each in one pass with one view reset and no notification but
// the selection's; the undo history and the recovery file build on them. Rows are
// packed with every cell of the row; positions are those of the table that has them.
// Takes the rows at the positions out; they come back, in order, with ListPutRows.
PackedRows ListTakeRows(Window list, const RowRuns& at);
void ListPutRows(Window list, const RowRuns& at, const PackedRows& rows);
// A copy of the rows at the positions, or of every row.
PackedRows ListCopyRows(Window list, const RowRuns* at = nullptr);
// Every row as it is now, without copying the bytes: readable from any thread while
// the list goes on changing (rows change by moving to new bytes while it lives).
PackedRows ListSnapshotRows(Window list);
// Cell i is (rows[i], cols[i]): each cell's text and texts' row i change places,
// from the last request to the first when backwards.
void ListSwapCells(Window list, const std::vector<std::uint32_t>& rows, const std::vector<std::uint8_t>& cols,
                   PackedRows* texts, bool backwards);
// New row i is old row order[i]; the selection moves with the rows.
void ListPermuteRows(Window list, const std::vector<std::uint32_t>& order);
RowRuns ListSelectedRuns(Window list);
// Exactly these rows are selected afterwards (one pair of change notifications, item -1).
void ListSelectRuns(Window list, const RowRuns& runs);
// The memory the rows take.
std::size_t ListMemoryBytes(Window list);
// Scrolls the row into view; the last row so shown, or -1.
void ListEnsureVisible(Window list, int row);
int ListEnsuredVisibleRow(Window list);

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

// ---- Menus ------------------------------------------------------------------

Menu GetMenu(Window dlg);  // null when the dialog has none
void CheckMenuItem(Menu menu, int id, bool checked);
bool IsMenuItemChecked(Menu menu, int id);
// A disabled item shows greyed and cannot be chosen; its shortcut does nothing.
void EnableMenuItem(Menu menu, int id, bool enabled);
bool IsMenuItemEnabled(Menu menu, int id);
const MenuTemplate* MenuTemplateOf(Menu menu);
// An item's text (UTF-8): the one set at run time, else the template's. An item
// whose text is empty is not shown.
void SetMenuItemText(Menu menu, int id, std::string_view utf8);
std::string MenuItemText(Menu menu, int id);

// ---- Icons, placement, painting ---------------------------------------------

void SetSmallIcon(Window dlg, const IconImage* icon);
const IconImage* SmallIconOf(Window dlg);
const IconImage* LoadIcon(Instance inst, int id);

Rect GetDesktopRect();
Rect GetWindowRect(Window wnd);
// Moves and sizes a window and shows it at the top.
void SetWindowPosAndShow(Window wnd, int x, int y, int width, int height);
bool IsWindowVisible(Window wnd);

void InvalidateRect(Window wnd);
// Paints at once when the window was invalidated: kMsgPaint to the dialog, then a
// custom-draw notification from each of its list views.
void UpdateWindow(Window wnd);
// Suspends drawing of one window (null resumes it), as one lock for the program.
void LockWindowUpdate(Window wnd);
Window LockedWindow();

// ---- Timers -----------------------------------------------------------------

// Starts or restarts a timer that sends kMsgTimer with the id every period.
void SetTimer(Window dlg, unsigned id, unsigned periodMs);
void KillTimer(Window dlg, unsigned id);
bool IsTimerRunning(Window dlg, unsigned id);
unsigned TimerPeriod(Window dlg, unsigned id);  // 0 when not running

// ---- Message boxes and file choosers ----------------------------------------

// Returns kIdOk or kIdCancel.
int MessageBox(Window owner, std::string_view text, std::string_view caption, unsigned flags);

struct FileFilter {
  std::string label;    // code-page bytes
  std::string pattern;  // "*.sub", "*.*"
};
enum class ChooserKind : std::uint8_t { Open, Save };
// Chooser flags.
namespace chooser {
constexpr unsigned kOverwritePrompt = 1u << 0;
constexpr unsigned kPathMustExist = 1u << 1;
constexpr unsigned kFileMustExist = 1u << 2;
constexpr unsigned kHideReadOnly = 1u << 3;
constexpr unsigned kNoNetworkButton = 1u << 4;
constexpr unsigned kExplorer = 1u << 5;
}  // namespace chooser
struct FileChooserRequest {
  ChooserKind kind = ChooserKind::Open;
  Window owner = nullptr;
  std::vector<FileFilter> filters;
  std::string defaultExtension;
  unsigned flags = 0;
};
// Shows the chooser; on true, path holds the chosen file's full path (any length)
// in the file system's own bytes. Paths are never code-page text.
bool ChooseFile(const FileChooserRequest& request, std::string* path);

// ---- Drops ------------------------------------------------------------------

void DragAcceptFiles(Window dlg, bool accept);
bool AcceptsFiles(Window dlg);
unsigned DropFileCount(Drop drop);
// The path of file i, whole, in the file system's bytes; empty when out of range.
std::string DropFilePath(Drop drop, unsigned index);
void DragFinish(Drop drop);

// ---- Top-level windows and the message loop ---------------------------------

struct WindowClass {
  std::string name;
  WindowProc proc = nullptr;
  const IconImage* largeIcon = nullptr;
};
// Returns a nonzero atom, or 0 when the class cannot be registered.
std::uint16_t RegisterWindowClass(const WindowClass& cls);
// A top-level window that is never shown; null when the class is unknown.
Window CreateHiddenWindow(const char* className, const char* title);
void PostMessage(Window wnd, unsigned msg, WParam w, LParam l);
void PostQuitMessage(int exitCode);
struct QueuedMessage {
  Window wnd;
  unsigned msg;
  WParam w;
  LParam l;
};
// Takes the next posted message; false (and the quit code in w) at the quit message.
bool GetMessage(QueuedMessage* out);
Result DispatchMessage(const QueuedMessage& m);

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

}  // namespace plat
