// What the editor keeps between runs in the settings file, beside the reading
// rules: the frame rate, the output format, the encoding choices, the main window's
// place and size, the video window's size, the choosers' last folders and the
// recent files.
//   [editor]   fps, format (a format of the table by its name in small letters:
//              microdvd, subrip), detect-encoding (true, false), encoding
//   [window]   x, y (the frame's top left), width, height (the inside)
//   [video]    width, height
//   [folders]  open, save, video, mux-video, mux-subtitles
//   [recent]   1 to 10, the newest first
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/subtitle_format.h"
#include "settings/ini.h"

namespace app {

inline constexpr std::size_t kRecentFileCount = 10;

struct KeptSettings {
  std::string frameRate;                                   // the frame-rate list's text; empty: none kept
  const subfiles::SubtitleFormat* outputFormat = nullptr;  // null: none kept
  std::optional<bool> detectEncoding;
  std::string encoding;  // the label of the encoding chosen for the table
  std::optional<int> windowX, windowY;
  int windowWidth = 0, windowHeight = 0;  // 0: none kept
  int videoWidth = 0, videoHeight = 0;    // 0: none kept
  std::map<std::string, std::string> folders;
  std::vector<std::string> recent;  // newest first, at most kRecentFileCount
};

// What the settings hold; a value missing or not of its kind is not kept.
KeptSettings KeptFromIni(const settings::Ini& ini);
// Writes every section above into ini, leaving its other sections as they are.
void KeptToIni(const KeptSettings& kept, settings::Ini* ini);

// The recent files: the newest first, each once, at most kRecentFileCount.
const std::vector<std::string>& RecentFiles();
void SetRecentFiles(std::vector<std::string> files);
// Puts path first; false when it was first already.
bool NoteRecentFile(const std::string& path);
void ForgetRecentFile(const std::string& path);
// A recent file's menu text (UTF-8): its number as the access key, then its path
// ('&' doubled so that it shows).
std::string RecentFileMenuText(std::size_t index, const std::string& path);

}  // namespace app
