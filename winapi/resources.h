// Resource data: dialog templates, menu templates and icons, as the program's ui/
// folder declares them. Texts are UTF-8 here; a dialog turns them into code-page
// bytes when it is created.
#pragma once

#include <cstdint>
#include <span>

namespace plat {

enum class ControlKind : std::uint8_t { Edit, Static, Button, CheckBox, ComboBox, ListView, Trackbar, Timeline };

// Control and dialog styles. Our own bit values; each names one behaviour.
namespace style {
constexpr std::uint32_t kTabStop = 1u << 0;
constexpr std::uint32_t kBorder = 1u << 1;
constexpr std::uint32_t kVScroll = 1u << 2;
// Edit controls.
constexpr std::uint32_t kNumber = 1u << 3;  // typed characters other than digits are refused
constexpr std::uint32_t kCenter = 1u << 4;  // centred text (edit, static, button)
constexpr std::uint32_t kRight = 1u << 5;
constexpr std::uint32_t kMultiline = 1u << 6;
constexpr std::uint32_t kAutoHScroll = 1u << 7;
constexpr std::uint32_t kWantReturn = 1u << 8;
// Statics.
constexpr std::uint32_t kLeft = 1u << 9;
constexpr std::uint32_t kNotify = 1u << 10;
// Buttons.
constexpr std::uint32_t kDefPushButton = 1u << 11;
constexpr std::uint32_t kVCenter = 1u << 12;
constexpr std::uint32_t kAutoCheckBox = 1u << 13;
// Combo boxes.
constexpr std::uint32_t kDropDownList = 1u << 14;
constexpr std::uint32_t kSort = 1u << 15;
constexpr std::uint32_t kHasStrings = 1u << 16;
// List view.
constexpr std::uint32_t kReport = 1u << 17;
// Trackbar.
constexpr std::uint32_t kAutoTicks = 1u << 18;
// Dialogs.
constexpr std::uint32_t kPopup = 1u << 19;
constexpr std::uint32_t kCaption = 1u << 20;
constexpr std::uint32_t kSysMenu = 1u << 21;
constexpr std::uint32_t kMinimizeBox = 1u << 22;
constexpr std::uint32_t kSetFont = 1u << 23;
constexpr std::uint32_t kChild = 1u << 24;
constexpr std::uint32_t kVisible = 1u << 25;
constexpr std::uint32_t kThickFrame = 1u << 26;  // the user can resize it
constexpr std::uint32_t kMaximizeBox = 1u << 27;
}  // namespace style

namespace exstyle {
constexpr std::uint32_t kClientEdge = 1u << 0;
constexpr std::uint32_t kAppWindow = 1u << 1;
}  // namespace exstyle

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char* text;         // UTF-8
  int x, y, width, height;  // dialog units
  std::uint32_t style;
  std::uint32_t exStyle;
};

// The name by which assistive tools (screen readers, automation) know a control whose
// own text does not say what it is: a time field, the text field, the list.
struct ControlName {
  int id;
  const char* name;  // UTF-8
};

// How a control follows the size of a dialog that the user resizes (kThickFrame).
// A control without an anchor keeps its place and size relative to the top-left.
namespace anchor {
constexpr unsigned kGrowWidth = 1u << 0;       // its right edge follows the dialog's
constexpr unsigned kGrowHeight = 1u << 1;      // its bottom edge follows the dialog's
constexpr unsigned kMoveDown = 1u << 2;        // it keeps its distance from the bottom
constexpr unsigned kGrowLastColumn = 1u << 3;  // a list's last column takes its extra width
}  // namespace anchor
struct ControlAnchor {
  int id;
  unsigned anchor;
};

struct MenuItemTemplate {
  int id;            // 0 with a null text: a separator
  const char* text;  // UTF-8; "&" marks the access letter; null with an id: set at run time
  std::span<const MenuItemTemplate> submenu = {};  // a popup item's items (its id is 0)
  bool radio = false;                              // one of a group of choices, of which the check marks one
  const char* keys = nullptr;  // its shortcut keys, shown beside it ("Ctrl+S"; ";" between alternatives)
};

// A key that sends a command while one control has the focus ("Delete" in the table).
struct KeyTemplate {
  const char* keys;
  int control;
  int command;
};

struct MenuPopupTemplate {
  const char* title;  // UTF-8, with its access letter
  std::span<const MenuItemTemplate> items;
};

struct MenuTemplate {
  const char* name;
  std::span<const MenuPopupTemplate> popups;
};

struct DialogTemplate {
  const char* name;
  const char* caption;      // UTF-8
  int x, y, width, height;  // dialog units
  std::uint32_t style;
  std::uint32_t exStyle;
  const char* fontFace;  // UTF-8, as the template names it
  int fontPoints;
  const MenuTemplate* menu;                   // or null
  std::span<const ControlTemplate> controls;  // template order = tab order
  std::span<const ControlName> names;
  std::span<const ControlAnchor> anchors;
  std::span<const KeyTemplate> keys = {};
  // When not empty, the order in which Tab visits the controls (every one listed
  // is a tab stop), in place of the template's order of its tab stops.
  std::span<const int> tabOrder = {};
};

// An icon image: width x height pixels, each an index into an RGB palette.
struct IconImage {
  int id;
  int width, height;
  std::span<const std::uint32_t> palette;  // 0xRRGGBB, or 0xFF000000 for transparent
  std::span<const std::uint8_t> pixels;    // row-major, top row first
};

// What an instance handle reaches: the program's resources.
struct ResourceTable {
  std::span<const DialogTemplate* const> dialogs;
  std::span<const IconImage* const> icons;

  const DialogTemplate* FindDialog(const char* name) const;
  const IconImage* FindIcon(int id) const;
};

using Instance = const ResourceTable*;

}  // namespace plat
