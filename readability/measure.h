// How much a subtitle text asks of a reader: its characters counted the way the
// reading rules count them, line by line. Plain code on a text's bytes in the
// table's encoding; no window.
#pragma once

#include <cstdint>
#include <string_view>

#include "encoding/encoding.h"

namespace readability {

// Counts are kept in halves of a full-width character, so that half-width
// characters counted as a half stay whole numbers.
struct TextMeasure {
  std::uint32_t halves = 0;         // every counted character of the text
  std::uint32_t longestLine = 0;    // the longest line's halves
  std::uint32_t lines = 0;          // lines holding a counted character
  std::uint32_t longestLineNo = 0;  // which line that is, from 1 (0: none)
};

// Measures a text whose lines are apart by CR LF (or a lone LF or CR).
// - A full-width character (East Asian wide or full-width: kanji, kana, Hangul,
//   full-width forms; a double-byte character of a CJK code page) counts 2 halves.
// - Any other character counts halfWidth halves (1: a half, 2: one, as English
//   counts letters).
// - Spaces (ASCII space and tab, the ideographic space U+3000, no-break space),
//   combining marks and zero-width characters count nothing.
// - Tags count nothing: "{" up to the next "}", and "<" followed by a letter or
//   "/" up to the next ">", on the same line; one left open counts as text.
TextMeasure MeasureText(subfiles::CharRules rules, std::string_view text, std::uint32_t halfWidth);

// The halves of one code point (0, 1 or 2 with halfWidth 1).
std::uint32_t CodePointHalves(std::uint32_t cp, std::uint32_t halfWidth);

}  // namespace readability
