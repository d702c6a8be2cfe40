#include "entries/entry_table.h"

#include <charconv>
#include <iterator>
#include <string_view>

#include "entries/table_encoding.h"
#include "platform/codepage.h"
#include "ui/ids.h"

namespace entries {

namespace {

bool g_unsaved = false;

plat::Window Table(plat::Window dlg) { return plat::GetDlgItem(dlg, ids::kEntryTable); }

struct ColumnSpec {
  const char* header;
  int width;
};
// The No. column holds seven digits (a row number up to 9,999,999) in the dialog font;
// the text column gives up what it takes, so the four still fill the table.
constexpr ColumnSpec kColumns[] = {{"No.", 48}, {"開始時間", 100}, {"終了時間", 100}, {"字幕", 277}};

}  // namespace

void InitEntryTable(plat::Window dlg) {
  plat::Window list = Table(dlg);
  plat::ListSetExtendedStyle(list, plat::ListGetExtendedStyle(list) | plat::kLvsExFullRowSelect | plat::kLvsExGridLines);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
    plat::ListInsertColumn(list, i, plat::Lit(kColumns[i].header), kColumns[i].width, plat::kLvcfmtLeft);
  g_unsaved = false;
  SetTableEncoding(dlg, SystemEncoding());
}

int GetEntryCount(plat::Window dlg) { return plat::ListRowCount(Table(dlg)); }

void AppendEntry(plat::Window dlg, int index, std::string_view start, std::string_view end, std::string_view text) {
  plat::Window list = Table(dlg);
  // The number text, index + 1 in decimal.
  char number[24];
  const char* numberEnd = std::to_chars(number, number + sizeof number, static_cast<long long>(index) + 1).ptr;
  // The row and its three cells, as an insert followed by three cell writes.
  plat::ListInsertRowWithCells(list, index,
                               {std::string_view(number, static_cast<std::size_t>(numberEnd - number)), start, end, text});
  g_unsaved = true;
}

void BeginAppendEntries(plat::Window dlg, std::size_t rows, std::size_t bytes) {
  plat::ListBeginAppend(Table(dlg), rows, bytes);
}

void EndAppendEntries(plat::Window dlg) { plat::ListEndAppend(Table(dlg)); }

int GetEntryText(plat::Window dlg, int row, int column, char* buffer, int capacity) {
  return plat::ListGetCell(Table(dlg), row, column, buffer, capacity);
}

std::string_view GetEntryTextView(plat::Window dlg, int row, int column) {
  return plat::ListCell(Table(dlg), row, column);
}

void SetEntryText(plat::Window dlg, int row, int column, const char* text) {
  plat::ListSetCell(Table(dlg), row, column, text);
  g_unsaved = true;
}

int GetSelectedEntry(plat::Window dlg) { return plat::ListNextSelected(Table(dlg), -1); }

void DeleteSelectedEntries(plat::Window dlg) {
  plat::Window list = Table(dlg);
  if (plat::ListSelectedCount(list) == 0) return;
  plat::ListDeleteSelected(list);
  g_unsaved = true;
}

void DeleteAllEntries(plat::Window dlg) {
  plat::ListDeleteAll(Table(dlg));
  g_unsaved = false;
}

bool HasUnsavedChanges(plat::Window dlg) {
  (void)dlg;
  return g_unsaved;
}

void SetUnsavedChanges(plat::Window dlg, bool unsaved) {
  (void)dlg;
  g_unsaved = unsaved;
}

bool ConfirmDiscardEntries(plat::Window dlg) {
  if (!g_unsaved || GetEntryCount(dlg) == 0) return true;
  return plat::MessageBox(dlg, plat::Lit("変更が保存されていません。破棄しますか？"), plat::Lit("ﾒｯｾｰｼﾞ"),
                          plat::kMbOkCancel | plat::kMbDefCancel) == plat::kIdOk;
}

}  // namespace entries
