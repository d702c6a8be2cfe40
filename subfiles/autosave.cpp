// The autosave timer, the snapshot it writes, and the recovery questions at start.
#include "subfiles/autosave.h"

#include <cstdint>
#include <ctime>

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

// The rows go in as one run of appends, the cells' bytes whole (a zero byte
// included). The restored table is where this editor's history starts, as a table
// opened from a file would be but unsaved: no undo takes it away, since this file
// is the only copy of those rows (one undo too many and a quit without a question
// would lose them for good).
void Restore(plat::Window dlg, const RecoveryImage& image) {
  const std::size_t count = image.rows.Count();
  std::size_t bytes = 0;
  for (std::size_t r = 0; r < count; ++r) bytes += image.rows.RowBytes(r);
  entries::BeginEntryEdit(dlg);
  entries::BeginAppendEntries(dlg, count, bytes);
  for (std::size_t r = 0; r < count; ++r)
    entries::AppendEntry(dlg, entries::GetEntryCount(dlg), image.rows.Cell(r, 1), image.rows.Cell(r, 2),
                         image.rows.Cell(r, 3));
  entries::EndAppendEntries(dlg);
  entries::SetEntryTableDocument(dlg, image.fileName, EncodingNamed(image.encoding));
  entries::EndEntryEdit(dlg);
  entries::history::Reset();
  entries::SetUnsavedChanges(dlg, true);
}

// The question, and on a second line what the file holds: the table's file (or
// "無題"), when it was written, and how many rows.
std::string RecoveryQuestion(const RecoveryImage& image, std::int64_t writtenAt) {
  std::string text = plat::Lit("前回保存されなかった作業があります。復元しますか？");
  text += '\n';
  text += image.fileName.empty() ? std::string(plat::Lit("無題")) : plat::Utf8ToCodePage(image.fileName);
  char when[32] = "";
  const std::time_t t = static_cast<std::time_t>(writtenAt);
  struct tm local;
  if (::localtime_r(&t, &local)) std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", &local);
  text += plat::Lit("（");
  text += when;
  text += plat::Lit(" の自動保存、");
  text += std::to_string(image.rows.Count());
  text += plat::Lit(" 行）");
  return text;
}

}  // namespace

void UseRecoveryFolder(const std::string& folder, unsigned periodMs) {
  g_folder = folder;
  g_periodMs = periodMs;
}

bool StartAutosave(plat::Window dlg) {
  g_written = kNoFile;
  if (g_folder.empty() || !OpenRecovery(g_folder)) return false;
  entries::SetEntryTableObserver(OnTableChanged);
  plat::SetTimer(dlg, ids::kAutosaveTimer, g_periodMs);
  return true;
}

void OfferRecovery(plat::Window dlg) {
  RecoveryImage image;
  std::int64_t writtenAt = 0;
  while (FindOrphanRecovery(&image, &writtenAt)) {
    // Nothing is lost either way, so OK is the default: the file stays until a save
    // or a discard.
    if (plat::MessageBox(dlg, RecoveryQuestion(image, writtenAt), plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOkCancel) ==
        plat::kIdOk) {
      // One table an editor: the files left after this one wait for the next start.
      AdoptOrphanRecovery();
      Restore(dlg, image);
      g_written = entries::history::CurrentState();  // the restored rows are unsaved
      return;
    }
  }
}

void AutosaveTick(plat::Window dlg) {
  if (!RecoveryOpen() || !entries::HasUnsavedChanges(dlg)) return;
  const std::uint64_t state = entries::history::CurrentState();
  // A write that failed is tried again at the next tick, changed or not.
  if (state == g_written && !RecoveryWriteFailed()) return;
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
