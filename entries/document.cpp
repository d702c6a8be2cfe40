// The document and the settings a dialog holds.
#include "entries/document.h"

#include <algorithm>
#include <memory>

namespace entries {

namespace {

struct DialogDocument {
  Document document;
  Settings settings;
};

DialogDocument& Of(plat::Window dlg) {
  if (void* data = plat::DialogUserData(dlg)) return *static_cast<DialogDocument*>(data);
  auto made = std::make_shared<DialogDocument>();
  DialogDocument& held = *made;
  plat::SetDialogUserData(dlg, std::move(made));
  return held;
}

}  // namespace

Document& DocumentOf(plat::Window dlg) { return Of(dlg).document; }
Settings& SettingsOf(plat::Window dlg) { return Of(dlg).settings; }

void AddDocumentObserver(plat::Window dlg, DocumentObserver observer) {
  std::vector<DocumentObserver>& all = DocumentOf(dlg).observers;
  if (std::find(all.begin(), all.end(), observer) == all.end()) all.push_back(observer);
}

void RemoveDocumentObserver(plat::Window dlg, DocumentObserver observer) {
  std::vector<DocumentObserver>& all = DocumentOf(dlg).observers;
  all.erase(std::remove(all.begin(), all.end(), observer), all.end());
}

void NotifyDocumentObservers(plat::Window dlg) {
  // An observer may add or remove one: the list is walked as it stood.
  const std::vector<DocumentObserver> all = DocumentOf(dlg).observers;
  for (DocumentObserver observer : all) observer(dlg);
}

}  // namespace entries
