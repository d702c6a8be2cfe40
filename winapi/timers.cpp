// Dialog timers: started, restarted and killed through the host, which sends
// their ticks back through FireTimer.
#include "winapi/host.h"
#include "winapi/window_object.h"

namespace plat {

void SetTimer(Window dlg, unsigned id, unsigned periodMs) {
  if (!dlg || !dlg->dialog) return;
  dlg->dialog->timers[id] = periodMs;
  CurrentHost().TimerChanged(dlg, id, periodMs);
}

void KillTimer(Window dlg, unsigned id) {
  if (!dlg || !dlg->dialog) return;
  if (dlg->dialog->timers.erase(id)) CurrentHost().TimerChanged(dlg, id, 0);
}

bool IsTimerRunning(Window dlg, unsigned id) { return TimerPeriod(dlg, id) != 0; }

unsigned TimerPeriod(Window dlg, unsigned id) {
  if (!dlg || !dlg->dialog) return 0;
  auto it = dlg->dialog->timers.find(id);
  return it == dlg->dialog->timers.end() ? 0 : it->second;
}

void FireTimer(Window dlg, unsigned id) {
  if (IsLiveDialog(dlg) && IsTimerRunning(dlg, id)) SendMessage(dlg, kMsgTimer, id, 0);
}

}  // namespace plat
