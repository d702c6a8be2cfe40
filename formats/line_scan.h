// Scans over the bytes of a line that detection and the readers share.
//
// Limits, decided for input that the formats do not bound:
// - A digit field may have any number of digits (leading zeros included), but its
//   value must fit in a signed 32-bit integer; a field that does not is a bad entry,
//   which ends the load like any other malformed entry.
// - A time must fit in a signed 32-bit count of milliseconds (just under 597 hours):
//   a MicroDVD frame whose time at the load's frame rate lies beyond, or a SubRip
//   timing whose hours, minutes, seconds and milliseconds add up beyond, is a bad
//   entry. So every time text the readers make fits its 32-byte holder.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace subfiles::scan {

constexpr std::int64_t kMaxTime = 2147483647;  // milliseconds

// The eight bytes at p as a word whose lowest byte is p[0].
inline std::uint64_t LoadWord(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The high bit of each byte of v below n (n at most 0x80) set, and of some bytes
// after such a byte: a byte below n borrows into its high bit while its own is
// clear, and only a byte above one that borrows can be marked falsely, so the lowest
// mark is always a true one.
inline std::uint64_t MarkBytesBelow(std::uint64_t v, unsigned char n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  return (v - kOnes * n) & ~v & (kOnes * 0x80);
}

// The high nibble of each byte of v that is no digit set (and of no digit byte but
// one just above a byte from 0xFA on): a byte is a digit when its high nibble is 3
// and stays 3 with 6 added, and only such a byte carries into the next.
inline std::uint64_t NotDigitBytes(std::uint64_t v) {
  constexpr std::uint64_t kHighs = 0xF0F0F0F0F0F0F0F0ull;
  constexpr std::uint64_t kThrees = 0x3030303030303030ull;
  return ((v & kHighs) ^ kThrees) | (((v + 0x0606060606060606ull) & kHighs) ^ kThrees);
}

// True when a time text is the usual 12 bytes with a digit at each of its nine fixed
// places, as entries::HasFixedDigits says, from two loads; false also for a few texts
// that HasFixedDigits takes (a byte from 0xFA on before a digit), which then take the
// general way, to the same result.
inline bool HasFixedTimeDigits(std::string_view text) {
  if (text.size() != 12) return false;
  std::uint32_t tail;
  std::memcpy(&tail, text.data() + 8, 4);
  if constexpr (std::endian::native == std::endian::big) tail = __builtin_bswap32(tail);
  // Bytes 0, 1, 3, 4, 6, 7 of the first word, 1, 2, 3 (the text's 9, 10, 11) of the rest.
  return ((NotDigitBytes(LoadWord(text.data())) & 0xFFFF00FFFF00FFFFull) | (NotDigitBytes(tail) & 0xFFFFFF00ull)) == 0;
}

// The milliseconds of a text that HasFixedTimeDigits takes: its four fields summed.
inline std::uint32_t FixedTimeMilliseconds(std::string_view text) {
  auto d = [text](int i) { return static_cast<std::uint32_t>(text[static_cast<std::size_t>(i)] - '0'); };
  return (d(0) * 10 + d(1)) * 3600000u + (d(3) * 10 + d(4)) * 60000u + (d(6) * 10 + d(7)) * 1000u + d(9) * 100u +
         d(10) * 10u + d(11);
}

// Index of the first c in s from `from`, counted from `from`; 0 when c is absent or
// stands at `from` itself (the FindCharacter convention: an empty field is absent).
inline std::size_t FindFrom(std::string_view s, std::size_t from, char c) {
  if (from >= s.size()) return 0;
  const void* hit = std::memchr(s.data() + from, c, s.size() - from);
  if (hit == nullptr) return 0;
  return static_cast<std::size_t>(static_cast<const char*>(hit) - (s.data() + from));
}

// The value of the run of digits at s[*pos] (0 for no digit), *pos moved past the
// run; false when the value does not fit in a signed 32-bit integer.
inline bool ReadDigits(std::string_view s, std::size_t* pos, std::int32_t* value) {
  std::size_t i = *pos;
  std::int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 2147483647) return false;
  }
  *value = static_cast<std::int32_t>(v);
  *pos = i;
  return true;
}

// The bytes from *p on copied to *out while none is below 0x0E (CR and LF are, and
// so are a tab and a few other control bytes), eight at a time, each word copied
// whole: up to eight bytes are written from *out on, which the caller's room must
// hold. The last bytes of a text of eight or more (wordTail) come from the word that
// ends with them, on a little-endian machine; a shorter text's bytes are left to the
// caller, one at a time. Both pointers are moved past what is kept. Returns true
// with *p at a byte for the caller (below 0x0E, or one of those left to it), false
// when the text is all copied.
inline bool CopyToLowByte(const char** p, const char* limit, bool wordTail, char** out) {
  const char* in = *p;
  char* to = *out;
  for (; limit - in >= 8; in += 8, to += 8) {
    const std::uint64_t v = LoadWord(in);
    std::memcpy(to, in, 8);
    const std::uint64_t low = MarkBytesBelow(v, 0x0E);
    if (low != 0) {
      const int k = std::countr_zero(low) / 8;
      *p = in + k;
      *out = to + k;
      return true;
    }
  }
  if (in == limit) {
    *p = in;
    *out = to;
    return false;
  }
  if (std::endian::native == std::endian::little && wordTail) {
    // The top bytes read as zero, which are below 0x0E: a mark is always found.
    const auto left = static_cast<int>(limit - in);
    const std::uint64_t v = LoadWord(limit - 8) >> (8 * (8 - left));
    std::memcpy(to, &v, 8);
    const int k = std::countr_zero(MarkBytesBelow(v, 0x0E)) / 8;
    if (k >= left) {
      *p = limit;
      *out = to + left;
      return false;
    }
    in += k;
    to += k;
  }
  *p = in;
  *out = to;
  return true;
}

// The first CR or LF from p on, or stop: eight bytes at a time while they last.
inline const char* FindLineEnd(const char* p, const char* stop) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = kOnes * 0x80;
  for (; stop - p >= 8; p += 8) {
    const std::uint64_t v = scan::LoadWord(p);
    const std::uint64_t lf = v ^ (kOnes * '\n');
    const std::uint64_t cr = v ^ (kOnes * '\r');
    // The high bit of each byte that is zero, and perhaps of some above one: the
    // lowest mark is always a true one.
    const std::uint64_t marks = ((lf - kOnes) & ~lf & kHigh) | ((cr - kOnes) & ~cr & kHigh);
    if (marks != 0) return p + std::countr_zero(marks) / 8;
  }
  while (p < stop && *p != '\n' && *p != '\r') ++p;
  return p;
}

}  // namespace subfiles::scan
