// Text encodings of subtitle files: the standard list, detection (byte order mark,
// UTF-8 validity, then uchardet), character rules, iconv conversion, UTF-16.
#include "subfiles/encoding.h"

#include <iconv.h>
#include <uchardet.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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

// Other names of the standard encodings (as NameKey gives them), with the index of
// the one they stand for. Shift_JIS files are read as CP932, its superset on
// Windows; GB2312 and GBK as GB18030; ISO-8859-1 as Windows-1252; EUC-KR as CP949.
struct Alias {
  const char* key;
  int index;
};
constexpr Alias kAliases[] = {
    {"UTF8", 0},        {"UTF8BOM", 1},    {"UTF16LE", 2},   {"UTF16BE", 3},    {"CP932", 4},
    {"SHIFTJIS", 4},    {"SJIS", 4},       {"WINDOWS31J", 4}, {"MSKANJI", 4},   {"CSSHIFTJIS", 4},
    {"EUCJP", 5},       {"EUCJPMS", 5},    {"UJIS", 5},      {"GB18030", 6},    {"GBK", 6},
    {"GB2312", 6},      {"CP936", 6},      {"EUCCN", 6},     {"BIG5", 7},       {"CP950", 7},
    {"BIG5HKSCS", 7},   {"EUCKR", 8},      {"CP949", 8},     {"UHC", 8},        {"CP1250", 9},
    {"WINDOWS1250", 9}, {"CP1251", 10},    {"WINDOWS1251", 10}, {"CP1252", 11}, {"WINDOWS1252", 11},
    {"ISO88591", 11},   {"LATIN1", 11},    {"ISO885915", 12}, {"LATIN9", 12},   {"KOI8R", 13},
};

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
      {"Windows-1251", "CP1251", FileForm::Plain, CharRules::SingleByte},
      {"Windows-1252", "CP1252", FileForm::Plain, CharRules::SingleByte},
      {"ISO-8859-15", "ISO-8859-15", FileForm::Plain, CharRules::SingleByte},
      {"KOI8-R", "KOI8-R", FileForm::Plain, CharRules::SingleByte},
  };
  return list;
}

Encoding EncodingOfCharset(std::string_view charset) {
  const std::string key = NameKey(charset);
  for (const Alias& a : kAliases) {
    if (key == a.key) return StandardEncodings()[static_cast<std::size_t>(a.index)];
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
    auto continues = [&s](std::size_t at) { return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80; };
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
    if (answer != nullptr && *answer != '\0') {
      const Encoding e = EncodingOfCharset(answer);
      if (FindEncoding(list, e) >= 0) found = e;
    }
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
      u = 0xFFFD;
      ++badCount;
    }
    PutUtf8(u, &out);
  }
  if (i < bytes.size()) {  // an odd last byte
    PutUtf8(0xFFFD, &out);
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

void OpenTextConverter(TextConverter* c, const Encoding& from, const Encoding& to) {
  *c = TextConverter{};
  c->fromRules = from.rules;
  if (SameCharset(from, to)) {
    c->toUtf16 = to.form == FileForm::Utf16Le || to.form == FileForm::Utf16Be;
    return;
  }
  iconv_t cd = iconv_open(to.charset.c_str(), from.charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    c->unknownPair = true;
    return;
  }
  c->cd = cd;
}

void CloseTextConverter(TextConverter* c) {
  if (c->cd != nullptr) iconv_close(static_cast<iconv_t>(c->cd));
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
    std::size_t skip = CharLength(c->fromRules, std::string_view(src, srcLeft), 0);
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
