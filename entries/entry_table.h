// The entry table: the rows of list control 100 of the main dialog, four cells each
// (number, start time text, end time text, subtitle text). It is the only store of
// entries. The number column shows each row's position. Every change of the rows is
// an undoable step; the table also knows the file it stands for and whether it holds
// changes that file does not.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "encoding/encoding.h"
#include "formats/subtitle_format.h"
#include "formats/text_stream.h"
#include "winapi/window.h"

namespace entries {

enum Column : int { kNumberColumn = 0, kStartColumn = 1, kEndColumn = 2, kTextColumn = 3 };

void InitEntryTable(plat::Window dlg);
int GetEntryCount(plat::Window dlg);
// Appends a row (callers pass the row count as index).
void AppendEntry(plat::Window dlg, int index, std::string_view start, std::string_view end, std::string_view text);
// The same, of the start, end and text side by side (a load's every entry: the
// texts go to the table's storage without being copied on the way).
void AppendEntry(plat::Window dlg, int index, std::span<const std::string_view, 3> texts);
// A run of appends, as a load makes: room is made for about `rows` more rows of
// `bytes` bytes in all, and the rows appended until EndAppendEntries raise no
// notification each; the end shows them at once and raises one insert notification
// for the last of them, after which the table is as the appends one by one leave it.
void BeginAppendEntries(plat::Window dlg, std::size_t rows, std::size_t bytes);
void EndAppendEntries(plat::Window dlg);
// Ends a run of appends that failed (an allocation, in a load): the rows it appended
// go again without a trace in the table or its history.
void AbandonAppendEntries(plat::Window dlg);
// The cell text cut to capacity - 1 bytes; returns the number of bytes copied.
int GetEntryText(plat::Window dlg, int row, int column, char* buffer, int capacity);
// The whole cell text as the table holds it, valid until the table next changes.
std::string_view GetEntryTextView(plat::Window dlg, int row, int column);
// The start, end and text of a row at once, valid until the table next changes.
std::array<std::string_view, 3> GetEntryTextViews(plat::Window dlg, int row);
// The same of the rows from row on, three views a row side by side in texts, as
// many rows as it holds.
void GetEntryTextViewRun(plat::Window dlg, int row, std::span<std::string_view> texts);
void SetEntryText(plat::Window dlg, int row, int column, const char* text);
int GetSelectedEntry(plat::Window dlg);
void DeleteSelectedEntries(plat::Window dlg);
// Empties the table (menu "新規"): a new table without a file and without changes.
void DeleteAllEntries(plat::Window dlg);

// Changes made between Begin and the matching End are one undo step (a load, a
// shift, a change of three cells); a change made outside is a step of its own.
void BeginEntryEdit(plat::Window dlg);
void EndEntryEdit(plat::Window dlg);
// Undo and redo one step: rows, their order, bytes and selection as they were.
// False when there is nothing to undo or redo.
bool UndoEntries(plat::Window dlg);
bool RedoEntries(plat::Window dlg);
// Puts the rows in the order of their start times, then end times, otherwise as
// they stand (a stable sort): one step; nothing when they are in that order.
void SortEntriesByTime(plat::Window dlg);

// What a save in place writes besides the table's encoding (and its byte order
// mark): the format of the table's file (null when it is not known), what that
// format kept of the file beside its rows, and the line ends of the file the rows
// came from.
struct FileLayout {
  const subfiles::SubtitleFormat* format = nullptr;
  subfiles::LineEnds lineEnds = subfiles::LineEnds::CrLf;
  std::string formatData;
};

// The file the table stands for: the last one opened into an empty table, dropped
// or saved (file-system bytes; empty when none).
const std::string& EntryTableFile(plat::Window dlg);
// The format of that file, and the line ends the table is saved with.
const FileLayout& EntryTableLayout(plat::Window dlg);
// True when rows of a file of another format than the table's file were appended
// since that file was read or saved: a save in place would not know which to write.
bool EntryTableMerged(plat::Window dlg);
// Sets the file with its layout and the table's encoding (table_encoding.h)
// together, and nothing appended since; set inside an edit, the old ones come back
// with an undo. Without a layout the file's format is not known and the line ends stay.
void SetEntryTableDocument(plat::Window dlg, const std::string& path, const subfiles::Encoding& encoding,
                           const FileLayout& layout);
void SetEntryTableDocument(plat::Window dlg, const std::string& path, const subfiles::Encoding& encoding);
// The table's encoding alone, the file staying (a conversion).
void SetEntryTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding);
// Rows of a file of another format were appended (see EntryTableMerged).
void MarkEntryTableMerged(plat::Window dlg);

// True when the table holds changes its file does not: after any change, until a
// save, a load into an empty table, "新規", or an undo back to the saved state.
bool HasUnsavedChanges(plat::Window dlg);
// false: the table as it is now is what its file holds (inside an edit: the table
// as the edit leaves it). true: it holds changes whatever undo does.
void SetUnsavedChanges(plat::Window dlg, bool unsaved);
// When the table holds unsaved rows, asks "変更が保存されていません。破棄しますか？"
// (OK, Cancel; Cancel the default); true when the rows may go.
bool ConfirmDiscardEntries(plat::Window dlg);

// Selects the row alone as a click would (the editor loads it) and scrolls it into view.
void ShowEntry(plat::Window dlg, int row);

}  // namespace entries
