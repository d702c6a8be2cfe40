/*
 * Turns times into text and back, and times into frames and back, with no state kept between
 * calls. Reading goes in stages: SplitTimeText finds where the four fields lie, ParseTimeFields
 * reads each as a decimal number, and ParseTimeText adds them up to milliseconds. The formatters
 * write into a buffer the caller owns. Frame rates are in thousandths of a frame per second, so 25
 * frames a second is 25000.
 */
#include "entries/time_text.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace entries {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The bytes of text in [from, from + count), stopping at its terminator, read as
// a decimal field.
std::int32_t ReadField(const char* text, std::size_t length, std::size_t from, std::size_t count) {
  char scratch[kTimeTextSize] = {};
  // The last byte of scratch stays zero as the terminator. A field that starts past the end of the
  // text copies nothing and reads as 0.
  for (std::size_t i = 0; i < count && i < sizeof scratch - 1 && from + i < length; ++i) scratch[i] = text[from + i];
  return ParseDecimal(scratch);
}

}  // namespace

// Reads optional white space, one sign and then digits up to the first other character: "12x"
// gives 12, and a text without digits gives 0.
std::int32_t ParseDecimal(const char* text) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Unsigned, so that too many digits wrap instead of overflowing a signed value: "4294967297"
  // gives 1.
  std::uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

void FormatColonTimeText(std::int32_t hours, std::int32_t minutes, std::int32_t seconds, std::int32_t millis,
                         char* dest) {
  // Values from the editor's seven-character fields always fit; anything wider is
  // cut to the holder.
  std::snprintf(dest, kTimeTextSize, "%02d:%02d:%02d:%03d", static_cast<int>(hours), static_cast<int>(minutes),
                static_cast<int>(seconds), static_cast<int>(millis));
}

// 3723004 gives "01:02:03.004". The largest value gives "1193:02:47.295", so dest needs at least
// 15 bytes.
void FormatDotTimeText(std::uint32_t millis, char* dest) {
  // "%02u:%02u:%02u.%03u", written by hand: the time shift formats every row.
  std::uint32_t hours = millis / 3600000u;
  const std::uint32_t rest = millis % 3600000u;
  char digits[10];
  int n = 0;
  // Collects the hour digits lowest first, to be copied out backwards; the do loop gives hour 0
  // its one digit.
  do {
    digits[n++] = static_cast<char>('0' + hours % 10u);
    hours /= 10u;
  } while (hours > 0);
  if (n < 2) digits[n++] = '0';
  char* p = dest;
  while (n > 0) *p++ = digits[--n];
  const std::uint32_t minutes = rest / 60000u, seconds = rest % 60000u / 1000u, ms = rest % 1000u;
  *p++ = ':';
  *p++ = static_cast<char>('0' + minutes / 10u);
  *p++ = static_cast<char>('0' + minutes % 10u);
  *p++ = ':';
  *p++ = static_cast<char>('0' + seconds / 10u);
  *p++ = static_cast<char>('0' + seconds % 10u);
  *p++ = '.';
  *p++ = static_cast<char>('0' + ms / 100u);
  *p++ = static_cast<char>('0' + ms / 10u % 10u);
  *p++ = static_cast<char>('0' + ms % 10u);
  *p = '\0';
}

// Up to 12 characters the fields sit at fixed places and the separators are not looked at. Longer
// texts are split at their separators: "100:02:03.004" gives offsets 0, 4, 7, 10 and lengths 3, 2,
// 2, 3.
TimeFieldSpans SplitTimeText(const char* text, std::size_t length) {
  TimeFieldSpans fixed{{0, 3, 6, 9}, {2, 2, 2, 3}};
  if (length <= 12) return fixed;
  const std::string_view t(text, length);
  const std::size_t first = t.find(':');
  // A failed search is passed on, since npos + 1 is 0 and would search from the start again.
  const std::size_t second = first == t.npos ? t.npos : t.find(':', first + 1);
  const std::size_t third = second == t.npos ? t.npos : t.find_first_of(":.", second + 1);
  if (third == t.npos) return fixed;
  return TimeFieldSpans{{0, first + 1, second + 1, third + 1},
                        {first, second - first - 1, third - second - 1, length - third - 1}};
}

TimeFields ParseTimeFields(const char* text) {
  const std::size_t length = std::strlen(text);
  const TimeFieldSpans s = SplitTimeText(text, length);
  std::int32_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = ReadField(text, length, s.offset[i], s.length[i]);
  return TimeFields{v[0], v[1], v[2], v[3]};
}

// "01:02:03.004" gives 3600000 + 120000 + 3000 + 4 = 3723004. Fields have no upper limit: 90
// seconds count as 90000.
std::int32_t ParseTimeText(const char* text) {
  const TimeFields f = ParseTimeFields(text);
  // 32-bit arithmetic that wraps like the platform's, without undefined behaviour.
  const std::uint32_t sum = static_cast<std::uint32_t>(f.hours) * 3600000u +
                            static_cast<std::uint32_t>(f.minutes) * 60000u +
                            static_cast<std::uint32_t>(f.seconds) * 1000u + static_cast<std::uint32_t>(f.millis);
  return static_cast<std::int32_t>(sum);
}

// Rounds down: frame 30 at 29970 is 1001.001 ms and gives 1001. A rate of 0 gives 0 rather than a
// division by zero.
std::uint32_t FrameToMilliseconds(std::int32_t frame, std::int32_t frameRate) {
  if (frameRate == 0) return 0;
  const auto product = static_cast<std::uint64_t>(static_cast<std::int64_t>(frame) * 1000 * 1000);
  return static_cast<std::uint32_t>(product / static_cast<std::uint64_t>(static_cast<std::int64_t>(frameRate)));
}

// Rounds down, so it may not undo FrameToMilliseconds: 1001 ms at 29970 is 29.99997 frames and
// gives 29.
std::int32_t MillisecondsToFrame(std::int32_t millis, std::int32_t frameRate) {
  const auto product = static_cast<std::uint64_t>(static_cast<std::int64_t>(millis) * frameRate);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(product / 1000u / 1000u));
}

// Rounds to the nearest frame, halves away from zero: 1001 ms at 29970 gives 30 again, and 20 ms
// at 25000 is half a frame and gives 1.
std::int32_t MillisecondsToNearestFrame(std::int32_t millis, std::int32_t frameRate) {
  const std::int64_t product = static_cast<std::int64_t>(millis) * frameRate;
  const std::int64_t frame = product >= 0 ? (product + 500000) / 1000000 : -((-product + 500000) / 1000000);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(frame)));
}

// 0 means either the first character or not found.
std::int32_t FindCharacter(const char* text, char c) {
  for (std::int32_t i = 0; text[i] != '\0'; ++i)
    if (text[i] == c) return i;
  return 0;
}

// Checks at most count characters and stops at the terminator, so a shorter run of digits and an
// empty text pass too.
bool IsDigitRun(const char* text, std::int32_t count) {
  for (; *text != '\0' && count > 0; ++text, --count)
    if (*text < '0' || *text > '9') return false;
  return true;
}

}  // namespace entries
