// The autosave timer, the snapshot it writes, and the recovery questions at start.
#include "subfiles/autosave.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>

#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "entries/history.h"
#include "entries/table_encoding.h"
#include "subfiles/recovery.h"
#include "system/memory_room.h"
#include "ui/ids.h"

namespace subfiles {

namespace {

std::string g_folder;
unsigned g_periodMs = kAutosavePeriodMs;
// The table state the recovery file holds; none while there is no file.
constexpr std::uint64_t kNoFile = UINT64_MAX;
std::uint64_t g_written = kNoFile;
// Why the folder could not be used, said once the window shows; and whether the
// failure of the writes now failing has been said (once until a write succeeds).
RecoveryTrouble g_trouble;
bool g_failureSaid = false;

// The system's words for an errno, in the code page.
std::string ErrorText(int error) { return plat::Utf8ToCodePage(std::strerror(error)); }

std::string TroubleText(const RecoveryTrouble& trouble) {
  switch (trouble.kind) {
    case RecoveryTrouble::kSymbolicLink:
      return plat::Lit("フォルダがシンボリックリンクです");
    case RecoveryTrouble::kNotOwned:
      return plat::Lit("フォルダの持ち主がほかのユーザーです");
    case RecoveryTrouble::kOpenToOthers:
      return plat::Lit("ほかのユーザーも書き込めるフォルダです");
    case RecoveryTrouble::kCannotUse:
    case RecoveryTrouble::kNone:
      break;
  }
  return ErrorText(trouble.error);
}

void Say(plat::Window dlg, const std::string& text) { plat::MessageBox(dlg, text, plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk); }

// A write or removal of the file that failed is said at the tick after it (the
// writer works off this thread), once: the ticks while the message stands, and the
// writes that go on failing, say nothing more.
void SayWriteFailure(plat::Window dlg) {
  const int error = RecoveryWriteError();
  if (error == 0) {
    g_failureSaid = false;
    return;
  }
  if (g_failureSaid) return;
  g_failureSaid = true;
  Say(dlg, plat::Lit("自動保存に失敗しました。保存するまで、作業は守られていません。\n") +
               plat::Utf8ToCodePage(RecoveryFilePath()) + ": " + ErrorText(error));
}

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

// The encoding a recovery file names by its label; one outside the menu (a file's
// own, labelled with its charset) as that charset; the system code page for a
// label no longer known.
subfiles::Encoding EncodingNamed(const std::string& label) {
  for (const subfiles::Encoding& e : entries::EncodingChoices())
    if (e.label == label) return e;
  if (subfiles::KeepsAscii(label)) return subfiles::EncodingOfCharset(label);
  return entries::SystemEncoding();
}

// The rows go in as one run of appends, the cells' bytes whole (a zero byte
// included). The restored table is where this editor's history starts, as a table
// opened from a file would be but unsaved: no undo takes it away, since this file
// is the only copy of those rows (one undo too many and a quit without a question
// would lose them for good).
// A failed allocation leaves the table as it was: false then.
bool Restore(plat::Window dlg, const RecoveryImage& image) {
  const std::size_t count = image.rows.Count();
  std::size_t bytes = 0;
  for (std::size_t r = 0; r < count; ++r) bytes += image.rows.RowBytes(r);
  entries::BeginEntryEdit(dlg);
  try {
    entries::BeginAppendEntries(dlg, count, bytes);
    for (std::size_t r = 0; r < count; ++r)
      entries::AppendEntry(dlg, entries::GetEntryCount(dlg), image.rows.Cell(r, 1), image.rows.Cell(r, 2),
                           image.rows.Cell(r, 3));
  } catch (const std::bad_alloc&) {
    entries::AbandonAppendEntries(dlg);
    entries::EndEntryEdit(dlg);
    return false;
  }
  entries::EndAppendEntries(dlg);
  entries::SetEntryTableDocument(dlg, image.fileName, EncodingNamed(image.encoding));
  entries::EndEntryEdit(dlg);
  entries::DocumentOf(dlg).history.Reset();
  entries::SetUnsavedChanges(dlg, true);
  return true;
}

// The rows of a file too large for this machine's memory: the file stays where it
// is for a later start.
void SayTooLarge(plat::Window dlg, const std::string& path) {
  ReleaseOrphanRecovery();
  std::string text = plat::Lit(kTooLargeMessage);
  if (!path.empty()) text += '\n' + plat::Utf8ToCodePage(path);
  Say(dlg, text);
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

// One recovery file left behind: true when its rows were taken, which ends the offers.
// A whole file is asked about and, taken, becomes this editor's. Of a damaged one the
// rows that can be read are offered, saying so; taken, they are written to this
// editor's own file and the damaged file is kept aside under the name the question
// gives. A file of a newer editor is named and left for it; one that cannot be read
// at all is named and kept aside. Both of those are said with OK alone.
bool OfferOne(plat::Window dlg, const RecoveryImage& image, std::int64_t writtenAt, RecoveryRead read) {
  const std::string path = OrphanRecoveryPath();
  switch (read) {
    case RecoveryRead::kWhole:
      // Nothing is lost either way, so OK is the default: the file stays until a
      // save or a discard.
      if (plat::MessageBox(dlg, RecoveryQuestion(image, writtenAt), plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOkCancel) !=
          plat::kIdOk)
        return false;
      // The rows first: a restore that fails leaves the file for a later start.
      if (!Restore(dlg, image)) {
        SayTooLarge(dlg, path);
        return false;
      }
      // One table an editor: the files left after this one wait for the next start.
      AdoptOrphanRecovery();
      g_written = entries::DocumentOf(dlg).history.CurrentState();  // the restored rows are unsaved
      return true;
    case RecoveryRead::kDamaged: {
      const std::string question =
          RecoveryQuestion(image, writtenAt) + "\n" +
          plat::Lit("復元ファイルが壊れています。読めた行だけを復元し、ファイルは次の名前で残します:") + "\n" +
          plat::Utf8ToCodePage(path + ".damaged");
      if (plat::MessageBox(dlg, question, plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOkCancel) != plat::kIdOk) return false;
      if (!Restore(dlg, image)) {
        SayTooLarge(dlg, path);
        return false;
      }
      SetOrphanAside();
      WriteRecoveryLater(Snapshot(dlg));
      g_written = entries::DocumentOf(dlg).history.CurrentState();
      return true;
    }
    case RecoveryRead::kNewerFormat:
      Say(dlg,
          plat::Lit("新しい版の Kirvo Ridaziz の復元ファイルがあります。この版では読めないので、そのまま残します:\n") +
              plat::Utf8ToCodePage(path));
      return false;
    case RecoveryRead::kTooLarge:
      SayTooLarge(dlg, path);
      return false;
    case RecoveryRead::kUnreadable:
      Say(dlg, plat::Lit("復元ファイルが壊れていて読めません。次の名前で残します:\n") +
                   plat::Utf8ToCodePage(SetOrphanAside()));
      return false;
  }
  return false;
}

}  // namespace

void UseRecoveryFolder(const std::string& folder, unsigned periodMs) {
  g_folder = folder;
  g_periodMs = periodMs;
}

bool StartAutosave(plat::Window dlg) {
  g_written = kNoFile;
  g_trouble = RecoveryTrouble{};
  g_failureSaid = false;
  if (g_folder.empty()) return false;
  if (!OpenRecovery(g_folder, &g_trouble)) return true;  // said once the window shows
  entries::AddDocumentObserver(dlg, OnTableChanged);
  plat::SetTimer(dlg, ids::kAutosaveTimer, g_periodMs);
  return true;
}

void OfferRecovery(plat::Window dlg) {
  if (g_trouble.kind != RecoveryTrouble::kNone) {
    const RecoveryTrouble trouble = g_trouble;
    g_trouble = RecoveryTrouble{};
    Say(dlg, plat::Lit("自動保存を使えません。保存するまで、作業は守られていません。\n") +
                 plat::Utf8ToCodePage(g_folder) + ": " + TroubleText(trouble));
    return;
  }
  RecoveryImage image;
  std::int64_t writtenAt = 0;
  RecoveryRead read = RecoveryRead::kWhole;
  try {
    while (FindOrphanRecovery(&image, &writtenAt, &read))
      if (OfferOne(dlg, image, writtenAt, read)) return;
  } catch (const std::bad_alloc&) {
    // A file whose reading ran out of memory all the same stays for a later start.
    SayTooLarge(dlg, OrphanRecoveryPath());
  }
}

void AutosaveTick(plat::Window dlg) {
  if (!RecoveryOpen()) return;
  SayWriteFailure(dlg);
  if (!entries::HasUnsavedChanges(dlg)) return;
  const std::uint64_t state = entries::DocumentOf(dlg).history.CurrentState();
  // A write that failed is tried again at the next tick, changed or not.
  if (state == g_written && !RecoveryWriteFailed()) return;
  WriteRecoveryLater(Snapshot(dlg));
  g_written = state;
}

void AutosaveNow(plat::Window dlg) {
  if (!RecoveryOpen() || !entries::HasUnsavedChanges(dlg)) return;
  WriteRecoveryLater(Snapshot(dlg));
  g_written = entries::DocumentOf(dlg).history.CurrentState();
  FlushRecovery();
}

void StopAutosave(plat::Window dlg, bool keepFile) {
  if (dlg) entries::RemoveDocumentObserver(dlg, OnTableChanged);
  if (dlg) plat::KillTimer(dlg, ids::kAutosaveTimer);
  CloseRecovery(keepFile && dlg && entries::HasUnsavedChanges(dlg));
  g_written = kNoFile;
}

}  // namespace subfiles
