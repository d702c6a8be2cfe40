// Dialogs made from templates, their placement, icons and painting; message boxes
// and file choosers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "winapi/messages.h"
#include "winapi/resources.h"

namespace plat {

// ---- Dialogs ----------------------------------------------------------------

// Runs the named dialog modally through the host; returns EndDialog's result, or -1
// when the template does not exist.
Result DialogBoxParam(Instance inst, const char* templateName, Window owner, DialogProc proc, LParam init);
// Makes the dialog, sends kMsgInitDialog, and returns it without a modal loop.
// The host's RunModal, and tests that drive a dialog directly, build on this.
Window CreateDialogParam(Instance inst, const char* templateName, Window owner, DialogProc proc, LParam init);
// Makes the named dialog as CreateDialogParam does and has the host show it without
// a loop of its own (a modeless dialog): its messages come from whichever loop runs,
// and its owner stays usable. EndDialog ends it: it is hidden, and destroyed by the
// host once the message being handled is done. Null when the template does not
// exist.
Window CreateModelessDialog(Instance inst, const char* templateName, Window owner, DialogProc proc, LParam init);
bool IsModelessDialog(Window dlg);
// Shows a modeless dialog again at the front.
void ActivateDialog(Window dlg);
// Destroys the dialog and, first, every dialog it owns. A modeless dialog's
// procedure hears kMsgDestroy as it goes.
void DestroyDialog(Window dlg);
void EndDialog(Window dlg, Result result);
bool IsDialogEnded(Window dlg);
Result DialogResult(Window dlg);
const DialogTemplate* DialogTemplateOf(Window dlg);
Instance InstanceOf(Window dlg);
Window OwnerOf(Window dlg);
// What a dialog's procedure keeps for the dialog's life (the window API's DWLP_USER
// slot), freed with the dialog; DialogUserData is null until it is set, and for a
// window that is no dialog.
void SetDialogUserData(Window dlg, std::shared_ptr<void> data);
void* DialogUserData(Window dlg);
// Calls the window's procedure (a dialog's, or a top-level window's) at once.
Result SendMessage(Window wnd, unsigned msg, WParam w, LParam l);

// ---- Icons, placement, painting ---------------------------------------------

void SetSmallIcon(Window dlg, const IconImage* icon);
const IconImage* SmallIconOf(Window dlg);
const IconImage* LoadIcon(Instance inst, int id);

Rect GetDesktopRect();
Rect GetWindowRect(Window wnd);
// Moves and sizes a window and shows it at the top.
void SetWindowPosAndShow(Window wnd, int x, int y, int width, int height);
// The size of a dialog's inside (its client area), as UserResizeDialog takes it.
void GetClientSize(Window dlg, int* width, int* height);
bool IsWindowVisible(Window wnd);

void InvalidateRect(Window wnd);
// Paints at once when the window was invalidated: kMsgPaint to the dialog, then a
// custom-draw notification from each of its list views.
void UpdateWindow(Window wnd);
// Suspends drawing of one window (null resumes it), as one lock for the program.
void LockWindowUpdate(Window wnd);
Window LockedWindow();

// Message box flags and answers.
constexpr unsigned kMbOk = 0;
constexpr unsigned kMbOkCancel = 1;
// With kMbOkCancel: Cancel, not OK, is the default button (Enter answers Cancel), for
// questions whose OK gives work up.
constexpr unsigned kMbDefCancel = 0x100;

// ---- Message boxes and file choosers ----------------------------------------

// Returns kIdOk or kIdCancel.
int MessageBox(Window owner, std::string_view text, std::string_view caption, unsigned flags);

struct FileFilter {
  std::string label;    // code-page bytes
  std::string pattern;  // "*.sub", "*.*"
};
enum class ChooserKind : std::uint8_t { Open, Save };
// Chooser flags.
namespace chooser {
constexpr unsigned kOverwritePrompt = 1u << 0;
constexpr unsigned kPathMustExist = 1u << 1;
constexpr unsigned kFileMustExist = 1u << 2;
constexpr unsigned kHideReadOnly = 1u << 3;
constexpr unsigned kNoNetworkButton = 1u << 4;
constexpr unsigned kExplorer = 1u << 5;
}  // namespace chooser
struct FileChooserRequest {
  ChooserKind kind = ChooserKind::Open;
  Window owner = nullptr;
  std::vector<FileFilter> filters;
  std::string defaultExtension;
  unsigned flags = 0;
  std::string title;  // what the chooser asks for, as its caption (code page); empty: the host's own
  // Which chooser this is ("open", "save", "video", ...): it starts in the folder
  // this one was last left in. Empty: no folder is kept.
  std::string place;
  std::string folder;  // the folder it starts in (file-system bytes); empty: the host's choice
};
// Shows the chooser; on true, path holds the chosen file's full path (any length)
// in the file system's own bytes. Paths are never code-page text. A chooser with a
// place and no folder starts in its place's last folder, and a chosen file's
// folder becomes the place's.
bool ChooseFile(const FileChooserRequest& request, std::string* path);
// The last folder of each place, as kept between runs.
const std::map<std::string, std::string>& ChooserFolders();
void SetChooserFolders(std::map<std::string, std::string> folders);

}  // namespace plat
