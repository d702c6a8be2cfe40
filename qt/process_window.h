// Runs a child process while a small modal progress window owned by owner shows
// the percentage of its "progress N" lines on standard error. The owner keeps
// painting (timers and repaints go on in the window's event loop) but takes no
// input until the child has ended. The window's cancel button, Escape and its close
// button stop the child (SIGTERM, then SIGKILL after the grace time).
#pragma once

#include <string>
#include <vector>

#include "system/process.h"

class QWidget;

namespace plat {

ProcessOutcome RunProcessWithProgress(QWidget* owner, const std::vector<std::string>& argv);

}  // namespace plat
