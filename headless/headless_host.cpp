// The headless host: scripted modal loops, recorded message boxes, timers ticked by hand.
#include "headless/headless_host.h"

#include <chrono>

#include "system/process.h"
#include "winapi/view.h"

namespace plat {

HeadlessHost::HeadlessHost() { SetHost(this); }

// The open dialogs are destroyed while this host is still installed, so whatever their destruction
// asks of the current host finds one; only then is the host unset.
HeadlessHost::~HeadlessHost() {
  for (Window dlg : AllDialogs()) DestroyDialog(dlg);
  SetHost(nullptr);
}

void HeadlessHost::ScriptDialog(const std::string& templateName, DialogScript script) {
  scripts_[templateName].push_back(std::move(script));
}

void HeadlessHost::AnswerMessageBox(int answer) { answers_.push_back(answer); }
void HeadlessHost::AnswerChooser(std::optional<std::string> path) { chooserAnswers_.push_back(std::move(path)); }
void HeadlessHost::SetDesktop(Rect desktop) { desktop_ = desktop; }

void HeadlessHost::Tick() {
  // Copy first: a tick may start or stop timers.
  auto running = timers;
  // The copy settles the round: a timer started by a tick waits for the next Tick, and one stopped
  // by an earlier tick still gets its FireTimer call in this round.
  for (const auto& [key, period] : running) {
    (void)period;
    FireTimer(key.first, key.second);
  }
}

void HeadlessHost::RunPosted() {
  std::deque<std::function<void()>> posted;
  // Swapping first leaves posted_ empty, so a call that posts another appends to a different deque
  // than the one being walked.
  posted.swap(posted_);
  for (auto& call : posted) call();
}

void HeadlessHost::ShowModeless(Window dlg) {
  const DialogTemplate* t = DialogTemplateOf(dlg);
  modelessShown.push_back(t ? t->name : "");
}

void HeadlessHost::RunModal(Window dlg) {
  const DialogTemplate* t = DialogTemplateOf(dlg);
  std::string name = t ? t->name : "";
  // Recorded before any posted call or script runs, so a modal run nested in this one is listed
  // after it.
  modalRuns.push_back(name);
  RunPosted();
  auto it = scripts_.find(name);
  if (it != scripts_.end() && !it->second.empty()) {
    // Taken off the queue before it runs: a script that opens the same template again gets the
    // next script, not itself.
    DialogScript script = std::move(it->second.front());
    it->second.pop_front();
    script(dlg);
  }
  if (!IsDialogEnded(dlg)) {
    ++unfinishedDialogs;
    EndDialog(dlg, -1);
  }
}

void HeadlessHost::DialogEnded(Window dlg) { (void)dlg; }

int HeadlessHost::MessageBox(Window owner, std::string_view text, std::string_view caption, unsigned flags) {
  MessageBoxRecord record{owner, std::string(text), std::string(caption), flags};
  messageBoxes.push_back(record);
  if (onMessageBox) onMessageBox(record);
  // A box with OK alone has nothing to answer; queued answers wait for a question.
  if (flags == kMbOk || answers_.empty()) return kIdOk;
  // Taken only after onMessageBox has run, so that callback can still queue the answer to this
  // very box.
  int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

bool HeadlessHost::ChooseFile(const FileChooserRequest& request, std::string* path) {
  std::optional<std::string> answer;
  if (!chooserAnswers_.empty()) {
    answer = std::move(chooserAnswers_.front());
    chooserAnswers_.pop_front();
  }
  // An empty path still counts as an answer; only nullopt is a cancel, which leaves *path
  // untouched.
  choosers.push_back(ChooserRecord{request, answer.has_value()});
  if (!answer) return false;
  *path = *answer;
  return true;
}

void HeadlessHost::TimerChanged(Window dlg, unsigned id, unsigned periodMs) {
  if (periodMs == 0)
    timers.erase({dlg, id});
  else
    timers[{dlg, id}] = periodMs;
}

Rect HeadlessHost::DesktopRect() { return desktop_; }

void HeadlessHost::Post(std::function<void()> call) { posted_.push_back(std::move(call)); }

ProcessOutcome HeadlessHost::RunProcess(Window owner, const std::vector<std::string>& argv) {
  (void)owner;
  processes.push_back(argv);
  if (cancelProcessAfterMs < 0) return RunProcessBlocking(argv);
  const auto cancelAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(cancelProcessAfterMs);
  return RunProcessStoppable(argv, [&](const ChildProcess& child) {
    // Both conditions must hold: with 200 ms and 50 percent, a child at 30 percent after 200 ms
    // runs on until it reports 50.
    return std::chrono::steady_clock::now() >= cancelAt && child.percent >= cancelProcessAtPercent;
  });
}

}  // namespace plat
