// The table's encoding: what the bytes of the rows' texts and of the text field
// mean. The window decodes them with it, a save writes them in it, and choosing
// another one converts every text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/encoding.h"
#include "winapi/window.h"

namespace entries {

// The most bytes a text cell holds, as a text holder of the readers takes them: what
// would make a cell longer is cut where a character ends.
constexpr std::size_t kTextCellLimit = 2047;
// The length of the text cut to at most kTextCellLimit bytes at the end of a
// character of the rules (a CR LF stays whole): its whole length when it fits.
std::size_t TextCellLength(subfiles::CharRules rules, std::string_view text);
// "字幕は 2047 バイトまでです。"
std::string TextCellLimitText();
// "M 件の字幕は X で 2047 バイトを超えます。", of count texts in the encoding.
std::string LongTextsText(std::size_t count, const subfiles::Encoding& encoding);

// The system code page (the locale's, or KIRVO_CODEPAGE) as an encoding.
const subfiles::Encoding& SystemEncoding();
// What the menu offers: the standard encodings, then the system code page when it
// is none of them.
const std::vector<subfiles::Encoding>& EncodingChoices();

// The system code page until a load or a conversion changes it.
const subfiles::Encoding& GetTableEncoding(plat::Window dlg);
// Takes the encoding without converting anything (the texts are in it already).
void SetTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding);
// How many characters of the rows' texts the encoding cannot hold.
std::size_t CountUnheldCharacters(plat::Window dlg, const subfiles::Encoding& encoding);
// How many of the rows' texts would be longer than kTextCellLimit in the encoding.
std::size_t CountLongTexts(plat::Window dlg, const subfiles::Encoding& encoding);
// Converts every text of the table to the encoding ('?' for what it cannot hold, a
// text that grows past kTextCellLimit cut at a character's end) and takes it, in one
// undo step; with rows, the table holds unsaved changes. The text field keeps what
// it shows (see plat::SetTextCharset).
void ConvertTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding);
// The user's choice in the menu: the table converted to the encoding, after asking
// (Cancel keeps everything) when some characters cannot be held, "N 文字は X で表せ
// ません。", or some texts would be cut, "M 件の字幕は X で 2047 バイトを超えます。".
void ChooseTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding);
// Names the menu's encoding items (the menu's own slots, 241 on).
void NameEncodingItems(plat::Window dlg);

// A text of the table as UTF-8 (for players and other programs).
std::string TableTextToUtf8(plat::Window dlg, std::string_view text);

}  // namespace entries
