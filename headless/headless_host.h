// The test host: modal dialogs follow scripts, message boxes are recorded and
// answered from a queue, file choosers return scripted paths, timer ticks are fired
// by hand, child processes run to their end or until a scripted cancel.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "winapi/host.h"

namespace plat {

class HeadlessHost : public Host {
 public:
  struct MessageBoxRecord {
    Window owner;
    std::string text;
    std::string caption;
    unsigned flags;
  };
  struct ChooserRecord {
    FileChooserRequest request;
    bool answered;  // false: cancelled
  };
  // A script acts inside a modal dialog and should end it. A dialog still open when
  // its script returns (or without a script) ends with -1 and is counted in
  // unfinishedDialogs.
  using DialogScript = std::function<void(Window dlg)>;

  HeadlessHost();  // installs itself as the current host, until it is destroyed
  ~HeadlessHost() override;

  // Scripts for the next modal runs of a template, used once each, in order.
  void ScriptDialog(const std::string& templateName, DialogScript script);
  // Answers for the next message boxes (kIdOk, kIdCancel); without one, kIdOk.
  void AnswerMessageBox(int answer);
  // Answers for the next choosers: a path, or nullopt for a cancel; without one, cancel.
  void AnswerChooser(std::optional<std::string> path);
  void SetDesktop(Rect desktop);

  // Fires every running timer of every dialog once (one tick by hand).
  void Tick();
  // Runs the calls posted so far, as the start of a modal run does: for a dialog a
  // test made without its modal loop. A posted call may post another: that one
  // waits for the next run.
  void RunPosted();

  std::vector<MessageBoxRecord> messageBoxes;
  std::vector<ChooserRecord> choosers;
  std::vector<std::string> modalRuns;               // template names, in order
  std::vector<std::string> modelessShown;           // template names, each time one is shown
  std::vector<std::vector<std::string>> processes;  // argv of every RunProcess
  // The user presses the progress window's cancel button this long after each child
  // starts (negative: never), once the child has reported at least
  // cancelProcessAtPercent (negative: whatever it reported).
  int cancelProcessAfterMs = -1;
  int cancelProcessAtPercent = -1;
  int unfinishedDialogs = 0;
  // Called for each message box before it answers (for checks inside a modal run).
  std::function<void(const MessageBoxRecord&)> onMessageBox;

  // Host.
  void ShowModeless(Window dlg) override;
  void RunModal(Window dlg) override;
  void DialogEnded(Window dlg) override;
  int MessageBox(Window owner, std::string_view text, std::string_view caption, unsigned flags) override;
  bool ChooseFile(const FileChooserRequest& request, std::string* path) override;
  void TimerChanged(Window dlg, unsigned id, unsigned periodMs) override;
  Rect DesktopRect() override;
  ProcessOutcome RunProcess(Window owner, const std::vector<std::string>& argv) override;
  // Posted calls run when the next modal run starts, before its script, or by
  // RunPosted (a modeless dialog ended goes so).
  void Post(std::function<void()> call) override;

  // The timers that run now: dialog and id to period.
  std::map<std::pair<Window, unsigned>, unsigned> timers;

 private:
  std::map<std::string, std::deque<DialogScript>> scripts_;
  std::deque<std::function<void()>> posted_;
  std::deque<int> answers_;
  std::deque<std::optional<std::string>> chooserAnswers_;
  Rect desktop_{0, 0, 1920, 1080};
};

}  // namespace plat
