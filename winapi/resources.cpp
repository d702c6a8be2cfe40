// Lookups in a resource table: dialog templates by name, icons by id.
#include <cstring>

#include "winapi/resources.h"

namespace plat {

const DialogTemplate* ResourceTable::FindDialog(const char* name) const {
  for (const DialogTemplate* t : dialogs)
    if (name && std::strcmp(t->name, name) == 0) return t;
  return nullptr;
}

const IconImage* ResourceTable::FindIcon(int id) const {
  for (const IconImage* i : icons)
    if (i->id == id) return i;
  return nullptr;
}

}  // namespace plat
