// Timers, top-level windows, and the loop of posted messages.
#pragma once

#include <cstdint>
#include <string>

#include "winapi/messages.h"
#include "winapi/resources.h"

namespace plat {

// ---- Timers -----------------------------------------------------------------

// Starts or restarts a timer that sends kMsgTimer with the id every period.
void SetTimer(Window dlg, unsigned id, unsigned periodMs);
void KillTimer(Window dlg, unsigned id);
bool IsTimerRunning(Window dlg, unsigned id);
unsigned TimerPeriod(Window dlg, unsigned id);  // 0 when not running

// ---- Top-level windows and the message loop ---------------------------------

struct WindowClass {
  std::string name;
  WindowProc proc = nullptr;
  const IconImage* largeIcon = nullptr;
};
// Returns a nonzero atom, or 0 when the class cannot be registered.
std::uint16_t RegisterWindowClass(const WindowClass& cls);
// A top-level window that is never shown; null when the class is unknown.
Window CreateHiddenWindow(const char* className, const char* title);
void PostMessage(Window wnd, unsigned msg, WParam w, LParam l);
void PostQuitMessage(int exitCode);
struct QueuedMessage {
  Window wnd;
  unsigned msg;
  WParam w;
  LParam l;
};
// Takes the next posted message; false (and the quit code in w) at the quit message.
bool GetMessage(QueuedMessage* out);
Result DispatchMessage(const QueuedMessage& m);

}  // namespace plat
