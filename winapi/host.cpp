// The current host, and the calls that go straight to it: message boxes, file
// choosers, the desktop's size, child processes.
#include "winapi/host.h"

#include <cstdio>
#include <cstdlib>

#include "system/process.h"

namespace plat {

namespace {
Host* g_host = nullptr;
}

Host& CurrentHost() {
  if (!g_host) {
    std::fputs("kirvo: no host installed\n", stderr);
    std::abort();
  }
  return *g_host;
}

void SetHost(Host* host) { g_host = host; }

int MessageBox(Window owner, std::string_view text, std::string_view caption, unsigned flags) {
  return CurrentHost().MessageBox(owner, text, caption, flags);
}

bool ChooseFile(const FileChooserRequest& request, std::string* path) {
  path->clear();
  return CurrentHost().ChooseFile(request, path);
}

Rect GetDesktopRect() { return CurrentHost().DesktopRect(); }

ProcessOutcome RunProcess(Window owner, const std::vector<std::string>& argv) {
  return CurrentHost().RunProcess(owner, argv);
}

}  // namespace plat
