// The editor's settings file, $XDG_CONFIG_HOME/kirvo-ridaziz/settings.ini
// (~/.config/kirvo-ridaziz/ when XDG_CONFIG_HOME is not set), in QSettings' INI
// form: read once, written whole in place of the old one. Every setting that
// outlives a run goes here, each part in a section of its own.
#pragma once

#include <string>

#include "settings/ini.h"

namespace settings {

// The file's path; KIRVO_SETTINGS_FILE names another (tests).
std::string SettingsFilePath();

struct LoadResult {
  Ini ini;               // empty when there was no file, or it was set aside
  std::string setAside;  // a damaged file's new name (it is kept there); empty otherwise
  std::string error;     // why the file could not be read, one line; empty otherwise
};
// Reads the file. A file that is not an INI file (or too large to be one, over
// 1 MiB) is renamed to "settings.ini.damaged" (a number added if that is taken) and
// the settings start empty.
LoadResult LoadSettingsFile(const std::string& path);
// Writes the settings: a new file written beside and renamed over the old one, so
// that a failure leaves the old one whole. False with a reason when it fails.
bool SaveSettingsFile(const std::string& path, const Ini& ini, std::string* error);

}  // namespace settings
