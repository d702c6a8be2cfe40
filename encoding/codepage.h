// The program's code page: control texts are bytes in it (the entry table and its
// text field in the table's encoding, which starts as this one). It is the locale's
// character set, or KIRVO_CODEPAGE when that is set (for example CP932); one that
// could not hold the texts (subfiles::KeepsAscii) gives way to UTF-8, said on
// standard error. Views convert at the widget boundary.
#pragma once

#include <string>
#include <string_view>

#include "encoding/encoding.h"

namespace plat {

// The iconv name of the code page, read once ("UTF-8", "CP932", ...).
const std::string& CodePageName();
// The code page as one of the encodings (a standard one when it names the same bytes).
const subfiles::Encoding& CodePageEncoding();
bool CodePageIsUtf8();
// Code-page bytes to UTF-8; a byte sequence that does not convert becomes '?'.
std::string CodePageToUtf8(std::string_view bytes);
// UTF-8 to code-page bytes; a character the code page cannot hold becomes '?'.
std::string Utf8ToCodePage(std::string_view utf8);
// A program literal (UTF-8 in the source) as code-page bytes, converted once.
const char* Lit(const char* utf8);
// The length of the character that starts at text[i], in bytes (1 for a byte that
// does not start a valid character), by the code page's rules.
std::size_t CharLengthAt(std::string_view text, std::size_t i);

}  // namespace plat
