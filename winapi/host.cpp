// The current host, and the calls that go straight to it: message boxes, file
// choosers, the desktop's size, child processes.
#include "winapi/host.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "system/process.h"

namespace plat {

namespace {
// Held without ownership: nothing here deletes it, so whoever calls SetHost keeps the host alive
// while calls can still reach it.
Host* g_host = nullptr;
}

Host& CurrentHost() {
  // A reference cannot say "none", so a missing host ends the process here; code that may run
  // without one asks InstalledHost first.
  if (!g_host) {
    std::fputs("kirvo: no host installed\n", stderr);
    std::abort();
  }
  return *g_host;
}

void SetHost(Host* host) { g_host = host; }
Host* InstalledHost() { return g_host; }

int MessageBox(Window owner, std::string_view text, std::string_view caption, unsigned flags) {
  return CurrentHost().MessageBox(owner, text, caption, flags);
}

namespace {
std::map<std::string, std::string>& Folders() {
  static std::map<std::string, std::string> folders;
  return folders;
}
}  // namespace

const std::map<std::string, std::string>& ChooserFolders() { return Folders(); }
void SetChooserFolders(std::map<std::string, std::string> folders) { Folders() = std::move(folders); }

bool ChooseFile(const FileChooserRequest& request, std::string* path) {
  path->clear();
  // A request without a place, or with a folder of its own, goes through as it is, and its result
  // is not remembered.
  if (request.place.empty() || !request.folder.empty()) return CurrentHost().ChooseFile(request, path);
  FileChooserRequest placed = request;
  if (auto it = Folders().find(request.place); it != Folders().end()) placed.folder = it->second;
  if (!CurrentHost().ChooseFile(placed, path)) return false;
  // Only a successful choice gets here, so a cancelled one keeps the old folder. "/a/b.txt" stores
  // "/a"; for "/b.txt" the part before the slash is empty, so "/" is stored instead.
  if (const std::size_t slash = path->rfind('/'); slash != std::string::npos)
    Folders()[request.place] = slash == 0 ? "/" : path->substr(0, slash);
  return true;
}

Rect GetDesktopRect() { return CurrentHost().DesktopRect(); }

ProcessOutcome RunProcess(Window owner, const std::vector<std::string>& argv) {
  return CurrentHost().RunProcess(owner, argv);
}

}  // namespace plat
