// The window API's handles, messages and their parameters: what every other part
// of it, and every dialog procedure, speaks in.
#pragma once

#include <cstdint>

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
  kMsgCommand = 0x0111,    // w: id | code << 16; l: the control, or 0 for menus and keys
  kMsgTimer = 0x0113,      // w: timer id
  kMsgHScroll = 0x0114,    // w: scroll code; l: the control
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

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

}  // namespace plat
