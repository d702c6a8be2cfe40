// The program's resources: IDD_MAIN, IDD_VERSION, IDD_TIMEMOVE, IDM_FORM_MENU and
// icon 500.
#pragma once

#include <span>

#include "winapi/resources.h"

namespace ui {
const plat::DialogTemplate& MainDialogTemplate();       // "IDD_MAIN"
const plat::DialogTemplate& VersionDialogTemplate();    // "IDD_VERSION"
const plat::DialogTemplate& TimeMoveDialogTemplate();   // "IDD_TIMEMOVE" (ui/timemove_template.cpp)
const plat::DialogTemplate& ReadCheckDialogTemplate();  // "IDD_READCHECK" (ui/readability_templates.cpp)
const plat::DialogTemplate& ReadRulesDialogTemplate();  // "IDD_READRULES" (ui/readability_templates.cpp)
const plat::MenuTemplate& FormMenuTemplate();           // "IDM_FORM_MENU"
const plat::IconImage& AppIcon();                       // icon 500
// The name by which the keys file (keys.ini) names each command of the menu.
struct CommandName {
  int id;
  const char* name;
};
std::span<const CommandName> CommandNames();
// The instance handle through which every resource is loaded.
plat::Instance ProgramInstance();
}  // namespace ui
