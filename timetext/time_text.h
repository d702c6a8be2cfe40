// Time texts and frame arithmetic. A time travels between the parts of the program
// as text: the colon form "HH:MM:SS:mmm" (the editor, the SubRip reader) or the dot
// form "HH:MM:SS.mmm" (the MicroDVD reader, the time shift), 12 characters below
// 100 hours. All functions are pure; none allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace entries {

// Holds any time text with its terminator.
constexpr int kTimeTextSize = 32;

// Writes value as "%0*d" writes it (at least width characters, the sign inside
// them) at out, without a terminator; returns the end. At most 11 + width bytes.
char* WritePaddedNumber(char* out, std::int32_t value, int width);

// "%02d:%02d:%02d:%03d" of the four values into dest (at least 32 bytes); returns
// the length of the text.
std::size_t FormatColonTimeText(std::int32_t hours, std::int32_t minutes, std::int32_t seconds, std::int32_t millis,
                                char* dest);
// "00" to "99", two digits a lookup.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();
// The dot form of 100 hours and more (FormatDotTimeText's rare case).
std::size_t FormatLongDotTimeText(std::uint32_t millis, char* dest);
// The dot form of an unsigned count of milliseconds into dest (at least 15 bytes);
// returns the length of the text. Inline, and each field divided out of the whole
// count rather than out of the field before it: a load formats two times an entry,
// and the divisions (multiplications, for constants) then run side by side.
inline std::size_t FormatDotTimeText(std::uint32_t millis, char* dest) {
  if (millis >= 360000000u) return FormatLongDotTimeText(millis, dest);
  const std::uint32_t hours = millis / 3600000u;
  const std::uint32_t allMinutes = millis / 60000u;
  const std::uint32_t allSeconds = millis / 1000u;
  const std::uint32_t inSecond = millis - allSeconds * 1000u;
  const std::uint32_t hundreds = inSecond / 100u;
  std::memcpy(dest, &kDigitPairs[2 * hours], 2);
  dest[2] = ':';
  std::memcpy(dest + 3, &kDigitPairs[2 * (allMinutes - hours * 60u)], 2);
  dest[5] = ':';
  std::memcpy(dest + 6, &kDigitPairs[2 * (allSeconds - allMinutes * 60u)], 2);
  dest[8] = '.';
  dest[9] = static_cast<char>('0' + hundreds);
  std::memcpy(dest + 10, &kDigitPairs[2 * (inSecond - hundreds * 100u)], 2);
  dest[12] = '\0';
  return 12;
}
// Where the four fields of a time text stand: hours, minutes, seconds and
// milliseconds, each as an offset and a length inside the text.
struct TimeFieldSpans {
  std::size_t offset[4];
  std::size_t length[4];
};
// A text of 12 characters or fewer is read by its fixed positions (hours 0-1,
// minutes 3-4, seconds 6-7, milliseconds 9-11). A longer one holds a field wider
// than usual (100 hours and more, or a wide field typed into the editor): it is
// split at its separators, ':' after the hours and the minutes, ':' or '.' after
// the seconds, so that every text the program writes reads back as the same time.
TimeFieldSpans SplitTimeText(const char* text, std::size_t length);
// The milliseconds of a time text of either form, from the fields SplitTimeText
// finds. Signed 32-bit result; wraps like 32-bit arithmetic, without undefined
// behaviour.
std::int32_t ParseTimeText(std::string_view text);
// The four fields of a time text as ParseTimeText reads them.
struct TimeFields {
  std::int32_t hours, minutes, seconds, millis;
};
TimeFields ParseTimeFields(std::string_view text);
// True when the text is the usual 12 characters with all nine digits at their
// fixed positions, the fields then being those digits as they stand. Inline: the
// readers and writers ask it of every time.
inline bool HasFixedDigits(std::string_view text) {
  if (text.size() != 12) return false;
  // Every place looked at, without a branch for each: 1 where a byte is no digit.
  auto notDigit = [text](int i) { return static_cast<unsigned>(static_cast<unsigned>(text[i] - '0') > 9u); };
  return (notDigit(0) | notDigit(1) | notDigit(3) | notDigit(4) | notDigit(6) | notDigit(7) | notDigit(9) |
          notDigit(10) | notDigit(11)) == 0;
}
// The time a text means, in milliseconds, from the same fields as ParseTimeText but
// without wrapping: every text of either form compares by its time, seven-digit
// hours included.
std::int64_t TimeTextMilliseconds(std::string_view text);
// The decimal conversion used for every number inside a text: leading white space,
// an optional sign, digits up to the first non-digit; 0 without a digit. Wraps in
// 32 bits without undefined behaviour.
std::int32_t ParseDecimal(const char* text);

// floor(frame * 1,000,000 / frameRate), low 32 bits, as the reader uses it.
std::uint32_t FrameToMilliseconds(std::int32_t frame, std::int32_t frameRate);
// FrameToMilliseconds for one rate over many frames (a load), by one multiplication
// in place of a 64-bit division: the high word of frame * factor * multiplier,
// shifted, equal to floor(frame * 1,000,000 / rate) for every frame from 0 to
// 2^31 - 1 and every rate from 1 to 2^31 - 1 (the argument is at MakeFrameDivider).
struct FrameDivider {
  std::int32_t rate;
  unsigned shift;
  std::uint64_t factor;
  std::uint64_t multiplier;
};
FrameDivider MakeFrameDivider(std::int32_t frameRate);                          // multiplier 0 for a rate not above 0
inline std::uint32_t DivideFrame(const FrameDivider& d, std::uint32_t frame) {  // frame < 2^31
  const std::uint64_t n = std::uint64_t{frame} * d.factor;
  const auto high = static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * d.multiplier) >> 64);
  return static_cast<std::uint32_t>(high >> d.shift);
}
// floor(millis * frameRate / 1,000,000), low 32 bits as a signed number.
std::int32_t MillisecondsToFrame(std::int32_t millis, std::int32_t frameRate);
// Rounded to the nearest frame: (millis * frameRate + 500,000) / 1,000,000 (the
// MicroDVD writer uses it so that a file saved unchanged keeps its frame numbers).
std::int32_t MillisecondsToNearestFrame(std::int32_t millis, std::int32_t frameRate);

// A frame-rate text ("23.976") in thousandths of a frame a second: the whole number
// (its digits read until it holds six), then after a point the first three digits
// (those beyond are below a thousandth). whole says the text is that number alone:
// a digit first and nothing after the digits, as a rate typed in must be; the
// frame-rate list's own texts are read by their leading number.
struct FrameRateText {
  std::int32_t thousandths;  // below 10^9
  bool whole;
};
FrameRateText ReadFrameRateText(std::string_view text);

// Index of the first byte c in text; 0 when absent or at index 0.
std::int32_t FindCharacter(const char* text, char c);
// True when the first count bytes (or up to the zero byte) are digits 0-9.
bool IsDigitRun(const char* text, std::int32_t count);

}  // namespace entries
