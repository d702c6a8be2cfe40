// Runs a child process while a modal progress window owned by owner shows the
// "progress N" lines of its standard error.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

class QWidget;

plat::ProcessOutcome RunProcessWithProgress(QWidget* owner, const std::vector<std::string>& argv);
