// Messages: sent to a window's procedure at once, top-level windows made from
// registered classes, and the queue of posted messages that the program's loop takes.
#include <deque>
#include <map>

#include "winapi/window_object.h"

namespace plat {

Result SendMessage(Window wnd, unsigned msg, WParam w, LParam l) {
  if (!wnd) return 0;
  if (wnd->dialog) return wnd->dialog->proc(wnd, msg, w, l);
  if (wnd->proc) return wnd->proc(wnd, msg, w, l);
  return 0;
}

namespace {
std::map<std::string, WindowClass>& Classes() {
  static std::map<std::string, WindowClass> classes;
  return classes;
}
std::deque<QueuedMessage>& Queue() {
  static std::deque<QueuedMessage> queue;
  return queue;
}
}  // namespace

std::uint16_t RegisterWindowClass(const WindowClass& cls) {
  if (cls.name.empty() || !cls.proc) return 0;
  // A second registration of a name replaces the first (a program run again in
  // one process, as tests do).
  Classes()[cls.name] = cls;
  return static_cast<std::uint16_t>(0xC000u + Classes().size());
}

Window CreateHiddenWindow(const char* className, const char* title) {
  auto it = Classes().find(className ? className : "");
  if (it == Classes().end()) return nullptr;
  // Top-level windows live as long as the program; nothing destroys them.
  static std::vector<std::unique_ptr<WindowObject>> windows;
  auto wnd = std::make_unique<WindowObject>();
  wnd->type = WindowObject::Type::TopLevel;
  wnd->proc = it->second.proc;
  wnd->text = title ? title : "";
  Window w = wnd.get();
  windows.push_back(std::move(wnd));
  SendMessage(w, kMsgCreate, 0, 0);
  return w;
}

void PostMessage(Window wnd, unsigned msg, WParam w, LParam l) { Queue().push_back(QueuedMessage{wnd, msg, w, l}); }
void PostQuitMessage(int exitCode) { PostMessage(nullptr, kMsgQuit, static_cast<WParam>(exitCode), 0); }

bool GetMessage(QueuedMessage* out) {
  // An empty queue ends the loop as a quit with code 0: nothing could post later.
  if (Queue().empty()) {
    *out = QueuedMessage{nullptr, kMsgQuit, 0, 0};
    return false;
  }
  *out = Queue().front();
  Queue().pop_front();
  return out->msg != kMsgQuit;
}

Result DispatchMessage(const QueuedMessage& m) { return SendMessage(m.wnd, m.msg, m.w, m.l); }

}  // namespace plat
