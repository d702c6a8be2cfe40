// Counting a text's characters for the reading rules.
#include "readability/measure.h"

#include <algorithm>
#include <iterator>

namespace readability {
namespace {

struct Range {
  std::uint32_t first, last;
};

// East Asian wide and full-width code points (the blocks subtitles meet).
constexpr Range kWide[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B},   {0x2329, 0x232A},   {0x2E80, 0x303E},   {0x3040, 0x3098},
    {0x309B, 0x33FF}, {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Code points that take no room of their own.
constexpr Range kZero[] = {
    {0x0300, 0x036F}, {0x200B, 0x200F}, {0x2060, 0x2064}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF},
};

bool In(const Range* begin, const Range* end, std::uint32_t cp) {
  const Range* r = std::upper_bound(begin, end, cp, [](std::uint32_t v, const Range& x) { return v < x.first; });
  return r != begin && cp <= (r - 1)->last;
}

bool IsSpaceCodePoint(std::uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0xA0 || cp == 0x3000; }

// The code point of a UTF-8 character that CharLength found whole.
std::uint32_t DecodeUtf8(const unsigned char* p, std::size_t n) {
  switch (n) {
    case 2:
      return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    case 3:
      return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    case 4:
      return (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    default:
      return 0xFFFD;
  }
}

// The halves of the n-byte character at p, not ASCII, under the rules.
std::uint32_t WideCharHalves(subfiles::CharRules rules, const unsigned char* p, std::size_t n,
                             std::uint32_t halfWidth) {
  using subfiles::CharRules;
  switch (rules) {
    case CharRules::Utf8:
      return CodePointHalves(DecodeUtf8(p, n), halfWidth);
    case CharRules::SingleByte:
      return p[0] == 0xA0 ? 0 : halfWidth;
    case CharRules::ShiftJis:
      if (n == 1) return halfWidth;  // half-width katakana 0xA1-0xDF, or a stray byte
      return p[0] == 0x81 && p[1] == 0x40 ? 0 : 2;
    case CharRules::EucJp:
      if (n == 1 || p[0] == 0x8E) return halfWidth;  // 0x8E: half-width katakana
      return p[0] == 0xA1 && p[1] == 0xA1 ? 0 : 2;
    case CharRules::Big5:
      if (n == 1) return halfWidth;
      return p[0] == 0xA1 && p[1] == 0x40 ? 0 : 2;
    case CharRules::Gb18030:
    case CharRules::Uhc:
      if (n == 1) return halfWidth;
      return p[0] == 0xA1 && p[1] == 0xA1 ? 0 : 2;
  }
  return halfWidth;
}

// Where the tag that starts at i ends (the byte after its closing mark), or i when
// no tag starts there.
std::size_t TagEnd(subfiles::CharRules rules, std::string_view text, std::size_t i) {
  const char open = text[i];
  if (open != '{' && open != '<') return i;
  if (open == '<') {
    if (i + 1 >= text.size()) return i;
    const char next = text[i + 1];
    const bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
    if (!letter && next != '/') return i;
  }
  const char close = open == '{' ? '}' : '>';
  for (std::size_t j = i + 1; j < text.size();) {
    const char c = text[j];
    if (c == '\r' || c == '\n') return i;
    if (c == close) return j + 1;
    j += std::max<std::size_t>(1, subfiles::CharLength(rules, text, j));
  }
  return i;
}

}  // namespace

std::uint32_t CodePointHalves(std::uint32_t cp, std::uint32_t halfWidth) {
  if (IsSpaceCodePoint(cp) || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
  if (In(std::begin(kZero), std::end(kZero), cp)) return 0;
  return In(std::begin(kWide), std::end(kWide), cp) ? 2 : halfWidth;
}

TextMeasure MeasureText(subfiles::CharRules rules, std::string_view text, std::uint32_t halfWidth) {
  TextMeasure m;
  std::uint32_t line = 0;
  std::uint32_t lineNo = 1;
  auto endLine = [&] {
    m.halves += line;
    if (line > 0) ++m.lines;
    if (line > m.longestLine) {
      m.longestLine = line;
      m.longestLineNo = lineNo;
    }
    line = 0;
    ++lineNo;
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = bytes[i];
    if (b < 0x80) {
      if (b == '\r' || b == '\n') {
        // CR LF is one line end.
        i += (b == '\r' && i + 1 < text.size() && bytes[i + 1] == '\n') ? 2 : 1;
        endLine();
        continue;
      }
      const std::size_t tag = TagEnd(rules, text, i);
      if (tag != i) {
        i = tag;
        continue;
      }
      line += CodePointHalves(b, halfWidth);
      ++i;
      continue;
    }
    const std::size_t n = std::max<std::size_t>(1, subfiles::CharLength(rules, text, i));
    line += WideCharHalves(rules, bytes + i, n, halfWidth);
    i += n;
  }
  endLine();
  return m;
}

}  // namespace readability
