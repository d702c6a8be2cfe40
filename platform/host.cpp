// The current host, and the calls that go straight to it.
#include "platform/host.h"

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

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

ProcessOutcome RunProcess(Window owner, const std::vector<std::string>& argv) {
  return CurrentHost().RunProcess(owner, argv);
}

}  // namespace plat
