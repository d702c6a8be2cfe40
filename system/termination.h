// Termination requests (SIGTERM, SIGHUP) handled on the program's own thread: the
// signal handler only writes the signal's number to a pipe; the host watches the
// pipe and calls DeliverTerminationRequest, which runs the program's handler.
#pragma once

namespace plat {

using TerminationHandler = void (*)(int signal);
// Installs the signal handlers; the program then gives the host the descriptor
// below to watch (Host::WatchTermination).
void WatchTerminationSignals(TerminationHandler handler);
// The pipe's read end, or -1 before WatchTerminationSignals.
int TerminationDescriptor();
// Reads the pending requests and runs the handler for the first; a handler that
// returns leaves the program running.
void DeliverTerminationRequest();
// Ends the process as the signal would have, with its default action.
[[noreturn]] void TerminateWithSignal(int signal);

}  // namespace plat
