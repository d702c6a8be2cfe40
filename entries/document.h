// The document of the main dialog: what the entry table stands for beside its rows
// (the file with its format and line ends, the table's encoding, the clean state,
// the undo history, who follows its changes) and the settings of the dialog's run,
// in one object that the dialog holds and every operation reaches from the dialog
// window it takes.
#pragma once

#include <cstdint>
#include <vector>

#include "entries/history.h"
#include "formats/subtitle_format.h"
#include "winapi/window.h"

namespace entries {

// Called after every change of the rows, the unsaved state, the file or the
// encoding, once the edit it belongs to has ended (the autosave and the video's
// subtitles follow the table so).
using DocumentObserver = void (*)(plat::Window dlg);

struct Document {
  // The file, its layout, the merged mark, the encoding and the clean state, as the
  // history keeps and gives them back.
  TableDocument file;
  // SetUnsavedChanges(false) inside an edit marks the state the edit ends in.
  bool cleanAtEnd = false;
  int editDepth = 0;
  // The rows of a run of appends are recorded as one insert when it ends, or before
  // any other change, not one by one: the row count when the run began,
  // kRunGoesOn after another change (the run goes on from the next append), kNoRun
  // outside a run.
  static constexpr int kNoRun = -1;
  static constexpr int kRunGoesOn = -2;
  int appendFrom = kNoRun;
  history::History history;
  std::vector<DocumentObserver> observers;
};

// The choices of the 設定 menu for the dialog's run, each starting from its default.
struct Settings {
  // What 名前をつけて保存 writes: the first of the formats' table at start.
  const subfiles::SubtitleFormat* outputFormat = subfiles::SubtitleFormats()[0];
  // "読み込み時に自動判別": whether a load finds each file's encoding or reads every
  // file in the table's encoding.
  bool detectEncoding = true;
};

// The document and the settings of the dialog, made at the first call for it and
// freed with the dialog.
Document& DocumentOf(plat::Window dlg);
Settings& SettingsOf(plat::Window dlg);

// Adds or removes one who follows the document's changes (each at most once).
void AddDocumentObserver(plat::Window dlg, DocumentObserver observer);
void RemoveDocumentObserver(plat::Window dlg, DocumentObserver observer);
// Tells every observer, in the order they were added.
void NotifyDocumentObservers(plat::Window dlg);

}  // namespace entries
