// The entry editor: the time fields and the text field, and the rows they add and change.
#include "entries/entry_editor.h"

#include <array>
#include <cstring>
#include <string>

#include "encoding/codepage.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "timetext/time_text.h"
#include "ui/ids.h"

namespace entries {

namespace {

constexpr int kFieldCapacity = 8;  // the time fields are read up to 7 characters
constexpr int kTextCapacity = 2048;

struct TimeFieldIds {
  int hours, minutes, seconds, millis;
};
constexpr TimeFieldIds kStartFields{ids::kStartHours, ids::kStartMinutes, ids::kStartSeconds, ids::kStartMillis};
constexpr TimeFieldIds kEndFields{ids::kEndHours, ids::kEndMinutes, ids::kEndSeconds, ids::kEndMillis};

std::int32_t FieldValue(plat::Window dlg, int id) {
  char buf[kFieldCapacity];
  plat::GetDlgItemText(dlg, id, buf, sizeof buf);
  return ParseDecimal(buf);
}

void TimeTextFromFields(plat::Window dlg, const TimeFieldIds& f, char* dest) {
  FormatColonTimeText(FieldValue(dlg, f.hours), FieldValue(dlg, f.minutes), FieldValue(dlg, f.seconds),
                      FieldValue(dlg, f.millis), dest);
}

// The part of text in [from, from + count) that lies inside it.
std::string Slice(const std::string& text, std::size_t from, std::size_t count) {
  return from < text.size() ? text.substr(from, count) : std::string();
}

// A time cell's four field texts, where ParseTimeText finds them.
std::array<std::string, 4> FieldTextsOf(const std::string& cell) {
  const TimeFieldSpans s = SplitTimeText(cell.c_str(), cell.size());
  std::array<std::string, 4> texts;
  for (int i = 0; i < 4; ++i) texts[i] = Slice(cell, s.offset[i], s.length[i]);
  return texts;
}

std::array<int, 4> FieldIdsOf(const TimeFieldIds& f) { return {f.hours, f.minutes, f.seconds, f.millis}; }

void FieldsFromTimeText(plat::Window dlg, const TimeFieldIds& f, const std::string& cell) {
  const std::array<std::string, 4> texts = FieldTextsOf(cell);
  const std::array<int, 4> fields = FieldIdsOf(f);
  for (int i = 0; i < 4; ++i) plat::SetDlgItemText(dlg, fields[i], texts[i]);
}

std::string Cell(plat::Window dlg, int row, int column) {
  char buf[kTextCapacity];
  GetEntryText(dlg, row, column, buf, sizeof buf);
  return buf;
}

// A text field whose typed characters the table's encoding cannot all hold is
// refused with a message rather than stored with '?' in their place; the user can
// convert the table first.
bool TextFieldIsHeld(plat::Window dlg) {
  if (plat::UnheldCharacters(plat::GetDlgItem(dlg, ids::kText)) == 0) return true;
  const std::string text =
      std::string(plat::Lit("入力された文字の一部は ")) + GetTableEncoding(dlg).label + plat::Lit(" で表せません。");
  plat::MessageBox(dlg, text, plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
  return false;
}

// The text field as a cell holds it: cut at the end of the last character that fits
// when it is longer, *cut then true.
std::string TextFromField(plat::Window dlg, bool* cut) {
  std::string text = plat::WindowText(plat::GetDlgItem(dlg, ids::kText));
  const std::size_t length = TextCellLength(GetTableEncoding(dlg).rules, text);
  *cut = length < text.size();
  text.resize(length);
  return text;
}

// Says that the text stored was cut; the field keeps all that was typed.
void TellTextCut(plat::Window dlg) {
  plat::MessageBox(dlg, TextCellLimitText() + plat::Lit("超えた分を切り捨てました。"), plat::Lit("ﾒｯｾｰｼﾞ"),
                   plat::kMbOk);
}

}  // namespace

void LoadEditorFromSelection(plat::Window dlg) {
  const int row = GetSelectedEntry(dlg);
  if (row == -1) return;
  FieldsFromTimeText(dlg, kStartFields, Cell(dlg, row, kStartColumn));
  FieldsFromTimeText(dlg, kEndFields, Cell(dlg, row, kEndColumn));
  plat::SetDlgItemText(dlg, ids::kText, Cell(dlg, row, kTextColumn));
}

bool EditorHoldsOwnInput(plat::Window dlg) {
  const int row = GetSelectedEntry(dlg);
  const TimeFieldIds* sides[2] = {&kStartFields, &kEndFields};
  const int columns[2] = {kStartColumn, kEndColumn};
  if (row == -1) {
    for (const TimeFieldIds* f : sides) {
      for (int id : FieldIdsOf(*f)) {
        if (FieldValue(dlg, id) != 0) return true;
      }
    }
    return !plat::WindowText(plat::GetDlgItem(dlg, ids::kText)).empty();
  }
  for (int side = 0; side < 2; ++side) {
    const std::array<std::string, 4> texts = FieldTextsOf(Cell(dlg, row, columns[side]));
    const std::array<int, 4> fields = FieldIdsOf(*sides[side]);
    for (int i = 0; i < 4; ++i) {
      if (plat::WindowText(plat::GetDlgItem(dlg, fields[i])) != texts[i]) return true;
    }
  }
  return plat::WindowText(plat::GetDlgItem(dlg, ids::kText)) != Cell(dlg, row, kTextColumn);
}

void RegisterEntry(plat::Window dlg) {
  if (!TextFieldIsHeld(dlg)) return;
  const int n = GetEntryCount(dlg);
  char start[kTimeTextSize];
  char end[kTimeTextSize];
  TimeTextFromFields(dlg, kStartFields, start);
  TimeTextFromFields(dlg, kEndFields, end);
  bool cut = false;
  const std::string text = TextFromField(dlg, &cut);
  AppendEntry(dlg, n, start, end, text);
  // The new row is scrolled into view; the selection and the fields stay.
  plat::ListEnsureVisible(plat::GetDlgItem(dlg, ids::kEntryTable), n);
  plat::InvalidateRect(dlg);
  plat::UpdateWindow(dlg);
  if (cut) TellTextCut(dlg);
}

void ChangeEntry(plat::Window dlg) {
  const int row = GetSelectedEntry(dlg);
  if (row == -1) return;
  if (!TextFieldIsHeld(dlg)) return;
  // The three cells change in one undo step.
  BeginEntryEdit(dlg);
  char time[kTimeTextSize];
  TimeTextFromFields(dlg, kStartFields, time);
  SetEntryText(dlg, row, kStartColumn, time);
  TimeTextFromFields(dlg, kEndFields, time);
  SetEntryText(dlg, row, kEndColumn, time);
  bool cut = false;
  const std::string text = TextFromField(dlg, &cut);
  SetEntryText(dlg, row, kTextColumn, text.c_str());
  EndEntryEdit(dlg);
  if (cut) TellTextCut(dlg);
}

void GuardMinuteSecondField(plat::Window edit) {
  char buf[kFieldCapacity];
  plat::GetWindowText(edit, buf, sizeof buf);
  if (std::strlen(buf) < 2) return;
  if (ParseDecimal(buf) <= 59) return;
  plat::SetWindowText(edit, "");
}

}  // namespace entries
