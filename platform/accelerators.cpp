// Accelerator tables: keys that send a dialog a command wherever its focus is.
#include <cstring>

#include "platform/window.h"

namespace plat {

const AcceleratorTable* ResourceTable::FindAccelerators(const char* dialog) const {
  for (const AcceleratorTable* t : accelerators) {
    if (t && dialog && std::strcmp(t->dialog, dialog) == 0) return t;
  }
  return nullptr;
}

bool UserKey(Window dlg, Key key, unsigned modifiers) {
  if (!dlg || IsDialogEnded(dlg)) return false;
  const DialogTemplate* t = DialogTemplateOf(dlg);
  Instance inst = InstanceOf(dlg);
  const AcceleratorTable* table = t && inst ? inst->FindAccelerators(t->name) : nullptr;
  if (!table) return false;
  for (const Accelerator& a : table->keys) {
    if (a.key == key && a.modifiers == modifiers) {
      // Code 1 in the high word marks a command from an accelerator.
      SendMessage(dlg, kMsgCommand, MakeCommandW(a.command, 1), 0);
      return true;
    }
  }
  return false;
}

}  // namespace plat
