// The table's encoding, and converting the table's texts from one to another.
#include "entries/table_encoding.h"

#include "entries/entry_table.h"
#include "platform/codepage.h"
#include "ui/ids.h"

namespace entries {

namespace {

subfiles::Encoding g_tableEncoding;

// Calls f with each row's text.
template <typename F>
void ForEachText(plat::Window dlg, F f) {
  plat::Window list = plat::GetDlgItem(dlg, ids::kEntryTable);
  const int rows = GetEntryCount(dlg);
  for (int row = 0; row < rows; ++row) f(row, plat::ListCell(list, row, kTextColumn));
}

}  // namespace

const subfiles::Encoding& SystemEncoding() {
  static const subfiles::Encoding system = subfiles::EncodingOfCharset(plat::CodePageName());
  return system;
}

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
  plat::SetTextCharset(plat::GetDlgItem(dlg, ids::kEntryTable), encoding.charset);
  plat::SetTextCharset(plat::GetDlgItem(dlg, ids::kText), encoding.charset);
}

std::size_t CountUnheldCharacters(plat::Window dlg, const subfiles::Encoding& encoding) {
  std::size_t unheld = 0;
  subfiles::TextConverter c;
  if (!subfiles::OpenTextConverter(&c, g_tableEncoding, encoding)) return 0;
  std::string out;
  ForEachText(dlg, [&](int, std::string_view text) {
    out.clear();
    subfiles::ConvertText(&c, text, &out, &unheld);
  });
  subfiles::CloseTextConverter(&c);
  return unheld;
}

void ConvertTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding) {
  subfiles::TextConverter c;
  if (subfiles::OpenTextConverter(&c, g_tableEncoding, encoding)) {
    std::size_t unheld = 0;
    std::string out;
    ForEachText(dlg, [&](int row, std::string_view text) {
      out.clear();
      subfiles::ConvertText(&c, text, &out, &unheld);
      if (out != text) SetEntryText(dlg, row, kTextColumn, out.c_str());
    });
    subfiles::CloseTextConverter(&c);
  }
  if (GetEntryCount(dlg) > 0) SetUnsavedChanges(dlg, true);
  SetTableEncoding(dlg, encoding);
}

std::string TableTextToUtf8(plat::Window dlg, std::string_view text) {
  return subfiles::ToUtf8(text, GetTableEncoding(dlg));
}

}  // namespace entries
