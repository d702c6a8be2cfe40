// A dialog's menu: checks, enabling, texts set at run time.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "winapi/messages.h"
#include "winapi/resources.h"

namespace plat {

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
// Keys that replace the menu templates' own, for every dialog made afterwards:
// command id to keys ("Ctrl+S", ";" between alternatives; empty: no key).
void SetCommandKeys(std::map<int, std::string> keys);
// The keys in force for a menu item: its replacement, else the template's.
std::string MenuItemKeys(Menu menu, int id);

}  // namespace plat
