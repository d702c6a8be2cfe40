// The keys file: reading, checking, and putting its keys in force.
#include "app/keys_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <set>

#include "encoding/codepage.h"
#include "settings/ini.h"
#include "settings/settings_file.h"
#include "winapi/window.h"

namespace app {
namespace {

// The parts, one after the other. (Appended piece by piece: GCC 12 at -O3 warns
// falsely of overlapping copies in a chain of string additions.)
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 can have as plain char.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Keys named by a word, in the spelling the menus show; a word's other spellings
// map to the same name.
struct KeyName {
  // In small letters, since ReadKey lowers each word before comparing.
  const char* spelling;
  // The canonical form. ReadKeys compares keys as text, so spellings of one key have to share one
  // name here.
  const char* name;
};
constexpr KeyName kKeyNames[] = {
    {"left", "Left"},     {"right", "Right"},     {"up", "Up"},         {"down", "Down"},
    {"pgup", "PgUp"},     {"pageup", "PgUp"},     {"pgdown", "PgDown"}, {"pagedown", "PgDown"},
    {"home", "Home"},     {"end", "End"},         {"ins", "Ins"},       {"insert", "Ins"},
    {"del", "Del"},       {"delete", "Del"},      {"space", "Space"},   {"backspace", "Backspace"},
    {"return", "Return"}, {"enter", "Enter"},     {"esc", "Esc"},       {"escape", "Esc"},
    {"tab", "Tab"},       {"backtab", "Backtab"}, {"print", "Print"},   {"pause", "Pause"},
    {"menu", "Menu"},
};

// Keys a field or the table needs for itself without a modifier.
bool TypingKey(std::string_view name) {
  // Holds canonical names, not spellings. Print and Pause are not in it, so ReadKey accepts them
  // without a modifier, as it does function keys.
  static const std::set<std::string_view> typing = {"Left",  "Right", "Up",  "Down",      "PgUp",  "PgDown",
                                                    "Home",  "End",   "Del", "Backspace", "Space", "Return",
                                                    "Enter", "Esc",   "Tab", "Backtab",   "Ins",   "Menu"};
  return name.size() == 1 || typing.count(name) != 0;
}

// A function key's name ("F1" to "F35"), or empty.
std::string FunctionKey(std::string_view word) {
  // Two or three characters, so the number has at most two digits and cannot overflow.
  if (word.size() < 2 || word.size() > 3 || (word[0] != 'f' && word[0] != 'F')) return {};
  int n = 0;
  for (char c : word.substr(1)) {
    if (c < '0' || c > '9') return {};
    n = n * 10 + (c - '0');
  }
  // The leading zero is refused so that a key has one spelling: "F5" is read, "F05" and "F36" are
  // not.
  if (n < 1 || n > 35 || word[1] == '0') return {};
  return Cat({"F", std::to_string(n)});
}

// Removes spaces only, not tabs, and returns a view into the same text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Every key of a keys text (";" between alternatives), each canonical; false when
// one of them is no key.
bool ReadKeyList(std::string_view text, std::vector<std::string>* keys, std::string* bad) {
  while (!text.empty()) {
    const std::size_t semi = text.find(';');
    const std::string_view one = Trim(text.substr(0, semi));
    text.remove_prefix(semi == std::string_view::npos ? text.size() : semi + 1);
    // Empty alternatives are passed over: "Ctrl+S;;F2" gives two keys, and an empty text gives
    // none and still succeeds.
    if (one.empty()) continue;
    std::string canonical;
    if (!ReadKey(one, &canonical)) {
      *bad = std::string(one);
      return false;
    }
    keys->push_back(canonical);
  }
  return true;
}

// Builds one line for the user that quotes the entry as written, such as "save=Q (not a key: Q)".
void Problem(KeysChoice* choice, const std::string& key, const std::string& value, const char* why) {
  choice->problems.push_back(Cat({key, "=", value, " (", why, ")"}));
}

}  // namespace

// Reads one key such as "shift+ctrl+s" and writes it in a fixed order of modifiers, here
// "Ctrl+Shift+S", so that equal keys compare equal as text. On false, canonical is left untouched;
// it may be null when only the check is wanted.
bool ReadKey(std::string_view text, std::string* canonical) {
  // Words between '+'; a word is at least one character, so that in "Ctrl++" the
  // second '+' is the key.
  std::vector<std::string> words;
  const std::string_view all = Trim(text);
  for (std::size_t i = 0; i < all.size();) {
    // The search starts one character in: in "Ctrl++" the first word ends at position 4, the next
    // starts at 5, and its own '+' is not seen as a separator.
    const std::size_t plus = all.find('+', i + 1);
    words.push_back(Lower(Trim(all.substr(i, plus == std::string_view::npos ? std::string_view::npos : plus - i))));
    i = plus == std::string_view::npos ? all.size() : plus + 1;
  }
  if (words.empty()) return false;
  bool ctrl = false, shift = false, alt = false, meta = false;
  // Every word but the last has to be a modifier. Their order is free, and naming one twice makes
  // no difference.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "ctrl" || w == "control")
      ctrl = true;
    else if (w == "shift")
      shift = true;
    else if (w == "alt")
      alt = true;
    else if (w == "meta" || w == "super")
      meta = true;
    else
      return false;
  }
  // A modifier in last place, as in "Ctrl" or "Ctrl+", matches no key below and is refused.
  const std::string& w = words.back();
  std::string key;
  if (w.size() == 1 && std::isgraph(static_cast<unsigned char>(w[0]))) {
    // Single characters are put in capitals, so "ctrl+s" and "Ctrl+S" become the same key.
    key = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(w[0]))));
  } else if (std::string f = FunctionKey(w); !f.empty()) {
    key = f;
  } else {
    for (const KeyName& k : kKeyNames)
      if (w == k.spelling) key = k.name;
  }
  if (key.empty()) return false;
  // Without Ctrl, Alt or Meta only a function key: every other key types or moves.
  if (!ctrl && !alt && !meta && TypingKey(key)) return false;
  std::string out;
  if (ctrl) out += "Ctrl+";
  if (alt) out += "Alt+";
  if (meta) out += "Meta+";
  if (shift) out += "Shift+";
  out += key;
  if (canonical) *canonical = out;
  return true;
}

// The keys file sits beside the settings file: "/x/settings.ini" leads to "/x/keys.ini". A
// settings path without a slash gives an empty path, on which UseKeysFile reads nothing.
std::string KeysFilePath() {
  const std::string settingsFile = settings::SettingsFilePath();
  const std::size_t slash = settingsFile.rfind('/');
  if (slash == std::string::npos) return std::string();
  return Cat({std::string_view(settingsFile).substr(0, slash + 1), "keys.ini"});
}

// Checks each entry against the keys in force at that moment, which start as the menu's and change
// with every accepted entry. A refused entry adds a line to problems and leaves its command as it
// was, so one bad line does not spoil the others.
KeysChoice ReadKeys(std::string_view text, const plat::MenuTemplate& menu, std::span<const ui::CommandName> names) {
  KeysChoice choice;
  const std::optional<settings::Ini> ini = settings::ReadIni(text);
  if (!ini) {
    choice.problems.push_back("not an INI file: every key stays as it was");
    return choice;
  }
  // The keys in force, command by command: the menu's, replaced entry by entry.
  std::map<int, std::vector<std::string>> inForce;
  std::vector<std::string> unused;
  for (const ui::CommandName& n : names) {
    std::vector<std::string> keys;
    std::string bad;
    for (const plat::MenuPopupTemplate& p : menu.popups) {
      // Submenus can be nested, so the spans still to visit wait on a stack instead of a recursive
      // call.
      std::vector<std::span<const plat::MenuItemTemplate>> stack = {p.items};
      while (!stack.empty()) {
        // A copy of the span, not a reference: pop_back removes the element, and push_back below
        // may move the rest.
        const auto items = stack.back();
        stack.pop_back();
        for (const plat::MenuItemTemplate& item : items) {
          if (!item.submenu.empty()) stack.push_back(item.submenu);
          if (item.id == n.id && item.keys) ReadKeyList(item.keys, &keys, &bad);
        }
      }
    }
    // A command without a menu key gets an empty list, and so still has its entry.
    inForce[n.id] = keys;
  }
  for (const settings::Ini::Section& section : ini->Sections()) {
    for (const auto& [key, value] : section.keys) {
      if (section.name != "keys") {
        // Entries of other sections are reported rather than passed over, so that a misspelled
        // section name does not go unnoticed.
        Problem(&choice, Cat({"[", section.name, "] ", key}), value, "not in the [keys] section");
        continue;
      }
      // The file may use capitals freely, but only its side is lowered, so a name in the table
      // matches only if it is in small letters.
      const ui::CommandName* command = nullptr;
      for (const ui::CommandName& n : names)
        if (Lower(key) == n.name) command = &n;
      if (!command) {
        Problem(&choice, key, value, "no such command");
        continue;
      }
      std::vector<std::string> keys;
      std::string bad;
      // An empty value succeeds with no keys: the command ends up with an empty text, and its menu
      // keys become free for later entries.
      if (!ReadKeyList(value, &keys, &bad)) {
        // The temporary string lives until the call ends, and Problem copies the text by then.
        Problem(&choice, key, value, Cat({"not a key: ", bad}).c_str());
        continue;
      }
      // A key already another command's would start neither: the entry is left out.
      std::string taken;
      // A command may repeat its own keys; only those of other commands clash, and the first clash
      // found is the one reported.
      for (const std::string& k : keys)
        for (const auto& [id, others] : inForce)
          if (id != command->id && std::find(others.begin(), others.end(), k) != others.end())
            for (const ui::CommandName& n : names)
              if (n.id == id && taken.empty()) taken = Cat({k, " is ", n.name, "'s"});
      if (!taken.empty()) {
        Problem(&choice, key, value, taken.c_str());
        continue;
      }
      // Replaces the command's keys instead of adding to them. To hand a key from one command to
      // another, the entry that gives it up has to be handled first.
      inForce[command->id] = keys;
      // The keys are joined again in canonical form: "ctrl+s; f2" is passed on as "Ctrl+S;F2".
      std::string joined;
      for (const std::string& k : keys) {
        if (!joined.empty()) joined += ';';
        joined += k;
      }
      choice.keys[command->id] = joined;
    }
  }
  return choice;
}

// Returns an empty string when there is nothing to tell the user, otherwise a message in the code
// page's encoding.
std::string UseKeysFile(const std::string& path) {
  // Clears the keys of an earlier call first, so that each early return below leaves the default
  // keys in force.
  plat::SetCommandKeys({});
  if (path.empty()) return std::string();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is the ordinary case and no error; other failures to open are reported with
    // the system's reason.
    if (errno == ENOENT) return std::string();
    return Cat({plat::Lit("キー設定ファイルを読めないため、既定のキーを使います。"), "\n", plat::Utf8ToCodePage(path),
                "\n", std::strerror(errno)});
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is tried again instead of being taken for the end.
    if (n < 0 && errno == EINTR) continue;
    // Limits what an oversized file can take up: reading stops once more than 65536 bytes are
    // held, and since one read adds at most 4096, text never passes 69632 bytes.
    if (n <= 0 || text.size() > (std::size_t{1} << 16)) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  KeysChoice choice = ReadKeys(text, ui::FormMenuTemplate(), ui::CommandNames());
  // The accepted entries take effect even when others were refused; only keys is moved from, so
  // problems can still be read below.
  plat::SetCommandKeys(std::move(choice.keys));
  if (choice.problems.empty()) return std::string();
  std::string out = plat::Lit("キー設定ファイルの次の行は使えないため、その既定のキーを使います。");
  out += '\n';
  out += plat::Utf8ToCodePage(path);
  for (const std::string& p : choice.problems) {
    out += '\n';
    out += plat::Utf8ToCodePage(p);
  }
  return out;
}

}  // namespace app
