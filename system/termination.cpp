// Termination signals through a pipe to the program's thread.
#include "system/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace plat {

namespace {

// Turns a signal into one byte in a non-blocking pipe, which the watching thread drains later, so
// the program's handler runs outside signal context. Both descriptors stay -1 until
// WatchTerminationSignals first creates the pipe.
int g_pipe[2] = {-1, -1};
TerminationHandler g_handler = nullptr;

void OnSignal(int signal) {
  // write can change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a request; nothing more is needed.
  (void)!::write(g_pipe[1], &number, 1);
  errno = saved;
}

}  // namespace

void WatchTerminationSignals(TerminationHandler handler) {
  g_handler = handler;
  // A later call only swaps the handler; the pipe stays.
  if (g_pipe[0] < 0) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
  }
}

int TerminationDescriptor() { return g_pipe[0]; }

void DeliverTerminationRequest() {
  if (g_pipe[0] < 0) return;
  unsigned char numbers[16];
  int first = 0;
  for (;;) {
    const ssize_t n = ::read(g_pipe[0], numbers, sizeof numbers);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Zero means none yet; later bytes are drained and dropped.
    if (first == 0) first = numbers[0];
  }
  if (first != 0 && g_handler) g_handler(first);
}

void TerminateWithSignal(int signal) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(signal, &sa, nullptr);
  sigset_t set;
  // A blocked signal would stay pending after raise.
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  // Reached only when raise returns: SIGTERM, 15, gives 143.
  std::_Exit(128 + signal);
}

}  // namespace plat
