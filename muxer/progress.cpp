/*
 * Scales each time against the duration StartProgress stored and calls back only when the
 * percentage rises.
 */
#include "muxer/progress.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>

namespace muxer {

void StartProgress(Progress* p, std::int64_t durationUs, const std::function<void(int)>& report) {
  p->durationUs = durationUs;
  // Only the address is kept, so the caller's function must outlive every later ReportProgress.
  p->report = &report;
  if (report) {
    p->lastPercent = 0;
    report(0);
  }
}

void ReportProgress(Progress* p, std::int64_t us) {
  if (p->durationUs <= 0 || !p->report || !*p->report) return;
  // Rounds to nearest: 2 s of 3 s gives 67; times past the end stay at 99.
  int percent = static_cast<int>(std::clamp<std::int64_t>(av_rescale(us, 100, p->durationUs), 0, 99));
  if (percent > p->lastPercent) {
    p->lastPercent = percent;
    (*p->report)(percent);
  }
}

}  // namespace muxer
