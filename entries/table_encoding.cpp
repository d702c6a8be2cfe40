// The table's encoding, and converting the table's texts from one to another.
#include "entries/table_encoding.h"

#include "entries/entry_table.h"
#include "platform/codepage.h"
#include "ui/ids.h"

namespace entries {

namespace {

subfiles::Encoding g_tableEncoding;

// Converts each row's text from the table's encoding to another and gives the count
// of characters that became '?'; with apply, the rows whose bytes change are
// rewritten. (Into or out of an encoding that iconv does not know, every character
// but ASCII becomes '?', and so is counted and asked about first.)
std::size_t ConvertTexts(plat::Window dlg, const subfiles::Encoding& to, bool apply) {
  subfiles::TextConverter c;
  subfiles::OpenTextConverter(&c, g_tableEncoding, to);
  plat::Window list = plat::GetDlgItem(dlg, ids::kEntryTable);
  std::size_t unheld = 0;
  std::string out;
  const int rows = GetEntryCount(dlg);
  for (int row = 0; row < rows; ++row) {
    const std::string_view text = plat::ListCell(list, row, kTextColumn);
    out.clear();
    subfiles::ConvertText(&c, text, &out, &unheld);
    if (apply && out != text) SetEntryText(dlg, row, kTextColumn, out.c_str());
  }
  subfiles::CloseTextConverter(&c);
  return unheld;
}

// The check mark on the table's encoding in the menu.
void MarkTableEncoding(plat::Window dlg) {
  plat::Menu menu = plat::GetMenu(dlg);
  const int index = subfiles::FindEncoding(EncodingChoices(), g_tableEncoding);
  for (int i = 0; i < ids::kMenuEncodingSlots; ++i) plat::CheckMenuItem(menu, ids::kMenuEncodingFirst + i, i == index);
}

}  // namespace

const subfiles::Encoding& SystemEncoding() { return plat::CodePageEncoding(); }

const std::vector<subfiles::Encoding>& EncodingChoices() {
  static const std::vector<subfiles::Encoding> choices = [] {
    std::vector<subfiles::Encoding> list = subfiles::StandardEncodings();
    if (subfiles::FindEncoding(list, SystemEncoding()) < 0) list.push_back(SystemEncoding());
    return list;
  }();
  return choices;
}

const subfiles::Encoding& GetTableEncoding(plat::Window dlg) {
  (void)dlg;
  return g_tableEncoding;
}

void SetTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding) {
  g_tableEncoding = encoding;
  MarkTableEncoding(dlg);
  plat::SetTextCharset(plat::GetDlgItem(dlg, ids::kEntryTable), encoding.charset);
  plat::SetTextCharset(plat::GetDlgItem(dlg, ids::kText), encoding.charset);
}

std::size_t CountUnheldCharacters(plat::Window dlg, const subfiles::Encoding& encoding) {
  return ConvertTexts(dlg, encoding, false);
}

void ConvertTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding) {
  // Without rows there is nothing to convert, save or undo.
  if (GetEntryCount(dlg) == 0) {
    SetTableEncoding(dlg, encoding);
    return;
  }
  // The texts and the encoding change in one undo step.
  BeginEntryEdit(dlg);
  ConvertTexts(dlg, encoding, true);
  SetEntryTableDocument(dlg, EntryTableFile(dlg), encoding);
  EndEntryEdit(dlg);
}

void ChooseTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding) {
  if (subfiles::SameEncoding(encoding, g_tableEncoding)) {
    MarkTableEncoding(dlg);  // a menu may have toggled the mark by itself
    return;
  }
  if (const std::size_t unheld = CountUnheldCharacters(dlg, encoding); unheld > 0) {
    const std::string question = std::to_string(unheld) + plat::Lit(" 文字は ") + encoding.label +
                                 plat::Lit(" で表せません。? に置き換えて変換しますか？");
    if (plat::MessageBox(dlg, question, plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOkCancel | plat::kMbDefCancel) != plat::kIdOk) {
      MarkTableEncoding(dlg);
      return;
    }
  }
  ConvertTableEncoding(dlg, encoding);
}

void NameEncodingItems(plat::Window dlg) {
  plat::Menu menu = plat::GetMenu(dlg);
  const std::vector<subfiles::Encoding>& choices = EncodingChoices();
  for (std::size_t i = 0; i < choices.size() && i < static_cast<std::size_t>(ids::kMenuEncodingSlots); ++i) {
    plat::SetMenuItemText(menu, ids::kMenuEncodingFirst + static_cast<int>(i), choices[i].label);
  }
}

std::string TableTextToUtf8(plat::Window dlg, std::string_view text) {
  return subfiles::ToUtf8(text, GetTableEncoding(dlg));
}

}  // namespace entries
