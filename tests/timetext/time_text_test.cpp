// Time texts, frame arithmetic and the two text scans.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "timetext/time_text.h"

namespace {

using entries::FindCharacter;
using entries::FormatColonTimeText;
using entries::FormatDotTimeText;
using entries::FrameToMilliseconds;
using entries::IsDigitRun;
using entries::MillisecondsToFrame;
using entries::MillisecondsToNearestFrame;
using entries::ParseDecimal;
using entries::ParseTimeText;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Both formatters return the length of what they wrote.
std::string Dot(std::uint32_t ms) {
  char buf[15];  // the documented minimum: the longest dot text and its terminator
  const std::size_t n = FormatDotTimeText(ms, buf);
  EXPECT_EQ(n, std::strlen(buf)) << ms;
  return buf;
}

std::string Colon(std::int32_t h, std::int32_t m, std::int32_t s, std::int32_t ms) {
  char buf[entries::kTimeTextSize];
  const std::size_t n = FormatColonTimeText(h, m, s, ms, buf);
  EXPECT_EQ(n, std::strlen(buf)) << h << ":" << m << ":" << s << ":" << ms;
  return buf;
}

// Parses a copy on the heap of exactly the text's size, so a read past the
// terminator is caught by the address sanitizer.
std::int32_t Parse(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return ParseTimeText(copy.get());
}

TEST(FormatDotTimeText, WritesHoursUnreduced) {
  const struct {
    std::uint32_t ms;
    const char* text;
  } cases[] = {
      {0, "00:00:00.000"},
      {3723004, "01:02:03.004"},
      {359999999, "99:59:59.999"},
      {360000000, "100:00:00.000"},
      {86400000, "24:00:00.000"},
      {2147483647u, "596:31:23.647"},
      {4294967295u, "1193:02:47.295"},  // the longest: 14 characters
  };
  for (const auto& c : cases) EXPECT_EQ(Dot(c.ms), c.text) << c.ms;
}

TEST(FormatColonTimeText, PadsEachFieldAndWritesWideValuesInFull) {
  EXPECT_EQ(Colon(1, 2, 3, 4), "01:02:03:004");
  EXPECT_EQ(Colon(0, 0, 0, 0), "00:00:00:000");
  EXPECT_EQ(Colon(100, 0, 0, 0), "100:00:00:000");
  EXPECT_EQ(Colon(0, 75, 60, 1000), "00:75:60:1000");
  EXPECT_EQ(Colon(-1, 0, 0, -5), "-1:00:00:-05");
  // The widest texts the editor can make: seven-character fields.
  EXPECT_EQ(Colon(9999999, 9999999, 9999999, 9999999), "9999999:9999999:9999999:9999999");
  EXPECT_EQ(Colon(-999999, -999999, -999999, -999999), "-999999:-999999:-999999:-999999");
}

TEST(FormatColonTimeText, NeverWritesPastItsThirtyTwoBytes) {
  // Four values of eleven characters would make 47; the holder has 32 bytes.
  auto buf = std::make_unique<char[]>(entries::kTimeTextSize);
  FormatColonTimeText(kMin, kMin, kMin, kMin, buf.get());
  const std::string text(buf.get());
  EXPECT_LE(text.size(), 31u);
  EXPECT_EQ(text, std::string("-2147483648:-2147483648:-2147483648:-2147483648").substr(0, text.size()));
}

TEST(ParseTimeText, ReadsTwelveCharacterTextsByPosition) {
  const struct {
    const char* text;
    std::int32_t ms;
  } cases[] = {
      {"01:02:03:004", 3723004},   {"01:02:03.004", 3723004},
      {"00:00:00.000", 0},         {"00:00:00:000", 0},
      {"99:59:59.999", 359999999}, {"99:99:99:999", 99 * 3600000 + 99 * 60000 + 99 * 1000 + 999},
      {"01x02y03z004", 3723004},                                // the separators are never looked at
      {"01.02.03.004", 3723004},   {" 1: 2: 3:  4", 3723004},   // leading blanks in a field are skipped
      {"+1:+2:+3:+04", 3723004},   {"-1:00:00.000", -3600000},  // a sign inside the field counts
      {"00:00:00.-01", -1},        {"1a:0b:0c.0de", 3600000},   // digits up to the first non-digit
      {"ab:cd:ef.ghi", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.ms) << c.text;
}

// Longer texts hold a field wider than usual; they are split at their separators,
// so that the colon texts the editor makes from seven-digit fields read back whole.
TEST(ParseTimeText, SplitsLongerTextsAtTheirSeparators) {
  const struct {
    const char* text;
    std::int32_t ms;
  } cases[] = {
      {"00:00:01.0009", 1009},
      {"00:00:00:1234567", 1234567},
      {"00:75:00:000", 75 * 60000},  // 12 characters: fixed positions
      {"00:100:00:000", 100 * 60000},
      {"1234567:00:00:000", static_cast<std::int32_t>(1234567u * 3600000u)},
      {"100:00:00:000", 360000000},
      {"0000000000000", 0},             // no separators: fixed positions
      {"100:0:000.000", 360000000},     // fields of other widths
      {" 100:00:00.000", 360000000},    // white space before the hours
      {"100:00:00,000", 10 * 3600000},  // no third separator: fixed positions
      {"12345678:00:00.001", static_cast<std::int32_t>(12345678u * 3600000u + 1u)},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.ms) << c.text;
  char text[entries::kTimeTextSize];
  entries::FormatColonTimeText(9999999, 9999999, 9999999, 9999999, text);
  const entries::TimeFields f = entries::ParseTimeFields(text);
  EXPECT_EQ(f.hours, 9999999);
  EXPECT_EQ(f.minutes, 9999999);
  EXPECT_EQ(f.seconds, 9999999);
  EXPECT_EQ(f.millis, 9999999);
}

// Texts of 100 hours and more in the usual shape read as their fields, whatever the
// number of hour digits and either third separator.
TEST(ParseTimeText, HoursOfManyDigitsReadAsTheirFields) {
  std::uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFu; };
  for (int round = 0; round < 5000; ++round) {
    const int digits = 3 + static_cast<int>(next() % 7);
    std::string hours;
    for (int i = 0; i < digits; ++i) hours += static_cast<char>('0' + next() % 10);
    const std::uint32_t m = next() % 100, s = next() % 100, ms = next() % 1000;
    char tail[16];
    std::snprintf(tail, sizeof tail, ":%02u:%02u%c%03u", m, s, next() % 2 ? '.' : ':', ms);
    const std::string text = hours + tail;
    const entries::TimeFields f = entries::ParseTimeFields(text);
    EXPECT_EQ(f.hours, std::stoi(hours)) << text;
    EXPECT_EQ(f.minutes, static_cast<std::int32_t>(m)) << text;
    EXPECT_EQ(f.seconds, static_cast<std::int32_t>(s)) << text;
    EXPECT_EQ(f.millis, static_cast<std::int32_t>(ms)) << text;
  }
}

TEST(ParseTimeText, StopsAtTheEndOfAShortText) {
  EXPECT_EQ(Parse(""), 0);
  EXPECT_EQ(Parse("01"), 3600000);
  EXPECT_EQ(Parse("01:02"), 3720000);
  EXPECT_EQ(Parse("01:02:03.0"), 3723000);
}

TEST(ParseTimeText, ReadsBackEveryTextTheProgramWrites) {
  const std::uint32_t dotTimes[] = {0,         1,         999,         1000,        59999,       3723004,    359999999,
                                    360000000, 360000001, 3599999999u, 2147483647u, 2147483648u, 4294967295u};
  for (std::uint32_t ms : dotTimes) {
    // Times past the signed range come back with the same 32 bits.
    EXPECT_EQ(Parse(Dot(ms)), static_cast<std::int32_t>(ms)) << Dot(ms);
  }
  const struct {
    std::int32_t h, m, s, ms;
  } colonTimes[] = {{0, 0, 0, 0},   {1, 2, 3, 4},       {99, 59, 59, 999}, {100, 0, 0, 0},
                    {123, 4, 5, 6}, {596, 31, 23, 647}, {1000, 0, 0, 1}};
  for (const auto& t : colonTimes) {
    const std::uint32_t expected =
        static_cast<std::uint32_t>(t.h) * 3600000u + static_cast<std::uint32_t>(t.m * 60000 + t.s * 1000 + t.ms);
    EXPECT_EQ(Parse(Colon(t.h, t.m, t.s, t.ms)), static_cast<std::int32_t>(expected)) << Colon(t.h, t.m, t.s, t.ms);
  }
  EXPECT_EQ(Parse("100:00:00.000"), 360000000);
  EXPECT_EQ(Parse("100:00:00:000"), 360000000);
  EXPECT_EQ(Parse("1193:02:47.295"), -1);
}

TEST(ParseTimeText, HugeFieldsWrapWithoutUndefinedBehaviour) {
  // Under the undefined-behaviour sanitizer these would trap if the sum were
  // formed in signed arithmetic.
  const std::uint32_t wide = 9999999u * 3600000u + 99u * 60000u + 99u * 1000u + 999u;
  EXPECT_EQ(Parse("9999999:99:99.999"), static_cast<std::int32_t>(wide));
  // Twenty hour digits: no value is promised, only that nothing overflows.
  (void)Parse("99999999999999999999:00:00.000");
  EXPECT_EQ(Parse("-2147483648:00:00.000"), static_cast<std::int32_t>(0x80000000u * 3600000u));
}

TEST(ParseDecimal, ReadsLikeTheFieldConversion) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"12x", 12},
      {"  \t\n\v\f\r42", 42},
      {"+7", 7},
      {"-7", -7},
      {"- 5", 0},
      {"+-5", 0},
      {"007", 7},
      {"2147483647", kMax},
      {"-2147483648", kMin},
      {"2147483648", kMin},  // 32-bit wrap, no trap
      {"4294967297", 1},
      {"99999999999999999999", 1661992959},  // (10^20 - 1) mod 2^32
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
}

TEST(FrameArithmetic, WorkedValues) {
  const struct {
    std::int32_t rate, frame;
    std::uint32_t ms;
    const char* dot;
    std::int32_t back;
  } cases[] = {
      {29971, 150, 5004, "00:00:05.004", 149},    {29971, 200, 6673, "00:00:06.673", 199},
      {29971, 1800, 60058, "00:01:00.058", 1799}, {30000, 150, 5000, "00:00:05.000", 150},
      {30000, 200, 6666, "00:00:06.666", 199},    {25000, 200, 8000, "00:00:08.000", 200},
      {23976, 1800, 75075, "00:01:15.075", 1799}, {15000, 150, 10000, "00:00:10.000", 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " frame " << c.frame);
    EXPECT_EQ(FrameToMilliseconds(c.frame, c.rate), c.ms);
    EXPECT_EQ(Dot(c.ms), c.dot);
    EXPECT_EQ(MillisecondsToFrame(static_cast<std::int32_t>(c.ms), c.rate), c.back);
    // Rounding to the nearest frame gives the frame the file had.
    EXPECT_EQ(MillisecondsToNearestFrame(static_cast<std::int32_t>(c.ms), c.rate), c.frame);
  }
}

// The frame-rate list's texts and what an --fps option may be given.
TEST(ReadFrameRateText, ThousandthsOfTheLeadingNumberAndWhetherItIsAll) {
  const struct {
    const char* text;
    std::int32_t thousandths;
    bool whole;
  } cases[] = {
      {"15", 15000, true},
      {"23.976", 23976, true},
      {"29.971", 29971, true},
      {"59.94", 59940, true},
      {"25.000", 25000, true},
      {"25.", 25000, true},
      {"23.9", 23900, true},
      {"23.97602", 23976, true},  // digits below a thousandth
      {"0", 0, true},
      {"", 0, false},
      {".5", 500, false},
      {"23.976 fps", 23976, false},
      {"1:1", 1000, false},
      {"1.2.3", 1200, false},
      {"-25", 0, false},
      {"+25", 0, false},
      {" 25", 0, false},
      {"999999", 999999000, true},
      {"999999.999", 999999999, true},
      // The whole number stops at six digits: the rest is left unread.
      {"1000000", 100000000, false},
      {"9999999.5", 999999000, false},
  };
  for (const auto& c : cases) {
    const entries::FrameRateText r = entries::ReadFrameRateText(c.text);
    EXPECT_EQ(r.thousandths, c.thousandths) << '"' << c.text << '"';
    EXPECT_EQ(r.whole, c.whole) << '"' << c.text << '"';
  }
}

TEST(FrameArithmetic, ZeroStaysZeroAtEveryListedRate) {
  for (std::int32_t rate : {15000, 20000, 23976, 23978, 24000, 25000, 29970, 29971, 30000}) {
    EXPECT_EQ(FrameToMilliseconds(0, rate), 0u) << rate;
    EXPECT_EQ(MillisecondsToFrame(0, rate), 0) << rate;
    EXPECT_EQ(MillisecondsToNearestFrame(0, rate), 0) << rate;
  }
}

TEST(FrameArithmetic, ExtremesKeepTheLow32BitsWithoutUndefinedBehaviour) {
  // Values from the 64-bit steps done by hand: product, unsigned division, low 32 bits.
  EXPECT_EQ(FrameToMilliseconds(kMax, 15000), 1431655698u);
  EXPECT_EQ(FrameToMilliseconds(kMin, 29971), 1808354486u);
  EXPECT_EQ(FrameToMilliseconds(-1, 30000), 2476191778u);
  EXPECT_EQ(FrameToMilliseconds(-1, 29971), 445962337u);
  EXPECT_EQ(MillisecondsToFrame(kMax, 30000), 64424509);
  EXPECT_EQ(MillisecondsToFrame(kMax, 29971), 64362232);
  EXPECT_EQ(MillisecondsToFrame(-1, 29971), -140462611);
  EXPECT_EQ(MillisecondsToFrame(kMin, 30000), -204887120);
  // No expectation for the rounding of these, only that it is computed soundly.
  for (std::int32_t ms : {kMax, kMin, -1}) {
    for (std::int32_t rate : {1, 15000, 29971, kMax}) (void)MillisecondsToNearestFrame(ms, rate);
  }
}

// The divider against the division for every frame the MicroDVD reader turns into a
// time (frame * 1,000,000 below 2^31 * rate) at every rate of the list, one rate a
// test. The quotient is carried along by additions, so the check costs no division
// a frame.
class DividerAtListedRate : public testing::TestWithParam<std::int32_t> {};

TEST_P(DividerAtListedRate, EqualsTheDivisionForEveryFrameTheReaderTakes) {
  const std::int32_t rate = GetParam();
  const entries::FrameDivider d = entries::MakeFrameDivider(rate);
  const auto r = static_cast<std::uint64_t>(rate);
  const std::uint64_t limit = (std::uint64_t{1} << 31) * r;  // the reader's bound on frame * 1,000,000
  const std::uint64_t stepQuotient = 1000000 / r, stepRemainder = 1000000 % r;
  std::uint64_t quotient = 0, remainder = 0;
  std::uint32_t frame = 0, wrong = 0, firstWrong = 0;
  for (std::uint64_t n = 0; n < limit; n += 1000000, ++frame) {
    if (entries::DivideFrame(d, frame) != quotient && wrong++ == 0) firstWrong = frame;
    quotient += stepQuotient;
    remainder += stepRemainder;
    if (remainder >= r) {
      remainder -= r;
      ++quotient;
    }
  }
  EXPECT_EQ(wrong, 0u) << "first at frame " << firstWrong;
  // The last frame taken, checked against the division itself.
  EXPECT_EQ(entries::DivideFrame(d, frame - 1), FrameToMilliseconds(static_cast<std::int32_t>(frame - 1), rate));
}

INSTANTIATE_TEST_SUITE_P(FrameArithmetic, DividerAtListedRate,
                         testing::Values(15000, 20000, 23976, 23978, 24000, 25000, 29970, 29971, 30000, 50000, 59940,
                                         60000));

TEST(FrameArithmetic, DividerAtTheEndsOfTheRanges) {
  for (std::int32_t rate : {1, 2, 3, 999, 1000, 65535, 65536, 1000000, kMax - 1, kMax}) {
    const entries::FrameDivider d = entries::MakeFrameDivider(rate);
    for (std::int32_t frame : {0, 1, 2, rate - 1, 1000, 999999, 1000000, kMax - 1, kMax}) {
      EXPECT_EQ(entries::DivideFrame(d, static_cast<std::uint32_t>(frame)), FrameToMilliseconds(frame, rate))
          << rate << " frame " << frame;
    }
  }
}

TEST(FindCharacter, ZeroMeansAbsentOrFirst) {
  EXPECT_EQ(FindCharacter("12}", '}'), 2);
  EXPECT_EQ(FindCharacter("}12", '}'), 0);
  EXPECT_EQ(FindCharacter("123", '}'), 0);
  EXPECT_EQ(FindCharacter("", '}'), 0);
  EXPECT_EQ(FindCharacter("123", '\0'), 0);
  EXPECT_EQ(FindCharacter("{1}{2}", '}'), 2);         // the first match
  EXPECT_EQ(FindCharacter("ab\x81\x7d", '\x81'), 2);  // compared as bytes
  EXPECT_EQ(FindCharacter("ab\x81\x7d", '}'), 3);
}

TEST(IsDigitRun, OnlyTheDigitBytesCount) {
  const struct {
    const char* text;
    std::int32_t count;
    bool result;
  } cases[] = {
      {"", 5, true},    {"12a", 2, true},       {"12a", 3, false}, {"1", 0, true},           {"1 3", 3, false},
      {"1 3", 1, true}, {"abc", -1, true},      {"12", 5, true},   {"0123456789", 10, true}, {"/", 1, false},
      {":", 1, false},  {"\x82\x4f", 2, false},  // bytes from 0x80 up are not digits
  };
  for (const auto& c : cases) EXPECT_EQ(IsDigitRun(c.text, c.count), c.result) << c.text << " " << c.count;
}

}  // namespace
