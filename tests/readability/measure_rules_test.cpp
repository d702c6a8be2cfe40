// Counting a text's characters and checking rows against the reading rules, with
// no window: every rule just under, at and just over its limit, the presets'
// figures, and the mends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readability/measure.h"
#include "readability/rules.h"

namespace {

using readability::MeasureText;
using readability::ProblemKind;
using readability::Rules;
using subfiles::CharRules;

// Cases are brace-initialised in member order, so a new member placed anywhere but last shifts the
// figures of the whole table.
struct MeasureCase {
  const char* name;
  CharRules rules;
  std::string text;
  // What one half-width character adds to the count, in halves of a full-width one: with 1, "abcd"
  // measures 4; with 2 it measures 8, as much as four kanji.
  std::uint32_t halfWidth;
  // Both halves and longest are in half characters. "日本\r\nabc" gives 4 + 3 = 7 halves in total, 4
  // for the longest line, and 2 lines.
  std::uint32_t halves, longest, lines;
};

TEST(MeasureText, CountsFullWidthAsOneHalfWidthAsAHalfAndNeitherSpacesNorTags) {
  // Some literals are split after a hex escape, as in "\x80" followed by "d", because a hex digit
  // right behind the escape would be read as part of it.
  const MeasureCase cases[] = {
      {"empty", CharRules::Utf8, "", 1, 0, 0, 0},
      {"ascii letters are halves", CharRules::Utf8, "abcd", 1, 4, 4, 1},
      {"ascii letters count one each in English", CharRules::Utf8, "abcd", 2, 8, 8, 1},
      {"kanji and kana are whole", CharRules::Utf8, "日本語です", 1, 10, 10, 1},
      {"full-width letters are whole", CharRules::Utf8, "ＡＢ", 1, 4, 4, 1},
      {"half-width katakana are halves", CharRules::Utf8, "ｱｲｳ", 1, 3, 3, 1},
      {"spaces count nothing", CharRules::Utf8,
       "a b\tc\xE3\x80\x80"
       "d",
       1, 4, 4, 1},
      {"html tags count nothing", CharRules::Utf8, "<i>ab</i>", 1, 2, 2, 1},
      {"font tag with attributes", CharRules::Utf8, "<font color=\"red\">日本</font>", 1, 4, 4, 1},
      {"brace tags count nothing", CharRules::Utf8, "{\\an8}ab{y:i}", 1, 2, 2, 1},
      {"a lone < is a character", CharRules::Utf8, "a < b", 1, 3, 3, 1},
      {"an unclosed tag is text", CharRules::Utf8, "<i ab", 1, 4, 4, 1},
      {"a tag ends at its line", CharRules::Utf8, "{a\r\nb}", 1, 4, 2, 2},
      {"lines apart by CR LF", CharRules::Utf8, "日本\r\nabc", 1, 7, 4, 2},
      {"the longest line", CharRules::Utf8, "ab\r\n日本語", 1, 8, 6, 2},
      {"a lone LF ends a line", CharRules::Utf8, "a\nb", 1, 2, 1, 2},
      {"an empty line is no line", CharRules::Utf8, "a\r\n\r\nb", 1, 2, 1, 2},
      {"combining marks count nothing", CharRules::Utf8, "e\xCC\x81", 1, 1, 1, 1},
      {"Shift_JIS double-byte is whole", CharRules::ShiftJis, "\x93\xfa\x96\x7b", 1, 4, 4, 1},
      {"Shift_JIS half-width kana is a half", CharRules::ShiftJis, "\xb1\xb2", 1, 2, 2, 1},
      {"Shift_JIS ideographic space is nothing", CharRules::ShiftJis,
       "\x81\x40"
       "a",
       1, 1, 1, 1},
      // 0x7D ('}') as a trail byte is no tag end: "{" opens no tag it closes.
      {"Shift_JIS trail byte } is no tag", CharRules::ShiftJis, "{\x83\x7d", 1, 3, 3, 1},
      {"EUC-JP kanji and half-width kana", CharRules::EucJp, "\xc6\xfc\x8e\xb1", 1, 3, 3, 1},
      {"single-byte letters are halves", CharRules::SingleByte, "\xe0\xe1", 1, 2, 2, 1},
  };
  for (const MeasureCase& c : cases) {
    const readability::TextMeasure m = MeasureText(c.rules, c.text, c.halfWidth);
    // EXPECT lets the loop go on after a mismatch, and the case name tells which entry failed.
    EXPECT_EQ(m.halves, c.halves) << c.name;
    EXPECT_EQ(m.longestLine, c.longest) << c.name;
    EXPECT_EQ(m.lines, c.lines) << c.name;
  }
}

TEST(Presets, HoldTheFiguresOfJapaneseAndEnglishSubtitles) {
  const readability::Preset* ja = readability::FindPreset("ja");
  const readability::Preset* en = readability::FindPreset("en");
  // ASSERT stops the test here, since both pointers are dereferenced below.
  ASSERT_NE(ja, nullptr);
  ASSERT_NE(en, nullptr);
  // Speeds are held in tenths of a character a second: 40 is 4.0, and the English 170 is 17.0.
  EXPECT_EQ(ja->rules.cpsTenths, 40u);
  // Counted in full-width characters, while MeasureText counts halves: a limit of 13 corresponds
  // to a longest line of 26.
  EXPECT_EQ(ja->rules.maxLineChars, 13u);
  EXPECT_EQ(ja->rules.maxLines, 2u);
  EXPECT_EQ(ja->rules.gapFrames, 2u);
  EXPECT_TRUE(ja->rules.halfWidthAsHalf);
  EXPECT_EQ(en->rules.cpsTenths, 170u);
  EXPECT_EQ(en->rules.maxLineChars, 42u);
  EXPECT_EQ(en->rules.maxLines, 2u);
  EXPECT_EQ(en->rules.gapFrames, 2u);
  EXPECT_FALSE(en->rules.halfWidthAsHalf);
  EXPECT_EQ(readability::FindPreset("xx"), nullptr);
  // The key is found from the figures themselves, so changing a single one, as with maxLines
  // below, turns "ja" into "own".
  EXPECT_EQ(readability::PresetKeyOf(ja->rules), "ja");
  Rules own = ja->rules;
  own.maxLines = 3;
  EXPECT_EQ(readability::PresetKeyOf(own), "own");
}

// A row carries its times and the measure of its text, not the text. The default half of 1 suits
// the Japanese rules; rows for the English rules must pass 2, or their letters count as halves.
readability::RowFigures Row(std::int64_t start, std::int64_t end, const std::string& text, std::uint32_t half = 1) {
  return {start, end, MeasureText(CharRules::Utf8, text, half)};
}

// Keeps the order in which CheckRows reports, so an expected list must name its kinds in that
// order, as "no time to read" does with ReadingSpeed before TooShort.
std::vector<ProblemKind> KindsOf(const std::vector<readability::Problem>& problems, int row) {
  std::vector<ProblemKind> kinds;
  for (const auto& p : problems)
    if (p.row == row) kinds.push_back(p.kind);
  return kinds;
}

struct RuleCase {
  const char* name;
  // Gap and overlap cases need a second row; the problem is expected on the earlier of the two.
  std::vector<readability::RowFigures> rows;
  std::vector<ProblemKind> first;  // the problems of row 0
};

TEST(CheckRows, EachRuleJustUnderAtAndJustOverItsLimit) {
  // The Japanese rules at 30 frames a second: the least gap is 2 frames, 67 ms.
  const Rules ja = readability::FindPreset("ja")->rules;
  // The line cases show their text for 7000 ms, the longest time allowed, so that reading speed
  // stays out of them: even fourteen characters need just 3500 ms.
  const std::string twelve = "一二三四五六七八九十一二";  // 12 full-width characters
  const std::string thirteen = twelve + "三";
  const std::string fourteen = thirteen + "四";
  const std::string eight = "一二三四五六七八";
  // Each limit itself is still allowed. Eight characters in 1999 ms are 4.002 a second, which must
  // count as over although it would round to 4.0. An overlap is reported instead of a gap, not
  // along with it.
  const RuleCase cases[] = {
      // 8 characters at 4 a second need 2 s.
      {"reading speed under", {Row(0, 2001, eight)}, {}},
      {"reading speed at", {Row(0, 2000, eight)}, {}},
      {"reading speed over", {Row(0, 1999, eight)}, {ProblemKind::ReadingSpeed}},
      // 16 half-width letters are 8 characters too.
      {"half-width at", {Row(0, 2000, "abcdefghijklmnop")}, {}},
      {"half-width over", {Row(0, 1999, "abcdefghijklmnop")}, {ProblemKind::ReadingSpeed}},
      {"tags are not read", {Row(0, 2000, "<i>" + eight + "</i>")}, {}},
      {"line under", {Row(0, 7000, twelve)}, {}},
      {"line at", {Row(0, 7000, thirteen)}, {}},
      {"line over", {Row(0, 7000, fourteen)}, {ProblemKind::LineLength}},
      {"line over by a half", {Row(0, 7000, thirteen + "a")}, {ProblemKind::LineLength}},
      {"two lines", {Row(0, 7000, "a\r\nb")}, {}},
      {"three lines", {Row(0, 7000, "a\r\nb\r\nc")}, {ProblemKind::LineCount}},
      {"shortest under", {Row(0, 832, "a")}, {ProblemKind::TooShort}},
      {"shortest at", {Row(0, 833, "a")}, {}},
      {"longest at", {Row(0, 7000, "a")}, {}},
      {"longest over", {Row(0, 7001, "a")}, {ProblemKind::TooLong}},
      {"gap under", {Row(0, 1000, "a"), Row(1066, 2000, "b")}, {ProblemKind::Gap}},
      {"gap at", {Row(0, 1000, "a"), Row(1067, 2000, "b")}, {}},
      {"no gap", {Row(0, 1000, "a"), Row(1000, 2000, "b")}, {ProblemKind::Gap}},
      {"overlap", {Row(0, 1000, "a"), Row(999, 2000, "b")}, {ProblemKind::Overlap}},
      {"empty row", {Row(0, 1000, " <i></i> ")}, {ProblemKind::Empty}},
      {"no time to read", {Row(1000, 1000, "a")}, {ProblemKind::ReadingSpeed, ProblemKind::TooShort}},
  };
  for (const RuleCase& c : cases) {
    // The frame rate is passed in thousandths: 30000 is 30 frames a second.
    const auto problems = readability::CheckRows(ja, 30000, c.rows);
    // Whole lists are compared, so an extra problem fails a case just as a missing one does.
    EXPECT_EQ(KindsOf(problems, 0), c.first) << c.name;
  }
}

TEST(CheckRows, EnglishCountsEveryLetterAndGivesFiguresAndLimits) {
  const Rules en = readability::FindPreset("en")->rules;
  const std::string line42(42, 'a');
  // Row 0 has 42 letters and row 2 has 17 in one second, both exactly at a limit and so without a
  // problem. Row 1 breaks two rules and row 3 one, which makes the three problems expected.
  auto rows = std::vector{Row(0, 7000, line42, 2), Row(8000, 9000, line42 + "a", 2),
                          Row(10000, 11000, std::string(17, 'x'), 2), Row(12000, 12999, std::string(17, 'x'), 2)};
  const auto problems = readability::CheckRows(en, 25000, rows);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].row, 1);
  EXPECT_EQ(problems[0].kind, ProblemKind::ReadingSpeed);  // 43 letters in 1 s
  EXPECT_EQ(problems[0].figure, 430);
  EXPECT_EQ(problems[0].limit, 170);
  EXPECT_EQ(problems[1].kind, ProblemKind::LineLength);
  EXPECT_EQ(readability::FormatFigure(problems[1].kind, problems[1].figure), "43文字");
  EXPECT_EQ(readability::FormatFigure(problems[1].kind, problems[1].limit), "42文字");
  // 17 letters in 0.999 s: 17.1 a second, rounded up so that it never shows as 17.0.
  EXPECT_EQ(problems[2].row, 3);
  EXPECT_EQ(readability::FormatFigure(problems[2].kind, problems[2].figure), "17.1文字/秒");
}

TEST(LeastGap, IsTheFramesAtTheFrameRateRoundedUp) {
  Rules r;
  r.gapFrames = 2;
  // Two frames at 30 a second last 66.67 ms; rounding down to 66 would leave less than two frames.
  // At 25 they last exactly 80 ms, and at 23.976 they last 83.4, giving 84.
  EXPECT_EQ(readability::LeastGapMs(r, 30000), 67);
  EXPECT_EQ(readability::LeastGapMs(r, 25000), 80);
  EXPECT_EQ(readability::LeastGapMs(r, 23976), 84);
  // A rate of 0 gives no least gap instead of a division by zero.
  EXPECT_EQ(readability::LeastGapMs(r, 0), 0);
  // A rate set in the rules wins over the one passed in; 0 means that the rules set none.
  r.gapFrameRate = 25000;
  EXPECT_EQ(readability::GapFrameRate(r, 30000), 25000);
  r.gapFrameRate = 0;
  EXPECT_EQ(readability::GapFrameRate(r, 30000), 30000);
}

// The mends take the indexes of the rows they may change; this names every row from 0 to n - 1.
std::vector<std::size_t> All(std::size_t n) {
  std::vector<std::size_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

TEST(Mends, LengthenNoFurtherThanTheNextRowAllowsAndNeverMoveAStart) {
  const Rules ja = readability::FindPreset("ja")->rules;
  const auto rows = std::vector{
      Row(0, 500, "一二三四五六七八"),        // needs 2000 ms
      Row(10000, 10100, "a"),                 // needs the shortest, 833 ms
      Row(11000, 11500, "一二三四五六七八"),  // the next row starts at 12000: ends at 12000 - 67
      Row(12000, 14000, "一二"),              // long enough
      Row(20000, 20100, ""),                  // empty: left for removing
  };
  // The result lists just the rows whose end changes, so rows 3 and 4 are absent.
  const auto changes = readability::LengthenShortEnds(ja, 30000, rows, All(rows.size()));
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].row, 0u);
  EXPECT_EQ(changes[0].endMs, 2000);
  EXPECT_EQ(changes[1].row, 1u);
  EXPECT_EQ(changes[1].endMs, 10833);
  EXPECT_EQ(changes[2].row, 2u);
  // Eight characters would need an end at 13000, but the gap before the next row comes first:
  // 12000 - 67 = 11933, which leaves the row still read too fast.
  EXPECT_EQ(changes[2].endMs, 11933);
  // Only the rows chosen.
  const std::vector<std::size_t> second{1};
  EXPECT_EQ(readability::LengthenShortEnds(ja, 30000, rows, second).size(), 1u);
}

TEST(Mends, ShortenOverlapsAndOpenGapsByMovingEnds) {
  const Rules ja = readability::FindPreset("ja")->rules;
  const auto rows = std::vector{
      Row(0, 1500, "a"),     // overlaps the next by 500: ends at 1000 - 67
      Row(1000, 2000, "b"),  // 30 ms before the next: ends at 2030 - 67
      Row(2030, 3000, "c"),  // overlaps a row that starts before it: left alone
      Row(1000, 1010, "d"),  // 1 ms left before the next: 1030 - 67 is before its start
      Row(1030, 2000, "e"),
  };
  const auto overlaps = readability::ShortenOverlaps(ja, 30000, rows, All(rows.size()));
  ASSERT_EQ(overlaps.size(), 1u);
  EXPECT_EQ(overlaps[0].row, 0u);
  EXPECT_EQ(overlaps[0].endMs, 933);
  // Works on the same unmended rows: row 0 still overlaps here, yet OpenGaps leaves it to
  // ShortenOverlaps. Row 3 would have to end at 963, before its start at 1000, so it stays as it
  // is.
  const auto gaps = readability::OpenGaps(ja, 30000, rows, All(rows.size()));
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].row, 1u);
  EXPECT_EQ(gaps[0].endMs, 1963);
  // An overlap too short to leave the gap ends at the next start.
  const auto tight = std::vector{Row(0, 100, "a"), Row(50, 200, "b")};
  const auto t = readability::ShortenOverlaps(ja, 30000, tight, All(2));
  ASSERT_EQ(t.size(), 1u);
  // 50 - 67 lies before the row's start at 0, so the end goes to 50: the overlap is gone, though
  // no gap is opened.
  EXPECT_EQ(t[0].endMs, 50);
  // A row is empty when its text measures nothing, so a lone space and a lone tag both count.
  const auto empty = readability::EmptyRows(std::vector{Row(0, 1, "a"), Row(0, 1, " "), Row(0, 1, "{x}")}, All(3));
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(empty, (std::vector<std::size_t>{1, 2}));
}

}  // namespace
