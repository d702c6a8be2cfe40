// The MicroDVD reader steps and writer.
#include "formats/microdvd.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <span>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "timetext/time_text.h"
#include "formats/line_scan.h"

namespace subfiles::microdvd {

namespace {

// The value of up to eight digits that stand in the top bytes of v (byte i of v the
// i-th byte of the text), the bytes below them zero: they read as leading zeros.
// Pairs, fours and the eight combined.
inline std::uint64_t ValueOfTopDigits(std::uint64_t v) {
  v = (v & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
  v = (v & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
  return (v & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32;
}

// The two groups of a line that holds them both within its first 24 bytes, with at
// most eight digits each (every entry of a usual file), read from one look at those
// bytes: the places of both closers are found at once, so the two numbers are worked
// out side by side. False when the line is not such a line; ReadGroups then decides.
bool ReadGroupsAtOnce(std::string_view line, std::uint32_t frames[2], std::size_t* after) {
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    constexpr int kWindow = 24;
    if (line.size() < static_cast<std::size_t>(kWindow)) return false;
    const char* p = line.data();
    // A bit a byte of the window: the closers, and the bytes that are no digit (bit
    // 24 stands for the byte after the window, so that every search ends). The upper
    // half of the second piece reads as zero bytes, which are neither.
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i closer = _mm_set1_epi8('}');
    const auto closers = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, closer))) |
                         static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v1, closer))) << 16;
    auto digits = [](__m128i v) {
      return static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)))));
    };
    const unsigned other = (~(digits(v0) | digits(v1) << 16) & 0xFFFFFFu) | 1u << kWindow;
    // The first opener is byte 0, the first no-digit after it must close the group;
    // the byte after that opens the second, which may not be a closer either.
    if (closers & 1u) return false;
    const int close1 = std::countr_zero(other & ~1u);
    const int open2 = close1 + 1;
    if (open2 >= kWindow || !((closers >> close1) & 1u) || ((closers >> open2) & 1u)) return false;
    const int close2 = std::countr_zero(other & ~((2u << open2) - 1u));
    if (close2 >= kWindow || !((closers >> close2) & 1u)) return false;
    const int digits1 = close1 - 1, digits2 = close2 - open2 - 1;
    if (digits1 > 8 || digits2 > 8) return false;
    // Each number from the eight bytes that hold its digits, the digits moved to the
    // top: those from just after the opener, or (further on) those ending at the
    // closer, so that no read leaves the window.
    frames[0] = digits1 ? static_cast<std::uint32_t>(ValueOfTopDigits(scan::LoadWord(p + 1) << (8 * (8 - digits1))))
                        : 0u;
    if (digits2 == 0) {
      frames[1] = 0;
    } else if (close2 < 8) {
      frames[1] = static_cast<std::uint32_t>(ValueOfTopDigits(scan::LoadWord(p + open2 + 1) << (8 * (8 - digits2))));
    } else {
      frames[1] = static_cast<std::uint32_t>(
          ValueOfTopDigits(scan::LoadWord(p + close2 - 8) & (~std::uint64_t{0} << (8 * (8 - digits2)))));
    }
    *after = static_cast<std::size_t>(close2) + 1;
    return true;
  }
#endif
  (void)line;
  (void)frames;
  (void)after;
  return false;
}

// The value of the run of digits at *at (before end), *at moved past it; false when
// the value does not fit in a signed 32-bit integer. A run of up to seven digits
// followed by another byte (as every frame of a real file is) is read eight bytes
// at a time.
bool ReadFrame(const char** at, const char* end, std::uint32_t* frame) {
  const char* p = *at;
  if (end - p >= 8) {
    const std::uint64_t v = scan::LoadWord(p);
    // Byte i of v is p[i]. A byte is a digit when its high nibble is 3 and stays 3
    // with 6 added; a carry out of a byte reaches only the bytes after it, so the
    // lowest byte marked here is the first that is no digit.
    constexpr std::uint64_t kHighs = 0xF0F0F0F0F0F0F0F0ull;
    constexpr std::uint64_t kThrees = 0x3030303030303030ull;
    const std::uint64_t other = ((v & kHighs) ^ kThrees) | (((v + 0x0606060606060606ull) & kHighs) ^ kThrees);
    if (other != 0) {
      const int digits = std::countr_zero(other) / 8;
      std::uint64_t value = 0;
      if (digits > 0) value = ValueOfTopDigits(v << (8 * (8 - digits)));
      *frame = static_cast<std::uint32_t>(value);
      *at = p + digits;
      return true;
    }
  }
  std::size_t pos = 0;
  std::int32_t value = 0;
  if (!scan::ReadDigits(std::string_view(p, static_cast<std::size_t>(end - p)), &pos, &value)) return false;
  *frame = static_cast<std::uint32_t>(value);
  *at = p + pos;
  return true;
}

// The two groups read a byte run at a time; false when they are not there.
bool ReadGroups(std::string_view line, std::uint32_t frames[2], std::size_t* after) {
  const char* p = line.data();
  const char* const end = p + line.size();
  for (int group = 0; group < 2; ++group) {
    // The opener is not examined (but may not be the '}' itself); the first '}'
    // after it closes the group, and only digits stand between them.
    if (p == end || *p == '}') return false;
    ++p;
    if (!ReadFrame(&p, end, &frames[group]) || p == end || *p != '}') return false;
    ++p;
  }
  *after = static_cast<std::size_t>(p - line.data());
  return true;
}

}  // namespace

bool ReadEntryTimes(std::string_view line, const entries::FrameDivider& rate, EntryTimes* times,
                    std::size_t* textStart) {
  if (rate.rate <= 0) return false;
  std::uint32_t frames[2];
  std::size_t after = 0;
  if (!ReadGroupsAtOnce(line, frames, &after) && !ReadGroups(line, frames, &after)) return false;
  // floor(frame * 1,000,000 / rate) > kMaxTime, without the division.
  const auto limit = static_cast<std::uint64_t>(scan::kMaxTime + 1) * static_cast<std::uint32_t>(rate.rate);
  if (std::uint64_t{frames[0]} * 1000000u >= limit || std::uint64_t{frames[1]} * 1000000u >= limit) return false;
  times->startLength = entries::FormatDotTimeText(entries::DivideFrame(rate, frames[0]), times->start);
  times->endLength = entries::FormatDotTimeText(entries::DivideFrame(rate, frames[1]), times->end);
  *textStart = after;
  return true;
}

std::string_view ReadEntryText(std::string_view line, std::size_t textStart, TextHolder* h) {
  std::string_view text = textStart < line.size() ? line.substr(textStart) : std::string_view();
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // Without a bar and within a text's size, the line's bytes are the text itself.
  if (text.size() < kTextHolderSize && text.find('|') == std::string_view::npos) return text;
  AppendLineText(h, text, true);
  return std::string_view(h->text, static_cast<std::size_t>(h->length));
}

namespace {

// The most bytes of a line: two groups of at most 13 bytes, the text (each byte at
// most one), the line end, and the spare bytes of the eight-byte copies.
std::size_t MostLineBytes(std::string_view text) { return 48 + text.size(); }

// The frame nearest to a time text's time, its usual form read from its fixed places.
std::int32_t NearestFrame(std::string_view timeText, std::int32_t frameRate) {
  const std::int32_t millis = scan::HasFixedTimeDigits(timeText)
                                  ? static_cast<std::int32_t>(scan::FixedTimeMilliseconds(timeText))
                                  : entries::ParseTimeText(timeText);
  return entries::MillisecondsToNearestFrame(millis, frameRate);
}

// The decimal digits of a frame at out, as std::to_chars writes them; up to eight
// digits at once in one word (its byte i the i-th digit), the leading zeros shifted
// out. Up to 12 bytes are written; the end of the digits is returned.
char* PutFrame(char* out, std::int32_t frame) {
  if constexpr (std::endian::native == std::endian::little) {
    if (frame >= 0 && frame < 100000000) {
      const auto v = static_cast<std::uint32_t>(frame);
      // Two halves of four digits in 32-bit lanes, each split into two pairs in
      // 16-bit lanes, each pair into two digits in bytes: each quotient by a
      // multiplication that is exact for the values a lane holds.
      std::uint64_t x = std::uint64_t{v / 10000} | std::uint64_t{v % 10000} << 32;
      std::uint64_t q = (x * 10486 >> 20) & 0x0000007F0000007Full;
      x = q | (x - q * 100) << 16;
      q = (x * 103 >> 10) & 0x000F000F000F000Full;
      x = q | (x - q * 10) << 8;
      const int zeros = x == 0 ? 7 : std::countr_zero(x) / 8;
      const std::uint64_t digits = (x + 0x3030303030303030ull) >> (8 * zeros);
      std::memcpy(out, &digits, 8);
      return out + 8 - zeros;
    }
  }
  return std::to_chars(out, out + 12, frame).ptr;
}

// The line of an entry made at out, ended CR LF or (lf) LF; its end. At most
// MostLineBytes(text) bytes are written, some of them perhaps past the end.
char* MakeLine(char* out, std::string_view start, std::string_view end, std::string_view text, std::int32_t frameRate,
               bool lf) {
  *out++ = '{';
  out = PutFrame(out, NearestFrame(start, frameRate));
  *out++ = '}';
  *out++ = '{';
  out = PutFrame(out, NearestFrame(end, frameRate));
  *out++ = '}';
  // A line break (CR LF, or a lone CR or LF, which a line could not hold either)
  // becomes one '|'; every other byte is written as it is.
  const char* p = text.data();
  const char* const limit = p + text.size();
  // Eight bytes at a time up to the next byte below 0x0E (scan::CopyToLowByte). The
  // output never runs ahead of the text, so the copies stay inside the line's room.
  const bool wordTail = text.size() >= 8;
  while (scan::CopyToLowByte(&p, limit, wordTail, &out)) {
    const char c = *p++;
    if (c == '\r') {
      *out++ = '|';
      if (p < limit && *p == '\n') ++p;
    } else if (c == '\n') {
      *out++ = '|';
    } else {
      *out++ = c;
    }
  }
  out[0] = lf ? '\n' : '\r';
  out[1] = '\n';
  return out + 2 - static_cast<int>(lf);
}

}  // namespace

void WriteEntry(TextWriter* w, std::string_view start, std::string_view end, std::string_view text,
                std::int32_t frameRate) {
  const std::size_t most = MostLineBytes(text);
  if (WritesDirect(w) && most <= kDirectMost) {
    EndDirect(w, MakeLine(BeginDirect(w, most), start, end, text, frameRate, w->lineEnds == LineEnds::Lf));
    return;
  }
  // Made aside with a CR LF, which the stream turns into its own form: in a buffer of
  // the stack, or for a text longer than a cell's, on the heap.
  char shortLine[48 + kTextHolderSize];
  std::string longLine;
  char* line = shortLine;
  if (most > sizeof shortLine) {
    longLine.resize(most);
    line = longLine.data();
  }
  char* const out = MakeLine(line, start, end, text, frameRate, false);
  WriteCrLfText(w, std::string_view(line, static_cast<std::size_t>(out - line)));
}

void WriteEntries(TextWriter* w, std::span<const std::string_view> texts, std::int32_t frameRate) {
  const bool lf = w->lineEnds == LineEnds::Lf;
  const bool direct = WritesDirect(w);
  for (std::size_t i = 0; i + 3 <= texts.size(); i += 3) {
    const std::string_view start = texts[i], end = texts[i + 1], text = texts[i + 2];
    const std::size_t most = MostLineBytes(text);
    if (direct && most <= kDirectMost) {
      EndDirect(w, MakeLine(BeginDirect(w, most), start, end, text, frameRate, lf));
    } else {
      WriteEntry(w, start, end, text, frameRate);
    }
  }
}

}  // namespace subfiles::microdvd
