// The table's encoding, and converting the table's texts from one to another.
#include "entries/table_encoding.h"

#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "ui/ids.h"

namespace entries {

namespace {

// What a conversion of the rows' texts loses: characters that become '?', and texts
// cut at the cell limit.
struct ConversionLosses {
  std::size_t unheld = 0;
  std::size_t cut = 0;
};

// Converts each row's text from the table's encoding to another and counts what is
// lost; with apply, the rows whose bytes change are rewritten, each text cut to a
// cell's length. (Into or out of an encoding that iconv does not know, every
// character but ASCII becomes '?', and so is counted and asked about first.)
ConversionLosses ConvertTexts(plat::Window dlg, const subfiles::Encoding& to, bool apply) {
  subfiles::TextConverter c;
  subfiles::OpenTextConverter(&c, DocumentOf(dlg).file.encoding, to);
  plat::Window list = plat::GetDlgItem(dlg, ids::kEntryTable);
  ConversionLosses losses;
  std::string out;
  const int rows = GetEntryCount(dlg);
  for (int row = 0; row < rows; ++row) {
    const std::string_view text = plat::ListCell(list, row, kTextColumn);
    out.clear();
    subfiles::ConvertText(&c, text, &out, &losses.unheld);
    if (out.size() > kTextCellLimit) {
      ++losses.cut;
      out.resize(TextCellLength(to.rules, out));
    }
    if (apply && out != text) SetEntryText(dlg, row, kTextColumn, out.c_str());
  }
  subfiles::CloseTextConverter(&c);
  return losses;
}

// The check mark on the table's encoding in the menu.
void MarkTableEncoding(plat::Window dlg) {
  plat::Menu menu = plat::GetMenu(dlg);
  const int index = subfiles::FindEncoding(EncodingChoices(), DocumentOf(dlg).file.encoding);
  for (int i = 0; i < ids::kMenuEncodingSlots; ++i) plat::CheckMenuItem(menu, ids::kMenuEncodingFirst + i, i == index);
}

}  // namespace

std::size_t TextCellLength(subfiles::CharRules rules, std::string_view text) {
  if (text.size() <= kTextCellLimit) return text.size();
  std::size_t length = 0;
  for (;;) {
    const std::size_t next = length + subfiles::CharLength(rules, text, length);
    if (next > kTextCellLimit) break;
    length = next;
  }
  // A CR whose LF does not fit goes too, as the readers leave no lone CR at a cut.
  if (length > 0 && text[length - 1] == '\r' && text[length] == '\n') --length;
  return length;
}

std::string LongTextsText(std::size_t count, const subfiles::Encoding& encoding) {
  return std::to_string(count) + plat::Lit(" 件の字幕は ") + encoding.label + plat::Lit(" で ") +
         std::to_string(kTextCellLimit) + plat::Lit(" バイトを超えます。");
}

std::string TextCellLimitText() {
  return plat::Lit("字幕は ") + std::to_string(kTextCellLimit) + plat::Lit(" バイトまでです。");
}

const subfiles::Encoding& SystemEncoding() { return plat::CodePageEncoding(); }

const std::vector<subfiles::Encoding>& EncodingChoices() {
  static const std::vector<subfiles::Encoding> choices = [] {
    std::vector<subfiles::Encoding> list = subfiles::StandardEncodings();
    if (subfiles::FindEncoding(list, SystemEncoding()) < 0) list.push_back(SystemEncoding());
    return list;
  }();
  return choices;
}

const subfiles::Encoding& GetTableEncoding(plat::Window dlg) { return DocumentOf(dlg).file.encoding; }

void SetTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding) {
  DocumentOf(dlg).file.encoding = encoding;
  MarkTableEncoding(dlg);
  plat::SetTextCharset(plat::GetDlgItem(dlg, ids::kEntryTable), encoding.charset);
  plat::SetTextCharset(plat::GetDlgItem(dlg, ids::kText), encoding.charset);
}

std::size_t CountUnheldCharacters(plat::Window dlg, const subfiles::Encoding& encoding) {
  return ConvertTexts(dlg, encoding, false).unheld;
}

std::size_t CountLongTexts(plat::Window dlg, const subfiles::Encoding& encoding) {
  return ConvertTexts(dlg, encoding, false).cut;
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
  SetEntryTableEncoding(dlg, encoding);
  EndEntryEdit(dlg);
}

void ChooseTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding) {
  if (subfiles::SameEncoding(encoding, DocumentOf(dlg).file.encoding)) {
    MarkTableEncoding(dlg);  // a menu may have toggled the mark by itself
    return;
  }
  if (const ConversionLosses losses = ConvertTexts(dlg, encoding, false); losses.unheld > 0 || losses.cut > 0) {
    std::string question;
    if (losses.unheld > 0) {
      question += std::to_string(losses.unheld);
      question += plat::Lit(" 文字は ") + encoding.label + plat::Lit(" で表せません。");
    }
    if (losses.cut > 0) question += LongTextsText(losses.cut, encoding);
    question += losses.cut == 0      ? plat::Lit("? に置き換えて変換しますか？")
                : losses.unheld == 0 ? plat::Lit("超えた分を切り捨てて変換しますか？")
                                     : plat::Lit("? に置き換え、超えた分を切り捨てて変換しますか？");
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
