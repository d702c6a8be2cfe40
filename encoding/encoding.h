// Text encodings of subtitle files: the list the user chooses from, finding a
// file's encoding from its bytes, the character rules of each, converting texts
// between them, and UTF-16. No window and no platform: the muxer links it too.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace subfiles {

// How a file in an encoding starts and stores its characters. The texts of the
// UTF-8 and UTF-16 forms are all held as UTF-8.
enum class FileForm { Plain, Utf8Bom, Utf16Le, Utf16Be };

// How the bytes of a held text make characters.
enum class CharRules { SingleByte, Utf8, ShiftJis, EucJp, Gb18030, Big5, Uhc };

struct Encoding {
  std::string label;    // the menu's name: "Shift_JIS (CP932)"
  std::string charset;  // iconv name of the bytes held: "CP932"; "UTF-8" for the UTF forms
  FileForm form = FileForm::Plain;
  CharRules rules = CharRules::SingleByte;
};
bool SameEncoding(const Encoding& a, const Encoding& b);

// The encodings the user can choose, in the menu's order.
const std::vector<Encoding>& StandardEncodings();
// The encoding that a code page name (any iconv spelling or alias, any case) names:
// the standard one that holds the same bytes, else one labelled with the name.
Encoding EncodingOfCharset(std::string_view charset);
// True when iconv knows the charset, takes every ASCII character to its own byte and
// back, and starts no other character with an ASCII byte, as every encoding held
// must (texts are cut, split and compared by their ASCII bytes, which are never
// converted). False for ISO-2022, HZ, UTF-7, UTF-16 and EBCDIC code pages, and for a
// name iconv does not know.
bool KeepsAscii(std::string_view charset);
// Index of the encoding in the list, or -1.
int FindEncoding(const std::vector<Encoding>& list, const Encoding& e);

// The length of the character that starts at text[i] (1 for a byte that starts no
// whole character; 0 when i is past the end). Bytes below 0x80 are always single
// characters: every encoding held is ASCII-compatible.
std::size_t CharLength(CharRules rules, std::string_view text, std::size_t i);
// True when the bytes are valid UTF-8 (no overlong forms, no surrogates). With
// cutAllowed, a character cut off by the end of the bytes is allowed.
bool IsValidUtf8(std::string_view bytes, bool cutAllowed = false);

// ---- Detection -------------------------------------------------------------------

// The first bytes of a file that detection looks at.
constexpr std::size_t kEncodingSampleSize = 1u << 20;
// The encoding of a file whose first bytes are given (at most kEncodingSampleSize
// are looked at): a byte order mark; else valid UTF-8 with a non-ASCII byte; else
// what EncodingOfDetectorAnswer makes of the detector's answer. Nothing when the
// bytes do not tell: plain ASCII, or no answer that fits them.
std::optional<Encoding> DetectEncoding(std::string_view head);
// The encoding to read a file in that the detector names so (an iconv name, any
// spelling): the standard encoding that such files are mostly in (ISO-8859-1 and
// ISO-8859-3 as Windows-1252, ISO-8859-7, -8, -9 and -13 as Windows-1253, -1255,
// -1254, -1257; any ISO-8859 part as the Windows code page of its script when the
// bytes hold 0x80-0x9F), else the one it names, standard or not (when it can be
// held). Never one that the bytes are invalid in: nothing then.
std::optional<Encoding> EncodingOfDetectorAnswer(std::string_view answer, std::string_view head);
// True when every byte is part of a character of the encoding (its plain form).
// With cutAllowed, a character cut off by the end of the bytes is allowed.
bool HoldsBytes(std::string_view bytes, const Encoding& encoding, bool cutAllowed = false);
// The encoding in which every byte is a character of its own that converts back to
// it (ISO-8859-1): the one a file is read in when nothing else fits its bytes.
const Encoding& BytePreservingEncoding();
// The length of the byte order mark of the form at the start of bytes, or 0.
std::size_t ByteOrderMarkLength(FileForm form, std::string_view bytes);
// The byte order mark that a file of the form starts with ("" for Plain).
std::string_view ByteOrderMark(FileForm form);

// ---- UTF-16 ----------------------------------------------------------------------

// UTF-16 bytes (no byte order mark) to UTF-8. An unpaired surrogate and an odd last
// byte each become '?' and count in *bad (when given).
std::string DecodeUtf16(std::string_view bytes, bool bigEndian, std::size_t* bad = nullptr);
// UTF-8 to UTF-16 bytes; a byte that starts no valid character becomes U+FFFD.
std::string EncodeUtf16(std::string_view utf8, bool bigEndian);

// ---- Converting ------------------------------------------------------------------

// Converts texts from one charset to another, as long as it is open.
struct TextConverter {
  void* cd = nullptr;  // the iconv handle; null when both name the same bytes
  CharRules fromRules = CharRules::SingleByte;
  // The target's bytes back to UTF-8, and the source's (null when it is UTF-8):
  // a character is converted only when it comes back as itself. Both null into UTF-8.
  void* back = nullptr;
  void* fromToUtf8 = nullptr;
  // UTF-8 bytes going into a UTF-16 form, where only valid UTF-8 can be written.
  bool toUtf16 = false;
  // iconv knows the source or the target not: nothing but ASCII converts, so each
  // other character becomes '?' (counted) rather than passing on in the wrong
  // encoding.
  bool unknownPair = false;
};
// Opens a converter; one between names that iconv does not know both converts as
// unknownPair says.
void OpenTextConverter(TextConverter* c, const Encoding& from, const Encoding& to);
void CloseTextConverter(TextConverter* c);
// Appends the text converted to out. A character that the target cannot hold (or
// holds only as another, a look-alike), and a byte that starts no character of the
// source, become '?' and are counted in
// *replaced (bytes of the same charset are copied as they are, except bytes that
// are no UTF-8 going to a UTF-16 form). Bytes below 0x80 stay as they are.
void ConvertText(TextConverter* c, std::string_view in, std::string* out, std::size_t* replaced);
// The same for one text.
std::string ConvertText(std::string_view in, const Encoding& from, const Encoding& to, std::size_t* replaced);
// A held text as UTF-8 (for display and for players), '?' for what does not convert.
std::string ToUtf8(std::string_view in, const Encoding& from);

}  // namespace subfiles
