#include "platform/host.h"

#include <cstdio>
#include <cstdlib>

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

}  // namespace plat
