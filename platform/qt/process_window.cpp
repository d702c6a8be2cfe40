#include "platform/qt/process_window.h"

#include "platform/process.h"

// Runs the process to its end; the progress window is still to come.
plat::ProcessOutcome RunProcessWithProgress(QWidget* owner, const std::vector<std::string>& argv) {
  (void)owner;
  return plat::RunProcessBlocking(argv);
}
