// The progress stage: the share of the input's length written so far, reported as
// each new whole percentage is reached.
#pragma once

#include <cstdint>
#include <functional>

namespace muxer {

struct Progress {
  std::int64_t durationUs = 0;  // the input's length (0: unknown, nothing after 0 % is reported)
  int lastPercent = -1;
  const std::function<void(int)>* report = nullptr;  // null or empty: none
};

// Reports 0 %, when there is anyone to report to.
void StartProgress(Progress* p, std::int64_t durationUs, const std::function<void(int)>& report);
// Reports the percentage of us, when it is new; never 100 %, which the program
// reports once the file is in place.
void ReportProgress(Progress* p, std::int64_t us);

}  // namespace muxer
