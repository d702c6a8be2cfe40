// Scans over the bytes of a line that detection and both readers share.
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

}  // namespace subfiles::scan
