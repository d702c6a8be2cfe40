// Drops: whether a dialog accepts dropped files, and the paths of a drop.
#include "winapi/window_object.h"

namespace plat {

void DragAcceptFiles(Window dlg, bool accept) {
  if (dlg && dlg->dialog) dlg->dialog->acceptsFiles = accept;
}

bool AcceptsFiles(Window dlg) { return dlg && dlg->dialog && dlg->dialog->acceptsFiles; }
unsigned DropFileCount(Drop drop) { return drop ? static_cast<unsigned>(drop->paths.size()) : 0; }

std::string DropFilePath(Drop drop, unsigned index) {
  if (!drop || index >= drop->paths.size()) return std::string();
  return drop->paths[index];
}

// A drop lives for its message only; there is nothing to release.
void DragFinish(Drop drop) { (void)drop; }

}  // namespace plat
