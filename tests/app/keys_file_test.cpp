// The keys file: its entries read and checked, its keys in force in the menus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/keys_file.h"
#include "app/main_dialog.h"
#include "encoding/codepage.h"
#include "headless/headless_host.h"
#include "ui/ids.h"
#include "ui/resources.h"
#include "winapi/window.h"

namespace {

// ReadKey both judges a text and rewrites it in one spelling, so that keys written differently can
// be compared as plain strings elsewhere.
TEST(KeysFile, KeyTexts) {
  struct Case {
    const char* text;
    const char* canonical;  // null: not a key
  };
  // Modifiers may come in either case and order, with blanks around them, and names such as PageUp
  // have a short form. A function key from F1 to F35 may stand alone; a letter, even with Shift,
  // may not, as it would be typed into a field. In Ctrl++ the last plus is the key itself, while
  // Ctrl+ has no key at all.
  const Case cases[] = {
      {"Ctrl+S", "Ctrl+S"},
      {"ctrl+shift+s", "Ctrl+Shift+S"},
      {"Shift+Ctrl+S", "Ctrl+Shift+S"},
      {" Alt + Down ", "Alt+Down"},
      {"Alt+PageUp", "Alt+PgUp"},
      {"F9", "F9"},
      {"Shift+F12", "Shift+F12"},
      {"F35", "F35"},
      {"Ctrl++", "Ctrl++"},
      {"Meta+Left", "Meta+Left"},
      {"Ctrl+Alt+Delete", "Ctrl+Alt+Del"},
      {"S", nullptr},        // typing
      {"Shift+S", nullptr},  // typing
      {"Left", nullptr},     // the fields' own move
      {"Return", nullptr},
      {"Space", nullptr},
      {"F0", nullptr},
      {"F36", nullptr},
      {"F05", nullptr},
      {"Ctrl+", nullptr},
      {"Ctrl+Hyper+S", nullptr},
      {"Ctrl+S+T", nullptr},
      {"Ctrl+Dwon", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string canonical;
    // For a refused text the result alone counts; what ReadKey leaves in canonical is not looked
    // at.
    EXPECT_EQ(app::ReadKey(c.text, &canonical), c.canonical != nullptr);
    if (c.canonical) {
      EXPECT_EQ(canonical, c.canonical);
    }
  }
}

// Each line of the text is a case of its own. ReadKeys also gets the menu template and the command
// names, as it needs the default keys to find clashes and the names to find ids.
TEST(KeysFile, EntriesAreTakenOrNamedWithWhy) {
  const app::KeysChoice choice = app::ReadKeys(
      "; the author's keys\n"
      "[keys]\n"
      "step-back=Ctrl+Alt+Left\n"
      "step-forward = \"F9;Ctrl+Alt+Right\"\n"  // quoted: ';' would begin a comment
      "play-pause=F4 ; my old key\n"
      "make-video=\n"
      "frame-back=Ctrl+S\n"     // save's
      "frame-forward=Alt+Up\n"  // step-forward's key until the line above moved it
      "rewind=F10\n"
      "register=Plain\n"
      "[other]\n"
      "undo=F11\n",
      ui::FormMenuTemplate(), ui::CommandNames());
  // An empty value is kept as an entry, leaving make-video without a key, whereas a refused line
  // has no entry at all. Alt+Up is free for frame-forward because step-forward has just been given
  // other keys.
  EXPECT_EQ(choice.keys, (std::map<int, std::string>{{ids::kStepBack, "Ctrl+Alt+Left"},
                                                     {ids::kStepForward, "F9;Ctrl+Alt+Right"},
                                                     {ids::kMenuMakeVideo, ""},
                                                     {ids::kMenuPlayPause, "F4"},
                                                     {ids::kMenuFrameForward, "Alt+Up"}}));
  // A problem quotes the line and gives the reason. Ctrl+S is refused because save still holds it,
  // no line having moved save to another key.
  EXPECT_EQ(choice.problems, (std::vector<std::string>{
                                 "frame-back=Ctrl+S (Ctrl+S is save's)", "rewind=F10 (no such command)",
                                 "register=Plain (not a key: Plain)", "[other] undo=F11 (not in the [keys] section)"}));
  // Not an INI file: nothing is taken.
  const app::KeysChoice broken = app::ReadKeys("step-back=\"F9\n", ui::FormMenuTemplate(), ui::CommandNames());
  // The quote is never closed, so the text fails as a whole and gives one problem, not one for
  // each line.
  EXPECT_TRUE(broken.keys.empty());
  EXPECT_EQ(broken.problems.size(), 1u);
}

// Every command of the menu has a name in the keys file, and no two the same.
TEST(KeysFile, EveryMenuCommandHasAName) {
  std::set<std::string> names;
  std::set<int> named;
  for (const ui::CommandName& n : ui::CommandNames()) {
    // The second part of insert's result is false when the name was there already, which catches
    // duplicates.
    EXPECT_TRUE(names.insert(n.name).second) << n.name;
    named.insert(n.id);
  }
  // A stack of item lists walks submenus of any depth without recursion; the order of the visits
  // does not matter here.
  std::vector<std::span<const plat::MenuItemTemplate>> stack;
  for (const plat::MenuPopupTemplate& p : ui::FormMenuTemplate().popups) stack.push_back(p.items);
  while (!stack.empty()) {
    // Copied before the pop, which destroys the element on the stack.
    const auto items = stack.back();
    stack.pop_back();
    for (const plat::MenuItemTemplate& item : items) {
      if (!item.submenu.empty()) stack.push_back(item.submenu);
      // The encoding and recent file slots are ranges of ids, filled while the program runs, so
      // they are exempt from having a name. Both ranges leave out their end, first plus slots.
      const bool encoding =
          item.id >= ids::kMenuEncodingFirst && item.id < ids::kMenuEncodingFirst + ids::kMenuEncodingSlots;
      const bool recent = item.id >= ids::kMenuRecentFirst && item.id < ids::kMenuRecentFirst + ids::kMenuRecentSlots;
      if (item.id != 0 && !encoding && !recent) {
        EXPECT_TRUE(named.count(item.id)) << item.id;
      }
    }
  }
}

// The default keys: none that the common desktops take for themselves (openbox,
// LXDE and LXQt send a window to another desktop on Alt+Shift+Left and Right; GNOME,
// KDE, Xfce and Cinnamon switch desktops on Ctrl+Alt with an arrow or Ctrl+F1 to F4).
TEST(KeysFile, DefaultKeysAreNoDesktopsKeys) {
  // The entries must be in ReadKey's canonical spelling, such as Ctrl+Alt+Left, because they are
  // looked up by its output.
  const std::set<std::string> desktops = {"Alt+Shift+Left", "Alt+Shift+Right", "Alt+Shift+Up", "Alt+Shift+Down",
                                          "Ctrl+Alt+Left",  "Ctrl+Alt+Right",  "Ctrl+Alt+Up",  "Ctrl+Alt+Down",
                                          "Ctrl+F1",        "Ctrl+F2",         "Ctrl+F3",      "Ctrl+F4",
                                          "Alt+F1",         "Alt+F2",          "Alt+F4",       "Alt+F7",
                                          "Alt+F8",         "Alt+F10",         "Alt+Tab",      "Alt+Space"};
  std::vector<std::span<const plat::MenuItemTemplate>> stack;
  for (const plat::MenuPopupTemplate& p : ui::FormMenuTemplate().popups) stack.push_back(p.items);
  while (!stack.empty()) {
    const auto items = stack.back();
    stack.pop_back();
    for (const plat::MenuItemTemplate& item : items) {
      // This comes before the test for keys, since an item that opens a submenu may have no key
      // itself and its submenu must still be walked.
      if (!item.submenu.empty()) stack.push_back(item.submenu);
      if (!item.keys) continue;
      std::string text = item.keys;
      // Splits the keys at semicolons. For F9;Alt+Up, at goes from 0 to 3 and then to 10, one past
      // the size of 9, which ends the loop. The bound includes the size itself so that a trailing
      // semicolon gives an empty piece, which ReadKey refuses.
      for (std::size_t at = 0; at <= text.size();) {
        const std::size_t semi = text.find(';', at);
        std::string canonical;
        const std::string one = text.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
        EXPECT_TRUE(app::ReadKey(one, &canonical)) << one;
        EXPECT_EQ(desktops.count(canonical), 0u) << one;
        at = semi == std::string::npos ? text.size() + 1 : semi + 1;
      }
    }
  }
}

// The program started with a keys file: its keys are the menu's, and its problems
// are said over the shown window, once.
TEST(KeysFile, TheProgramUsesTheFileAndSaysWhatItLeftOut) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kirvo-keys-test";
  std::filesystem::create_directories(folder);
  const std::string settings = (folder / "settings.ini").string();
  const char* saved = std::getenv("KIRVO_SETTINGS_FILE");
  const std::string keep = saved ? saved : "";
  ::setenv("KIRVO_SETTINGS_FILE", settings.c_str(), 1);
  // The keys file is looked for beside the settings file, so redirecting that one variable moves
  // both.
  EXPECT_EQ(app::KeysFilePath(), (folder / "keys.ini").string());
  std::ofstream(folder / "keys.ini") << "[keys]\nstep-back=Ctrl+Alt+J\nrewind=F10\n";
  plat::HeadlessHost host;
  std::string stepBack, stepForward;
  std::vector<std::string> boxes;
  // The keys are read from the live menu inside the script, as the window exists just while
  // KirvoMain runs.
  host.ScriptDialog("IDD_MAIN", [&](plat::Window d) {
    stepBack = plat::MenuItemKeys(plat::GetMenu(d), ids::kStepBack);
    stepForward = plat::MenuItemKeys(plat::GetMenu(d), ids::kStepForward);
    for (const auto& b : host.messageBoxes) boxes.push_back(b.text);
    plat::UserCommand(d, ids::kMenuExit);
  });
  EXPECT_EQ(app::KirvoMain(ui::ProgramInstance()), 0);
  EXPECT_EQ(stepBack, "Ctrl+Alt+J");
  // The file does not mention step-forward, so a file in use replaces just the keys it names.
  EXPECT_EQ(stepForward, "Alt+Up");  // the template's
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], plat::Lit("キー設定ファイルの次の行は使えないため、その既定のキーを使います。") +
                          std::string("\n") + (folder / "keys.ini").string() + "\nrewind=F10 (no such command)");
  // Without the file, the template's keys again and no word.
  std::filesystem::remove(folder / "keys.ini");
  // The host gathers boxes over both runs, so the first run's message must go before the second is
  // checked.
  host.messageBoxes.clear();
  boxes.clear();
  host.ScriptDialog("IDD_MAIN", [&](plat::Window d) {
    stepBack = plat::MenuItemKeys(plat::GetMenu(d), ids::kStepBack);
    for (const auto& b : host.messageBoxes) boxes.push_back(b.text);
    plat::UserCommand(d, ids::kMenuExit);
  });
  EXPECT_EQ(app::KirvoMain(ui::ProgramInstance()), 0);
  // The second run is in the same process, so this also shows that the first run's Ctrl+Alt+J does
  // not linger.
  EXPECT_EQ(stepBack, "Alt+Down");
  EXPECT_TRUE(boxes.empty());
  if (keep.empty())
    ::unsetenv("KIRVO_SETTINGS_FILE");
  else
    ::setenv("KIRVO_SETTINGS_FILE", keep.c_str(), 1);
  std::filesystem::remove_all(folder);
}

}  // namespace
