// Time texts: formatting, splitting and parsing them, and the frame arithmetic.
#include "timetext/time_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

namespace entries {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The bytes of text in [from, from + count) that lie inside it, read as a decimal
// field: leading white space, an optional sign, digits.
std::int32_t ReadField(const char* text, std::size_t length, std::size_t from, std::size_t count) {
  if (from >= length) return 0;
  const char* p = text + from;
  const char* end = text + std::min(length - from, count) + from;
  while (p < end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  std::uint32_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// v below 100 in two digits.
char* PutPair(char* p, std::uint32_t v) {
  std::memcpy(p, &kDigitPairs[2 * v], 2);
  return p + 2;
}

// A separator, then v below 100 (or 1000) in two (or three) digits.
char* Put2(char* p, char separator, std::uint32_t v) {
  *p++ = separator;
  return PutPair(p, v);
}

char* Put3(char* p, char separator, std::uint32_t v) {
  *p++ = separator;
  *p++ = static_cast<char>('0' + v / 100u);
  return PutPair(p, v % 100u);
}

}  // namespace

char* WritePaddedNumber(char* p, std::int32_t v, int width) {
  if (v >= 0 && v < 100 && width == 2) {  // the usual case, made quick
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
  }
  std::uint32_t magnitude = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude > 0);
  if (v < 0) {
    *p++ = '-';
    --width;
  }
  for (int pad = width - n; pad > 0; --pad) *p++ = '0';
  while (n > 0) *p++ = digits[--n];
  return p;
}

std::int32_t ParseDecimal(const char* text) {
  const std::size_t length = std::strlen(text);
  return ReadField(text, length, 0, length);
}

std::size_t FormatColonTimeText(std::int32_t hours, std::int32_t minutes, std::int32_t seconds, std::int32_t millis,
                                char* dest) {
  // "%02d:%02d:%02d:%03d", by hand: every SubRip entry read makes two.
  if (hours >= 0 && hours < 100 && minutes >= 0 && minutes < 100 && seconds >= 0 && seconds < 100 && millis >= 0 &&
      millis < 1000) {
    char* p = WritePaddedNumber(dest, hours, 2);
    p = Put2(p, ':', static_cast<std::uint32_t>(minutes));
    p = Put2(p, ':', static_cast<std::uint32_t>(seconds));
    p = Put3(p, ':', static_cast<std::uint32_t>(millis));
    *p = '\0';
    return static_cast<std::size_t>(p - dest);
  }
  // Values from the editor's seven-character fields always fit; anything wider is
  // cut to the holder.
  char text[4 * 11 + 4];
  char* p = WritePaddedNumber(text, hours, 2);
  *p++ = ':';
  p = WritePaddedNumber(p, minutes, 2);
  *p++ = ':';
  p = WritePaddedNumber(p, seconds, 2);
  *p++ = ':';
  p = WritePaddedNumber(p, millis, 3);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(p - text), kTimeTextSize - 1);
  std::memcpy(dest, text, n);
  dest[n] = '\0';
  return n;
}

std::size_t FormatLongDotTimeText(std::uint32_t millis, char* dest) {
  const std::uint32_t rest = millis % 3600000u;
  char* p = WritePaddedNumber(dest, static_cast<std::int32_t>(millis / 3600000u), 2);  // at most 1193
  p = Put2(p, ':', rest / 60000u);
  p = Put2(p, ':', rest % 60000u / 1000u);
  p = Put3(p, '.', rest % 1000u);
  *p = '\0';
  return static_cast<std::size_t>(p - dest);
}

TimeFieldSpans SplitTimeText(const char* text, std::size_t length) {
  TimeFieldSpans fixed{{0, 3, 6, 9}, {2, 2, 2, 3}};
  if (length <= 12) return fixed;
  const std::string_view t(text, length);
  const std::size_t first = t.find(':');
  const std::size_t second = first == t.npos ? t.npos : t.find(':', first + 1);
  const std::size_t third = second == t.npos ? t.npos : t.find_first_of(":.", second + 1);
  if (third == t.npos) return fixed;
  return TimeFieldSpans{{0, first + 1, second + 1, third + 1},
                        {first, second - first - 1, third - second - 1, length - third - 1}};
}

TimeFields ParseTimeFields(std::string_view text) {
  if (HasFixedDigits(text)) {
    // The common case: read the digits without the general path.
    auto d = [text](int i) { return static_cast<unsigned>(text[i] - '0'); };
    return TimeFields{static_cast<std::int32_t>(d(0) * 10 + d(1)), static_cast<std::int32_t>(d(3) * 10 + d(4)),
                      static_cast<std::int32_t>(d(6) * 10 + d(7)),
                      static_cast<std::int32_t>(d(9) * 100 + d(10) * 10 + d(11))};
  }
  // 100 hours and more ("123:45:06.789"): hour digits, then the usual fields, their
  // separators at their places from the end; SplitTimeText splits such a text at
  // those places, and every field is its digits.
  const std::size_t length = text.size();
  if (length > 12 && length <= 20 && HasFixedDigits(text.substr(length - 12)) && text[length - 10] == ':' &&
      text[length - 7] == ':' && (text[length - 4] == ':' || text[length - 4] == '.')) {
    auto d = [text](std::size_t i) { return static_cast<std::uint32_t>(text[i] - '0'); };
    std::uint32_t hours = 0;
    std::size_t i = 0;
    for (; i < length - 10 && d(i) <= 9; ++i) hours = hours * 10u + d(i);
    if (i == length - 10) {
      const std::size_t m = length - 9;
      return TimeFields{static_cast<std::int32_t>(hours), static_cast<std::int32_t>(d(m) * 10 + d(m + 1)),
                        static_cast<std::int32_t>(d(m + 3) * 10 + d(m + 4)),
                        static_cast<std::int32_t>(d(m + 6) * 100 + d(m + 7) * 10 + d(m + 8))};
    }
  }
  const TimeFieldSpans s = SplitTimeText(text.data(), text.size());
  std::int32_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = ReadField(text.data(), text.size(), s.offset[i], s.length[i]);
  return TimeFields{v[0], v[1], v[2], v[3]};
}

std::int32_t ParseTimeText(std::string_view text) {
  const TimeFields f = ParseTimeFields(text);
  // 32-bit arithmetic that wraps like the platform's, without undefined behaviour.
  const std::uint32_t sum = static_cast<std::uint32_t>(f.hours) * 3600000u +
                            static_cast<std::uint32_t>(f.minutes) * 60000u +
                            static_cast<std::uint32_t>(f.seconds) * 1000u + static_cast<std::uint32_t>(f.millis);
  return static_cast<std::int32_t>(sum);
}

std::int64_t TimeTextMilliseconds(std::string_view text) {
  const TimeFields f = ParseTimeFields(text);
  return std::int64_t{f.hours} * 3600000 + std::int64_t{f.minutes} * 60000 + std::int64_t{f.seconds} * 1000 + f.millis;
}

std::uint32_t FrameToMilliseconds(std::int32_t frame, std::int32_t frameRate) {
  if (frameRate == 0) return 0;
  const auto product = static_cast<std::uint64_t>(static_cast<std::int64_t>(frame) * 1000 * 1000);
  return static_cast<std::uint32_t>(product / static_cast<std::uint64_t>(static_cast<std::int64_t>(frameRate)));
}

// Let n = frame * factor < 2^N and d the divisor with d < 2^L: factor 1,000,000 < 2^20
// and d the rate (N = 51), or, for the rate 1, factor 2,000,000 and d = 2 (N = 52),
// which keeps the multiplier below 2^64. Let k = max(64, N + L) and m = ceil(2^k / d),
// so that 0 <= e = m * d - 2^k < d. With n = q * d + r (0 <= r < d),
// n * m / 2^k = n / d + n * e / (d * 2^k), and n * e / (d * 2^k) < n / 2^k < 2^-L < 1 / d,
// so n * m / 2^k lies in [q, q + (r + 1) / d) within [q, q + 1): its floor is q. The
// floor is the high word of n * m (below 2^116) shifted by k - 64 (at most 18), and
// m < 2^64: for k = 64, d >= 2 gives m <= 2^63 + 1; above, d >= 2^(L - 1) gives
// m <= 2^(N + 1) + 1.
FrameDivider MakeFrameDivider(std::int32_t frameRate) {
  if (frameRate <= 0) return FrameDivider{frameRate, 0, 0, 0};
  const std::uint32_t d = frameRate == 1 ? 2u : static_cast<std::uint32_t>(frameRate);
  const std::uint64_t factor = frameRate == 1 ? 2000000u : 1000000u;
  const int bits = (frameRate == 1 ? 52 : 51) + std::bit_width(d);
  const int k = std::max(64, bits);
  const unsigned __int128 power = static_cast<unsigned __int128>(1) << k;
  return FrameDivider{frameRate, static_cast<unsigned>(k - 64), factor,
                      static_cast<std::uint64_t>((power - 1) / d + 1)};
}

std::int32_t MillisecondsToFrame(std::int32_t millis, std::int32_t frameRate) {
  const auto product = static_cast<std::uint64_t>(static_cast<std::int64_t>(millis) * frameRate);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(product / 1000u / 1000u));
}

std::int32_t MillisecondsToNearestFrame(std::int32_t millis, std::int32_t frameRate) {
  const std::int64_t product = static_cast<std::int64_t>(millis) * frameRate;
  const std::int64_t frame = product >= 0 ? (product + 500000) / 1000000 : -((-product + 500000) / 1000000);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(frame)));
}

FrameRateText ReadFrameRateText(std::string_view text) {
  std::uint32_t whole = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && whole < 100000u; ++i) {
    whole = whole * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  const bool digitFirst = i > 0;
  std::uint32_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    std::uint32_t weight = 100;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, weight /= 10) {
      fraction += static_cast<std::uint32_t>(text[i] - '0') * weight;
    }
  }
  return {static_cast<std::int32_t>(whole * 1000u + fraction), digitFirst && i == text.size()};
}

std::int32_t FindCharacter(const char* text, char c) {
  for (std::int32_t i = 0; text[i] != '\0'; ++i)
    if (text[i] == c) return i;
  return 0;
}

bool IsDigitRun(const char* text, std::int32_t count) {
  for (; *text != '\0' && count > 0; ++text, --count)
    if (*text < '0' || *text > '9') return false;
  return true;
}

}  // namespace entries
