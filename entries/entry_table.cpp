#include "entries/entry_table.h"

#include <string_view>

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
constexpr ColumnSpec kColumns[] = {{"No.", 30}, {"開始時間", 100}, {"終了時間", 100}, {"字幕", 295}};

}  // namespace

void InitEntryTable(plat::Window dlg) {
  plat::Window list = Table(dlg);
  plat::ListSetExtendedStyle(list, plat::ListGetExtendedStyle(list) | plat::kLvsExFullRowSelect | plat::kLvsExGridLines);
  int index = 0;
  for (const ColumnSpec& c : kColumns) {
    plat::ListInsertColumn(list, index, plat::Lit(c.header), c.width, plat::kLvcfmtLeft);
    ++index;
  }
  g_unsaved = false;
}

int GetEntryCount(plat::Window dlg) { return plat::ListRowCount(Table(dlg)); }

void AppendEntry(plat::Window dlg, int index, const char* start, const char* end, const char* text) {
  plat::Window list = Table(dlg);
  // The number text, index + 1 in decimal.
  char digits[12];
  char* p = digits + sizeof digits;
  auto n = static_cast<long long>(index) + 1;
  const bool negative = n < 0;
  unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  do {
    *--p = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude > 0);
  if (negative) *--p = '-';
  // The row and its three cells, as an insert followed by three cell writes.
  plat::ListInsertRowWithCells(list, index,
                               {std::string_view(p, static_cast<std::size_t>(digits + sizeof digits - p)), start, end, text});
  g_unsaved = true;
}

int GetEntryText(plat::Window dlg, int row, int column, char* buffer, int capacity) {
  return plat::ListGetCell(Table(dlg), row, column, buffer, capacity);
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
                          plat::kMbOkCancel) == plat::kIdOk;
}

}  // namespace entries
