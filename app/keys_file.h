// The keys file, keys.ini beside the settings file: a menu command's keys changed
// by the user, in QSettings' INI form:
//   [keys]
//   step-back=Alt+Down
//   step-forward="Ctrl+Alt+Right;F9"
//   make-video=
// (";" between alternatives, in quotes since it begins a comment otherwise; an
// empty value takes the command's key away).
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/resources.h"
#include "winapi/resources.h"

namespace app {

// keys.ini in the settings file's folder; empty when there is no such folder.
std::string KeysFilePath();

struct KeysChoice {
  std::map<int, std::string> keys;    // command id to its keys, for the entries that hold
  std::vector<std::string> problems;  // one line (UTF-8) an entry left out, saying why
};
// The entries of the file's text. One is left out (and named in problems) when it
// names no command, when a key is not a key (a modifier and a key, or a function
// key alone; no plain key that typing needs), or when a key is another command's in
// force. Nothing when the text is not an INI file at all (a problem says so).
KeysChoice ReadKeys(std::string_view text, const plat::MenuTemplate& menu, std::span<const ui::CommandName> names);

// Whether one key text is a key as the menus take it ("Ctrl+Shift+S", "F5"); the
// canonical form (modifiers in a fixed order, names capitalised) for comparisons.
bool ReadKey(std::string_view text, std::string* canonical);

// Reads the keys file (if any) and puts its keys in force for the dialogs made from
// now on; what the user should hear about it (code-page text), else empty.
std::string UseKeysFile(const std::string& path);

}  // namespace app
