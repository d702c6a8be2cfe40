// Text encodings of subtitle files: the standard list, detection (byte order mark,
// UTF-8 validity, then uchardet), character rules, iconv conversion, UTF-16.
#include "encoding/encoding.h"

#include <iconv.h>
#include <uchardet.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace subfiles {

namespace {

// A name reduced for comparing spellings: upper case, no '-', '_' or space.
std::string NameKey(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return key;
}

// Other names of the standard encodings (as NameKey gives them), with the label of
// the one that holds the same bytes. Shift_JIS files are read as CP932, its superset
// on Windows; GB2312 and GBK as GB18030; EUC-KR as CP949.
struct Alias {
  const char* key;
  const char* label;
};
constexpr Alias kAliases[] = {
    {"UTF8", "UTF-8"},
    {"UTF8BOM", "UTF-8 (BOM)"},
    {"UTF16LE", "UTF-16LE (BOM)"},
    {"UTF16BE", "UTF-16BE (BOM)"},
    {"CP932", "Shift_JIS (CP932)"},
    {"SHIFTJIS", "Shift_JIS (CP932)"},
    {"SJIS", "Shift_JIS (CP932)"},
    {"WINDOWS31J", "Shift_JIS (CP932)"},
    {"MSKANJI", "Shift_JIS (CP932)"},
    {"CSSHIFTJIS", "Shift_JIS (CP932)"},
    {"EUCJP", "EUC-JP"},
    {"EUCJPMS", "EUC-JP"},
    {"UJIS", "EUC-JP"},
    {"GB18030", "GB18030"},
    {"GBK", "GB18030"},
    {"GB2312", "GB18030"},
    {"CP936", "GB18030"},
    {"EUCCN", "GB18030"},
    {"BIG5", "Big5"},
    {"CP950", "Big5"},
    {"BIG5HKSCS", "Big5"},
    {"EUCKR", "EUC-KR"},
    {"CP949", "EUC-KR"},
    {"UHC", "EUC-KR"},
    {"CP1250", "Windows-1250"},
    {"WINDOWS1250", "Windows-1250"},
    {"ISO88592", "ISO-8859-2"},
    {"LATIN2", "ISO-8859-2"},
    {"CP1251", "Windows-1251"},
    {"WINDOWS1251", "Windows-1251"},
    {"KOI8R", "KOI8-R"},
    {"IBM866", "IBM866"},
    {"CP866", "IBM866"},
    {"CP1252", "Windows-1252"},
    {"WINDOWS1252", "Windows-1252"},
    {"ISO88591", "ISO-8859-1"},
    {"LATIN1", "ISO-8859-1"},
    {"ISO885915", "ISO-8859-15"},
    {"LATIN9", "ISO-8859-15"},
    {"CP1253", "Windows-1253"},
    {"WINDOWS1253", "Windows-1253"},
    {"CP1254", "Windows-1254"},
    {"WINDOWS1254", "Windows-1254"},
    {"CP1255", "Windows-1255"},
    {"WINDOWS1255", "Windows-1255"},
    {"CP1256", "Windows-1256"},
    {"WINDOWS1256", "Windows-1256"},
    {"CP1257", "Windows-1257"},
    {"WINDOWS1257", "Windows-1257"},
};

// The standard encoding of the label (every label of kAliases names one).
const Encoding& StandardOfLabel(std::string_view label) {
  for (const Encoding& e : StandardEncodings()) {
    if (e.label == label) return e;
  }
  return StandardEncodings()[0];
}

// The UTF-8 character at s[i]: its length, 0 when none starts there; *cut is set
// when the bytes end inside a character that was good so far.
std::size_t Utf8CharAt(std::string_view s, std::size_t i, std::uint32_t* codePoint, bool* cut) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    *codePoint = b;
    return 1;
  }
  std::size_t n;
  std::uint32_t cp;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    cp = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    cp = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    cp = b & 0x07u;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < n; ++k) {
    if (i + k >= s.size()) {
      *cut = true;
      return 0;
    }
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (c & 0x3Fu);
    // Overlong forms, surrogates and values past U+10FFFF, refused as soon as the
    // second byte tells.
    if (k == 1 && ((n == 3 && cp < 0x20) || (n == 3 && cp >= 0x360 && cp <= 0x37F) || (n == 4 && cp < 0x10) ||
                   (n == 4 && cp > 0x10F))) {
      return 0;
    }
  }
  *codePoint = cp;
  return n;
}

bool InRange(unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

void PutUtf8(std::uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void PutUtf16(std::uint32_t cp, bool bigEndian, std::string* out) {
  auto unit = [&](std::uint32_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out->push_back(bigEndian ? hi : lo);
    out->push_back(bigEndian ? lo : hi);
  };
  if (cp < 0x10000) {
    unit(cp);
  } else {
    cp -= 0x10000;
    unit(0xD800 | (cp >> 10));
    unit(0xDC00 | (cp & 0x3FF));
  }
}

// Where the first byte of 0x80 or above stands, or size.
std::size_t FirstHighByte(std::string_view s) {
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, s.data() + i, 8);
    if (v & kHighs) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

bool SameCharset(const Encoding& a, const Encoding& b) { return NameKey(a.charset) == NameKey(b.charset); }

// Appends the bytes to out, each byte that starts no valid UTF-8 character as '?'
// (counted).
void AppendValidUtf8(std::string_view in, std::string* out, std::size_t* replaced) {
  for (std::size_t i = 0; i < in.size();) {
    std::uint32_t cp;
    bool cut = false;
    const std::size_t n = Utf8CharAt(in, i, &cp, &cut);
    if (n == 0) {
      out->push_back('?');
      ++*replaced;
      ++i;
    } else {
      out->append(in.substr(i, n));
      i += n;
    }
  }
}

// What iconv makes of a short text, back in its first state at the end; false when
// iconv knows either name not, any of it does not convert, or more than 512 bytes
// would come out.
bool ConvertWhole(const char* to, const char* from, std::string_view in, std::string* out) {
  out->clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string source(in);
  char buffer[512];
  char* src = source.data();
  std::size_t srcLeft = source.size();
  char* dst = buffer;
  std::size_t dstLeft = sizeof buffer;
  const bool converted = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
                         iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  out->assign(buffer, static_cast<std::size_t>(dst - buffer));
  return converted;
}

}  // namespace

bool SameEncoding(const Encoding& a, const Encoding& b) { return SameCharset(a, b) && a.form == b.form; }

const std::vector<Encoding>& StandardEncodings() {
  static const std::vector<Encoding> list = {
      {"UTF-8", "UTF-8", FileForm::Plain, CharRules::Utf8},
      {"UTF-8 (BOM)", "UTF-8", FileForm::Utf8Bom, CharRules::Utf8},
      {"UTF-16LE (BOM)", "UTF-8", FileForm::Utf16Le, CharRules::Utf8},
      {"UTF-16BE (BOM)", "UTF-8", FileForm::Utf16Be, CharRules::Utf8},
      {"Shift_JIS (CP932)", "CP932", FileForm::Plain, CharRules::ShiftJis},
      {"EUC-JP", "EUC-JP", FileForm::Plain, CharRules::EucJp},
      {"GB18030", "GB18030", FileForm::Plain, CharRules::Gb18030},
      {"Big5", "CP950", FileForm::Plain, CharRules::Big5},
      {"EUC-KR", "CP949", FileForm::Plain, CharRules::Uhc},
      {"Windows-1250", "CP1250", FileForm::Plain, CharRules::SingleByte},
      {"ISO-8859-2", "ISO-8859-2", FileForm::Plain, CharRules::SingleByte},
      {"Windows-1251", "CP1251", FileForm::Plain, CharRules::SingleByte},
      {"KOI8-R", "KOI8-R", FileForm::Plain, CharRules::SingleByte},
      {"IBM866", "IBM866", FileForm::Plain, CharRules::SingleByte},
      {"Windows-1252", "CP1252", FileForm::Plain, CharRules::SingleByte},
      {"ISO-8859-1", "ISO-8859-1", FileForm::Plain, CharRules::SingleByte},
      {"ISO-8859-15", "ISO-8859-15", FileForm::Plain, CharRules::SingleByte},
      {"Windows-1253", "CP1253", FileForm::Plain, CharRules::SingleByte},
      {"Windows-1254", "CP1254", FileForm::Plain, CharRules::SingleByte},
      {"Windows-1255", "CP1255", FileForm::Plain, CharRules::SingleByte},
      {"Windows-1256", "CP1256", FileForm::Plain, CharRules::SingleByte},
      {"Windows-1257", "CP1257", FileForm::Plain, CharRules::SingleByte},
  };
  return list;
}

Encoding EncodingOfCharset(std::string_view charset) {
  const std::string key = NameKey(charset);
  for (const Alias& a : kAliases) {
    if (key == a.key) return StandardOfLabel(a.label);
  }
  // Another code page of the system: iconv converts its characters, and the rules
  // (which only cut texts and find line breaks in them) take them as single bytes.
  Encoding e{std::string(charset), std::string(charset), FileForm::Plain, CharRules::SingleByte};
  return e;
}

bool KeepsAscii(std::string_view charset) {
  std::string ascii;
  for (int c = 1; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
  const std::string name(charset);
  std::string out;
  if (!ConvertWhole(name.c_str(), "UTF-8", ascii, &out) || out != ascii) return false;
  if (!ConvertWhole("UTF-8", name.c_str(), ascii, &out) || out != ascii) return false;
  // Nor may another character start with an ASCII byte, as the shifts of ISO-2022
  // and HZ do.
  for (std::string_view sample : {"é", "Ж", "€", "あ", "中", "한"}) {
    if (ConvertWhole(name.c_str(), "UTF-8", sample, &out) && !out.empty() &&
        static_cast<unsigned char>(out[0]) < 0x80) {
      return false;
    }
  }
  return true;
}

int FindEncoding(const std::vector<Encoding>& list, const Encoding& e) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (SameEncoding(list[i], e)) return static_cast<int>(i);
  }
  return -1;
}

std::size_t CharLength(CharRules rules, std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  const std::size_t left = s.size() - i;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  switch (rules) {
    case CharRules::SingleByte:
      return 1;
    case CharRules::Utf8: {
      std::uint32_t cp;
      bool cut = false;
      const std::size_t n = Utf8CharAt(s, i, &cp, &cut);
      return n == 0 ? 1 : n;
    }
    case CharRules::ShiftJis:
      if ((InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xFC)) && left >= 2 &&
          (InRange(at(1), 0x40, 0x7E) || InRange(at(1), 0x80, 0xFC))) {
        return 2;
      }
      return 1;
    case CharRules::EucJp:
      if (b == 0x8E && left >= 2 && InRange(at(1), 0xA1, 0xDF)) return 2;
      if (b == 0x8F && left >= 3 && InRange(at(1), 0xA1, 0xFE) && InRange(at(2), 0xA1, 0xFE)) return 3;
      if (InRange(b, 0xA1, 0xFE) && left >= 2 && InRange(at(1), 0xA1, 0xFE)) return 2;
      return 1;
    case CharRules::Gb18030:
      if (!InRange(b, 0x81, 0xFE) || left < 2) return 1;
      if (InRange(at(1), 0x40, 0x7E) || InRange(at(1), 0x80, 0xFE)) return 2;
      if (InRange(at(1), 0x30, 0x39) && left >= 4 && InRange(at(2), 0x81, 0xFE) && InRange(at(3), 0x30, 0x39)) return 4;
      return 1;
    case CharRules::Big5:
      if (InRange(b, 0x81, 0xFE) && left >= 2 && (InRange(at(1), 0x40, 0x7E) || InRange(at(1), 0xA1, 0xFE))) return 2;
      return 1;
    case CharRules::Uhc:
      if (InRange(b, 0x81, 0xFE) && left >= 2 &&
          (InRange(at(1), 0x41, 0x5A) || InRange(at(1), 0x61, 0x7A) || InRange(at(1), 0x81, 0xFE))) {
        return 2;
      }
      return 1;
  }
  return 1;
}

bool IsValidUtf8(std::string_view s, bool cutAllowed) {
  for (std::size_t i = FirstHighByte(s); i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      i += FirstHighByte(s.substr(i));
      continue;
    }
    // Two- and three-byte characters whose lead byte allows any continuation (no
    // overlong form, no surrogate can start with it) are checked here: a Japanese or
    // Chinese text is made of them.
    auto continues = [&s](std::size_t at) {
      return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80;
    };
    if (b >= 0xC2 && b <= 0xDF && continues(i + 1)) {
      i += 2;
      continue;
    }
    if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && continues(i + 1) && continues(i + 2)) {
      i += 3;
      continue;
    }
    std::uint32_t cp;
    bool cut = false;
    const std::size_t n = Utf8CharAt(s, i, &cp, &cut);
    if (n == 0) return cut && cutAllowed;
    i += n;
  }
  return true;
}

// ---- Detection -------------------------------------------------------------------

std::string_view ByteOrderMark(FileForm form) {
  switch (form) {
    case FileForm::Utf8Bom:
      return "\xEF\xBB\xBF";
    case FileForm::Utf16Le:
      return "\xFF\xFE";
    case FileForm::Utf16Be:
      return "\xFE\xFF";
    case FileForm::Plain:
      break;
  }
  return "";
}

std::size_t ByteOrderMarkLength(FileForm form, std::string_view bytes) {
  const std::string_view bom = ByteOrderMark(form);
  return !bom.empty() && bytes.substr(0, bom.size()) == bom ? bom.size() : 0;
}

namespace {

// A detector's answer (as NameKey gives it) and the label of the standard encoding
// to read such files in.
struct Nearest {
  const char* key;
  const char* label;
};
// Encodings outside the list that the detector names, with the standard encoding
// that files so named are mostly in: Latin-1 files are Windows-1252 files (its
// superset); ISO-8859-7, -8, -9 and -13 each have a Windows superset of their
// letters; the detector's Latin-3 and DOS or Mac Latin-2 are mostly short texts of
// Windows Latin files, its DOS and Mac Cyrillic mostly Windows-1251 ones.
constexpr Nearest kNearest[] = {
    {"ISO88591", "Windows-1252"},    {"ISO88593", "Windows-1252"},         {"ISO88597", "Windows-1253"},
    {"ISO88598", "Windows-1255"},    {"ISO88599", "Windows-1254"},         {"ISO885913", "Windows-1257"},
    {"IBM852", "Windows-1250"},      {"MACCENTRALEUROPE", "Windows-1250"}, {"IBM855", "Windows-1251"},
    {"MACCYRILLIC", "Windows-1251"},
};
// An ISO-8859 part's Windows code page of the same script, which fills the range
// 0x80-0x9F (control characters in ISO-8859, that no text holds) with quotes, dashes
// and letters: bytes there show that the file is in the Windows code page.
constexpr Nearest kWindowsOfIso[] = {
    {"ISO88591", "Windows-1252"},  {"ISO88593", "Windows-1252"},  {"ISO885915", "Windows-1252"},
    {"ISO88592", "Windows-1250"},  {"ISO885916", "Windows-1250"}, {"ISO88594", "Windows-1257"},
    {"ISO885913", "Windows-1257"}, {"ISO88597", "Windows-1253"},  {"ISO88598", "Windows-1255"},
    {"ISO88599", "Windows-1254"},
};

const char* LabelOf(const Nearest* table, std::size_t count, const std::string& key) {
  for (std::size_t i = 0; i < count; ++i) {
    if (key == table[i].key) return table[i].label;
  }
  return nullptr;
}

bool HasC1Byte(std::string_view s) {
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && b <= 0x9F) return true;
  }
  return false;
}

// Windows-1250 and ISO-8859-2 agree from 0xC0 on, and the detector tells them apart
// poorly. Bytes 0x80-0x9F (Windows-1250's š ž ś ź ť) show Windows-1250; without them,
// a byte that is a letter in ISO-8859-2 but a sign in Windows-1250 (Ą Ś Š Ť Ź Ž ą ľ
// ś ť there, ˇ ¦ © « ¬ ® ± µ ¶ » here) shows ISO-8859-2.
bool LooksLikeIso88592(std::string_view s) {
  if (HasC1Byte(s)) return false;
  for (char c : s) {
    switch (static_cast<unsigned char>(c)) {
      case 0xA1:
      case 0xA6:
      case 0xA9:
      case 0xAB:
      case 0xAC:
      case 0xAE:
      case 0xB1:
      case 0xB5:
      case 0xB6:
      case 0xBB:
        return true;
      default:
        break;
    }
  }
  return false;
}

// True when no byte starts a character of more than one byte in the charset (as the
// rules of an encoding outside the list take them): none alone is cut off.
bool IsSingleByte(const std::string& charset) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool single = true;
  for (unsigned b = 0x80; b <= 0xFF && single; ++b) {
    char byte = static_cast<char>(b);
    char* src = &byte;
    std::size_t srcLeft = 1;
    char buffer[16];
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) && errno == EINVAL) single = false;
  }
  iconv_close(cd);
  return single;
}

}  // namespace

bool HoldsBytes(std::string_view bytes, const Encoding& e, bool cutAllowed) {
  // Every encoding held keeps ASCII, even one that iconv does not know.
  if (FirstHighByte(bytes) == bytes.size()) return true;
  if (e.rules == CharRules::Utf8) return IsValidUtf8(bytes, cutAllowed);
  iconv_t cd = iconv_open("UTF-8", e.charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* src = const_cast<char*>(bytes.data());
  std::size_t srcLeft = bytes.size();
  char buffer[4096];
  bool held = true;
  while (srcLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ: no character of the encoding; EINVAL: one cut off by the end.
    held = errno == EINVAL && cutAllowed;
    break;
  }
  iconv_close(cd);
  return held;
}

const Encoding& BytePreservingEncoding() { return StandardOfLabel("ISO-8859-1"); }

std::optional<Encoding> EncodingOfDetectorAnswer(std::string_view answer, std::string_view head) {
  if (head.size() > kEncodingSampleSize) head = head.substr(0, kEncodingSampleSize);
  const bool cut = head.size() == kEncodingSampleSize;
  const std::string key = NameKey(answer);
  std::vector<Encoding> candidates;
  if (HasC1Byte(head)) {
    if (const char* label = LabelOf(kWindowsOfIso, std::size(kWindowsOfIso), key)) {
      candidates.push_back(StandardOfLabel(label));
    }
  }
  if (const char* label = LabelOf(kNearest, std::size(kNearest), key)) candidates.push_back(StandardOfLabel(label));
  // The answer itself: a standard encoding, or another single-byte one that can be
  // held (its bytes kept, its characters shown), though the menu does not offer it.
  const Encoding named = EncodingOfCharset(answer);
  if (FindEncoding(StandardEncodings(), named) >= 0 || (KeepsAscii(named.charset) && IsSingleByte(named.charset))) {
    candidates.push_back(named);
  }
  if (!candidates.empty() && (candidates[0].label == "Windows-1250" || candidates[0].label == "ISO-8859-2")) {
    candidates.insert(candidates.begin(), StandardOfLabel(LooksLikeIso88592(head) ? "ISO-8859-2" : "Windows-1250"));
  }
  // Never one that the bytes are invalid in: what it could not show, an edit of the
  // row would lose.
  for (const Encoding& e : candidates) {
    if (e.form == FileForm::Plain && HoldsBytes(head, e, cut)) return e;
  }
  return std::nullopt;
}

std::optional<Encoding> DetectEncoding(std::string_view head) {
  if (head.size() > kEncodingSampleSize) head = head.substr(0, kEncodingSampleSize);
  const std::vector<Encoding>& list = StandardEncodings();
  for (FileForm form : {FileForm::Utf8Bom, FileForm::Utf16Le, FileForm::Utf16Be}) {
    if (ByteOrderMarkLength(form, head) > 0) return list[static_cast<std::size_t>(form)];
  }
  if (FirstHighByte(head) == head.size()) return std::nullopt;  // plain ASCII tells nothing
  // The sample may end inside a character when the file goes on past it.
  if (IsValidUtf8(head, head.size() == kEncodingSampleSize)) return list[0];

  uchardet_t detector = uchardet_new();
  if (detector == nullptr) return std::nullopt;
  std::optional<Encoding> found;
  if (uchardet_handle_data(detector, head.data(), head.size()) == 0) {
    uchardet_data_end(detector);
    const char* answer = uchardet_get_charset(detector);
    if (answer != nullptr && *answer != '\0') found = EncodingOfDetectorAnswer(answer, head);
  }
  uchardet_delete(detector);
  return found;
}

// ---- UTF-16 ----------------------------------------------------------------------

std::string DecodeUtf16(std::string_view bytes, bool bigEndian, std::size_t* bad) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::size_t badCount = 0;
  auto unitAt = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (static_cast<std::uint32_t>(a) << 8 | b) : (static_cast<std::uint32_t>(b) << 8 | a);
  };
  std::size_t i = 0;
  for (; i + 2 <= bytes.size(); i += 2) {
    std::uint32_t u = unitAt(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 4 <= bytes.size()) {
      const std::uint32_t low = unitAt(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        PutUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), &out);
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      u = '?';
      ++badCount;
    }
    PutUtf8(u, &out);
  }
  if (i < bytes.size()) {  // an odd last byte
    out.push_back('?');
    ++badCount;
  }
  if (bad != nullptr) *bad = badCount;
  return out;
}

std::string EncodeUtf16(std::string_view utf8, bool bigEndian) {
  std::string out;
  out.reserve(utf8.size() * 2);
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t cp = 0xFFFD;
    bool cut = false;
    std::size_t n = Utf8CharAt(utf8, i, &cp, &cut);
    if (n == 0) {
      cp = 0xFFFD;
      n = 1;
    }
    PutUtf16(cp, bigEndian, &out);
    i += n;
  }
  return out;
}

// ---- Converting ------------------------------------------------------------------

namespace {

bool IsUtf8Charset(const Encoding& e) { return NameKey(e.charset) == "UTF8"; }

iconv_t OpenIconv(const std::string& to, const std::string& from) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

// Appends what iconv makes of the text, each character that it cannot convert as
// '?' (counted), starting and ending in the converter's first state.
void AppendConverted(iconv_t cd, CharRules fromRules, std::string_view in, std::string* out, std::size_t* replaced) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::size_t base = out->size();
  out->resize(base + in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out->data() + base;
  std::size_t dstLeft = out->size() - base;
  auto grow = [&](std::size_t need) {
    const std::size_t used = static_cast<std::size_t>(dst - out->data());
    out->resize(out->size() + need);
    dst = out->data() + used;
    dstLeft = out->size() - used;
  };
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      grow(out->size());
      continue;
    }
    // EILSEQ (a character the target lacks, or bad input) or EINVAL (a character
    // cut off at the end): one character of the source becomes '?'.
    std::size_t skip = CharLength(fromRules, std::string_view(src, srcLeft), 0);
    if (errno == EINVAL || skip == 0 || skip > srcLeft) skip = srcLeft;
    src += skip;
    srcLeft -= skip;
    if (dstLeft < 1) grow(16);
    *dst++ = '?';
    --dstLeft;
    ++*replaced;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  if (dstLeft < 16) grow(16);
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out->resize(static_cast<std::size_t>(dst - out->data()));
}

// The characters of the bytes as UTF-8; false when some byte makes none.
bool DecodeAll(iconv_t cd, std::string_view in, std::string* out) {
  out->clear();
  if (cd == nullptr) {  // UTF-8 already
    out->assign(in);
    return IsValidUtf8(in);
  }
  std::size_t replaced = 0;
  AppendConverted(cd, CharRules::SingleByte, in, out, &replaced);
  return replaced == 0;
}

// True when the converted text holds the same characters as its source: some
// targets take a character they lack to a look-alike (CP932 and EUC-JP ¥ to '\',
// ‾ to '~', CP932 〜 to ～ and — to ―), which is no conversion.
bool SameCharacters(const TextConverter* c, std::string_view in, std::string_view converted) {
  std::string a, b;
  return DecodeAll(static_cast<iconv_t>(c->fromToUtf8), in, &a) &&
         DecodeAll(static_cast<iconv_t>(c->back), converted, &b) && a == b;
}

}  // namespace

void OpenTextConverter(TextConverter* c, const Encoding& from, const Encoding& to) {
  *c = TextConverter{};
  c->fromRules = from.rules;
  if (SameCharset(from, to)) {
    c->toUtf16 = to.form == FileForm::Utf16Le || to.form == FileForm::Utf16Be;
    return;
  }
  iconv_t cd = OpenIconv(to.charset, from.charset);
  if (cd == nullptr) {
    c->unknownPair = true;
    return;
  }
  c->cd = cd;
  // Into UTF-8 a character is what iconv reads; into anything else it is looked at
  // again on the way back.
  if (!IsUtf8Charset(to)) {
    c->back = OpenIconv("UTF-8", to.charset);
    if (c->back != nullptr && !IsUtf8Charset(from)) {
      c->fromToUtf8 = OpenIconv("UTF-8", from.charset);
      if (c->fromToUtf8 == nullptr) {
        iconv_close(static_cast<iconv_t>(c->back));
        c->back = nullptr;
      }
    }
  }
}

void CloseTextConverter(TextConverter* c) {
  for (void* cd : {c->cd, c->back, c->fromToUtf8}) {
    if (cd != nullptr) iconv_close(static_cast<iconv_t>(cd));
  }
  *c = TextConverter{};
}

void ConvertText(TextConverter* c, std::string_view in, std::string* out, std::size_t* replaced) {
  const std::size_t plain = FirstHighByte(in);
  out->append(in.substr(0, plain));
  if (plain == in.size()) return;
  if (c->unknownPair) {
    // Each character of the source that is no ASCII byte becomes one '?'.
    const std::string_view rest = in.substr(plain);
    for (std::size_t i = 0; i < rest.size(); i += CharLength(c->fromRules, rest, i)) {
      const bool ascii = static_cast<unsigned char>(rest[i]) < 0x80;
      out->push_back(ascii ? rest[i] : '?');
      *replaced += !ascii;
    }
    return;
  }
  if (c->cd == nullptr) {
    if (c->toUtf16) {
      AppendValidUtf8(in.substr(plain), out, replaced);
    } else {
      out->append(in.substr(plain));
    }
    return;
  }
  in.remove_prefix(plain);
  iconv_t cd = static_cast<iconv_t>(c->cd);
  const std::size_t base = out->size();
  const std::size_t before = *replaced;
  AppendConverted(cd, c->fromRules, in, out, replaced);
  if (c->back == nullptr || SameCharacters(c, in, std::string_view(*out).substr(base))) return;
  // Something did not come through as itself: character by character, each that
  // does not becomes '?' (counted), as a character the target lacks does.
  out->resize(base);
  *replaced = before;
  std::string one;
  for (std::size_t i = 0; i < in.size();) {
    std::size_t n = CharLength(c->fromRules, in, i);
    if (static_cast<unsigned char>(in[i]) < 0x80) {
      out->append(in.substr(i, n));
      i += n;
      continue;
    }
    one.clear();
    std::size_t lacked = 0;
    AppendConverted(cd, c->fromRules, in.substr(i, n), &one, &lacked);
    // A character cut off by the end of the text is one '?', as in the first pass.
    if (lacked > 0 && in.size() - i <= 4) {
      std::string rest;
      std::size_t restLacked = 0;
      AppendConverted(cd, c->fromRules, in.substr(i), &rest, &restLacked);
      if (rest == "?" && restLacked == 1) n = in.size() - i;
    }
    const std::string_view source = in.substr(i, n);
    i += n;
    if (lacked == 0 && SameCharacters(c, source, one)) {
      out->append(one);
    } else {
      out->push_back('?');
      ++*replaced;
    }
  }
}

namespace {

// The converter of the last pair that one-text conversions asked for on this thread:
// the window converts every text it shows, and opening iconv each time would cost
// more than the conversion.
struct LastConverter {
  std::string from, to;
  CharRules fromRules = CharRules::SingleByte;
  FileForm toForm = FileForm::Plain;
  bool tried = false;
  TextConverter c;
  ~LastConverter() { CloseTextConverter(&c); }
  TextConverter* For(const Encoding& f, const Encoding& t) {
    if (!tried || f.charset != from || f.rules != fromRules || t.charset != to || t.form != toForm) {
      CloseTextConverter(&c);
      tried = true;
      from = f.charset;
      fromRules = f.rules;
      to = t.charset;
      toForm = t.form;
      OpenTextConverter(&c, f, t);
    }
    return &c;
  }
};

}  // namespace

std::string ConvertText(std::string_view in, const Encoding& from, const Encoding& to, std::size_t* replaced) {
  if (FirstHighByte(in) == in.size()) return std::string(in);  // ASCII stays as it is
  std::string out;
  thread_local LastConverter last;
  ConvertText(last.For(from, to), in, &out, replaced);
  return out;
}

std::string ToUtf8(std::string_view in, const Encoding& from) {
  std::size_t replaced = 0;
  if (from.rules == CharRules::Utf8) {
    // Held UTF-8 may still hold bytes that are not: each becomes '?'.
    if (IsValidUtf8(in)) return std::string(in);
    std::string out;
    AppendValidUtf8(in, &out, &replaced);
    return out;
  }
  return ConvertText(in, from, StandardEncodings()[0], &replaced);
}

}  // namespace subfiles
