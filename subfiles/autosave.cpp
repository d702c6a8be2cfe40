// The autosave timer, the snapshot it writes, and the recovery question at start.
#include "subfiles/autosave.h"

#include <cstdint>

#include "entries/entry_table.h"
#include "entries/history.h"
#include "entries/table_encoding.h"
#include "platform/codepage.h"
#include "subfiles/recovery.h"
#include "ui/ids.h"

namespace subfiles {

namespace {

std::string g_folder;
unsigned g_periodMs = kAutosavePeriodMs;
// The table state the recovery file holds; none while there is no file.
constexpr std::uint64_t kNoFile = UINT64_MAX;
std::uint64_t g_written = kNoFile;

RecoveryImage Snapshot(plat::Window dlg) {
  RecoveryImage image;
  image.fileName = entries::EntryTableFile(dlg);
  image.encoding = entries::GetTableEncoding(dlg).label;
  // The rows are not copied here: the writer's thread reads them where they lie.
  image.rows = plat::ListSnapshotRows(plat::GetDlgItem(dlg, ids::kEntryTable));
  return image;
}

// A table without unsaved changes needs no file.
void OnTableChanged(plat::Window dlg) {
  if (g_written != kNoFile && !entries::HasUnsavedChanges(dlg)) {
    RemoveRecoveryLater();
    g_written = kNoFile;
  }
}

// The encoding a recovery file names by its label; the system code page for a
// label no longer offered.
subfiles::Encoding EncodingNamed(const std::string& label) {
  for (const subfiles::Encoding& e : entries::EncodingChoices())
    if (e.label == label) return e;
  return entries::SystemEncoding();
}

void Restore(plat::Window dlg, const RecoveryImage& image) {
  entries::BeginEntryEdit(dlg);
  for (std::size_t r = 0; r < image.rows.Count(); ++r) {
    const std::string start(image.rows.Cell(r, 1)), end(image.rows.Cell(r, 2)), text(image.rows.Cell(r, 3));
    entries::AppendEntry(dlg, entries::GetEntryCount(dlg), start.c_str(), end.c_str(), text.c_str());
  }
  entries::SetEntryTableDocument(dlg, image.fileName, EncodingNamed(image.encoding));
  entries::EndEntryEdit(dlg);
  entries::SetUnsavedChanges(dlg, true);
}

}  // namespace

void UseRecoveryFolder(const std::string& folder, unsigned periodMs) {
  g_folder = folder;
  g_periodMs = periodMs;
}

void StartAutosave(plat::Window dlg) {
  g_written = kNoFile;
  if (g_folder.empty() || !OpenRecovery(g_folder)) return;
  entries::SetEntryTableObserver(OnTableChanged);
  plat::SetTimer(dlg, ids::kAutosaveTimer, g_periodMs);
  RecoveryImage image;
  if (!FindOrphanRecovery(&image)) return;
  // Nothing is lost either way, so OK is the default: the file stays until a save
  // or a discard.
  if (plat::MessageBox(dlg, plat::Lit("前回保存されなかった作業があります。復元しますか？"), plat::Lit("ﾒｯｾｰｼﾞ"),
                       plat::kMbOkCancel) != plat::kIdOk) {
    ReleaseOrphanRecovery();
    return;
  }
  AdoptOrphanRecovery();
  Restore(dlg, image);
  g_written = entries::HasUnsavedChanges(dlg) ? entries::history::CurrentState() : kNoFile;
}

void AutosaveTick(plat::Window dlg) {
  if (!RecoveryOpen() || !entries::HasUnsavedChanges(dlg)) return;
  const std::uint64_t state = entries::history::CurrentState();
  if (state == g_written) return;
  WriteRecoveryLater(Snapshot(dlg));
  g_written = state;
}

void AutosaveNow(plat::Window dlg) {
  if (!RecoveryOpen() || !entries::HasUnsavedChanges(dlg)) return;
  WriteRecoveryLater(Snapshot(dlg));
  g_written = entries::history::CurrentState();
  FlushRecovery();
}

void StopAutosave(plat::Window dlg, bool keepFile) {
  entries::SetEntryTableObserver(nullptr);
  if (dlg) plat::KillTimer(dlg, ids::kAutosaveTimer);
  CloseRecovery(keepFile && dlg && entries::HasUnsavedChanges(dlg));
  g_written = kNoFile;
}

}  // namespace subfiles
