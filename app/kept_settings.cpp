// The settings kept between runs: read from and written to their sections.
#include "app/kept_settings.h"

#include <algorithm>
#include <charconv>

namespace app {
namespace {

// Translates between the settings file's sections and a KeptSettings value, and holds the list of
// recent files while the editor runs. KeptFromIni checks every number and name it reads and leaves
// out what does not fit, while KeptToIni writes the values that are set. The recent list here is
// separate from KeptSettings::recent: neither conversion touches it, so a caller has to carry the
// list across with SetRecentFiles and RecentFiles. The functions that change it keep it free of
// duplicates and within kRecentFileCount.
std::vector<std::string> g_recent;

// The keys looked for in [folders]; a place missing here would be written by KeptToIni but not
// read back.
constexpr const char* kFolderPlaces[] = {"open", "save", "video", "mux-video", "mux-subtitles"};

// The whole text has to be a number: "12" gives 12, while "12px", "+12", an empty text and a value
// too large for int give nothing.
std::optional<int> Number(const settings::Ini& ini, const char* section, const char* key) {
  const std::optional<std::string> text = ini.Get(section, key);
  if (!text || text->empty()) return std::nullopt;
  int value = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Only the exact words count: "True" or "1" is treated like a missing key, which leaves the choice
// open instead of making it false.
std::optional<bool> Flag(const settings::Ini& ini, const char* section, const char* key) {
  const std::optional<std::string> text = ini.Get(section, key);
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

// A format as the file names it: its name in small letters ("subrip").
std::string KeyOf(const subfiles::SubtitleFormat& format) {
  std::string key(format.name);
  for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return key;
}

// A size of a window: 1 to 100000 pixels a side.
bool Plausible(std::optional<int> width, std::optional<int> height) {
  return width && height && *width > 0 && *height > 0 && *width <= 100000 && *height <= 100000;
}

}  // namespace

KeptSettings KeptFromIni(const settings::Ini& ini) {
  KeptSettings kept;
  kept.frameRate = ini.Get("editor", "fps").value_or("");
  // A name that matches no format of the table leaves outputFormat null, as if none had been kept.
  if (const std::optional<std::string> format = ini.Get("editor", "format")) {
    for (const subfiles::SubtitleFormat* f : subfiles::SubtitleFormats())
      if (KeyOf(*f) == *format) kept.outputFormat = f;
  }
  kept.detectEncoding = Flag(ini, "editor", "detect-encoding");
  kept.encoding = ini.Get("editor", "encoding").value_or("");
  const std::optional<int> x = Number(ini, "window", "x"), y = Number(ini, "window", "y");
  // A position counts only as a pair: with one of the two missing or out of range, neither is
  // kept. Negative values are allowed, from -99999 up.
  if (x && y && *x > -100000 && *x < 100000 && *y > -100000 && *y < 100000) {
    kept.windowX = x;
    kept.windowY = y;
  }
  const std::optional<int> w = Number(ini, "window", "width"), h = Number(ini, "window", "height");
  if (Plausible(w, h)) {
    kept.windowWidth = *w;
    kept.windowHeight = *h;
  }
  const std::optional<int> vw = Number(ini, "video", "width"), vh = Number(ini, "video", "height");
  if (Plausible(vw, vh)) {
    kept.videoWidth = *vw;
    kept.videoHeight = *vh;
  }
  for (const char* place : kFolderPlaces)
    if (std::optional<std::string> folder = ini.Get("folders", place); folder && !folder->empty())
      kept.folders[place] = *folder;
  // Slots are read in order and gaps close up: with 1=a, 2 empty, 3=a and 4=b the list becomes a,
  // b.
  for (std::size_t i = 1; i <= kRecentFileCount; ++i) {
    const std::optional<std::string> path = ini.Get("recent", std::to_string(i));
    if (path && !path->empty() && std::find(kept.recent.begin(), kept.recent.end(), *path) == kept.recent.end())
      kept.recent.push_back(*path);
  }
  return kept;
}

// Apart from the recent slots, a value that is not set is not written, so what ini already holds
// for it stays. Pairs are written together or not at all, matching how KeptFromIni reads them.
void KeptToIni(const KeptSettings& kept, settings::Ini* ini) {
  if (!kept.frameRate.empty()) ini->Set("editor", "fps", kept.frameRate);
  if (kept.outputFormat) ini->Set("editor", "format", KeyOf(*kept.outputFormat));
  if (kept.detectEncoding) ini->Set("editor", "detect-encoding", *kept.detectEncoding ? "true" : "false");
  if (!kept.encoding.empty()) ini->Set("editor", "encoding", kept.encoding);
  if (kept.windowX && kept.windowY) {
    ini->Set("window", "x", std::to_string(*kept.windowX));
    ini->Set("window", "y", std::to_string(*kept.windowY));
  }
  if (kept.windowWidth > 0 && kept.windowHeight > 0) {
    ini->Set("window", "width", std::to_string(kept.windowWidth));
    ini->Set("window", "height", std::to_string(kept.windowHeight));
  }
  if (kept.videoWidth > 0 && kept.videoHeight > 0) {
    ini->Set("video", "width", std::to_string(kept.videoWidth));
    ini->Set("video", "height", std::to_string(kept.videoHeight));
  }
  for (const auto& [place, folder] : kept.folders) ini->Set("folders", place, folder);
  // Every slot written, an empty one too, so that a list grown shorter loses its tail.
  for (std::size_t i = 0; i < kRecentFileCount; ++i)
    ini->Set("recent", std::to_string(i + 1), i < kept.recent.size() ? kept.recent[i] : std::string());
}

const std::vector<std::string>& RecentFiles() { return g_recent; }

// Takes the list in the order given, newest first; empty names, repeats and whatever comes after
// the list is full are dropped.
void SetRecentFiles(std::vector<std::string> files) {
  g_recent.clear();
  for (std::string& f : files)
    if (!f.empty() && g_recent.size() < kRecentFileCount &&
        std::find(g_recent.begin(), g_recent.end(), f) == g_recent.end())
      g_recent.push_back(std::move(f));
}

// An empty path changes nothing and also returns false, so true means that the list did change.
bool NoteRecentFile(const std::string& path) {
  if (path.empty() || (!g_recent.empty() && g_recent.front() == path)) return false;
  // The old place is cleared first, so that the path does not appear twice once it is put in
  // front.
  ForgetRecentFile(path);
  g_recent.insert(g_recent.begin(), path);
  // The insertion can make the list one too long; the oldest entry, at the end, goes.
  if (g_recent.size() > kRecentFileCount) g_recent.resize(kRecentFileCount);
  return true;
}

// The path is compared as exact text; one that is not in the list changes nothing.
void ForgetRecentFile(const std::string& path) {
  g_recent.erase(std::remove(g_recent.begin(), g_recent.end(), path), g_recent.end());
}

// index counts from 0: index 0 with "/a&b" gives "&1 /a&&b".
std::string RecentFileMenuText(std::size_t index, const std::string& path) {
  std::string text = "&";
  // The first nine get the digits 1 to 9; the tenth, index 9, shows as 10 with 0 as its access
  // key, since an access key is a single character.
  if (index + 1 < 10) {
    text += static_cast<char>('1' + index);
  } else {
    text = "1&0";
  }
  text += ' ';
  for (char c : path) {
    if (c == '&') text += '&';
    text += c;
  }
  return text;
}

}  // namespace app
