// The table's encoding: what the bytes of the rows' texts and of the text field
// mean. The window decodes them with it, a save writes them in it, and choosing
// another one converts every text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"
#include "subfiles/encoding.h"

namespace entries {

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
// Converts every text of the table to the encoding ('?' for what it cannot hold)
// and takes it; with rows, the table holds unsaved changes. The text field keeps
// what it shows (see plat::SetTextCharset).
void ConvertTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding);
// The user's choice in the menu: the table converted to the encoding, after asking
// "N 文字は X で表せません。? に置き換えて変換しますか？" (Cancel keeps everything)
// when some characters cannot be held.
void ChooseTableEncoding(plat::Window dlg, const subfiles::Encoding& encoding);
// Names the menu's encoding items (the menu's own slots, 241 on).
void NameEncodingItems(plat::Window dlg);

// A text of the table as UTF-8 (for players and other programs).
std::string TableTextToUtf8(plat::Window dlg, std::string_view text);

}  // namespace entries
