// The muxer's SubRip reader and the SubRip-to-libass text conversion.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "encoding/encoding.h"
#include "muxer/overlay.h"
#include "muxer/subrip.h"

namespace {

using muxer::ParseSubRip;

// Times are in milliseconds and the text is UTF-8 with its lines joined by LF, whatever line ends
// the input used.
struct Expect {
  long long start, end;
  std::string text;
};

// One row of the table. The last two members default to 0, so a row that leaves them out still
// asserts that no block was passed over.
struct ReadCase {
  const char* name;
  std::string file;
  // An empty list selects the failing branch of the test, so a file that is read successfully has
  // to list at least one entry here.
  std::vector<Expect> entries;  // empty: the file fails
  // Compared only when entries is empty; in the other rows the value is not looked at.
  int failedLine;
  int skipped = 0;  // blocks passed over
  int firstSkippedLine = 0;
};

const std::string kA = "1\n00:00:01,000 --> 00:00:02,500\nHello\nWorld\n\n";
const std::string kB = "2\n00:00:03,000 --> 00:00:04,000\nSecond\n\n";

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. It makes reports show the case name rather than a dump of the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, GivesTheEntriesOrTheFailingLine) {
  const ReadCase& c = GetParam();
  muxer::SubRipResult r = ParseSubRip(c.file);
  if (c.entries.empty()) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedLine, c.failedLine);
    return;
  }
  ASSERT_TRUE(r.ok) << "failed at line " << r.failedLine;
  EXPECT_EQ(r.skipped, c.skipped);
  EXPECT_EQ(r.firstSkippedLine, c.firstSkippedLine);
  // Fatal, because the loop indexes both lists by the expected count.
  ASSERT_EQ(r.entries.size(), c.entries.size());
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    EXPECT_EQ(r.entries[i].startMs, c.entries[i].start) << i;
    EXPECT_EQ(r.entries[i].endMs, c.entries[i].end) << i;
    EXPECT_EQ(r.entries[i].text, c.entries[i].text) << i;
  }
}

const std::vector<Expect> kAB = {{1000, 2500, "Hello\nWorld"}, {3000, 4000, "Second"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTable,
    ::testing::Values(
        ReadCase{"LfEnds", kA + kB, kAB, 0},
        ReadCase{"CrLfEnds",
                 "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\nWorld\r\n\r\n2\r\n00:00:03,000 --> "
                 "00:00:04,000\r\nSecond\r\n\r\n",
                 kAB, 0},
        ReadCase{"BlankLinesBetweenAndAround", "\n \t\n" + kA + "\n  \n" + kB + "\n\n", kAB, 0},
        ReadCase{"LastBlockWithoutEmptyLine", kA + "2\n00:00:03,000 --> 00:00:04,000\nSecond\n", kAB, 0},
        ReadCase{"LastBlockWithoutLineEnd", kA + "2\n00:00:03,000 --> 00:00:04,000\nSecond", kAB, 0},
        ReadCase{"ShortFieldsAndOtherSeparator", "7\n0:0:1,5 -> 0:0:2,50\nx\n\n", {{1005, 2050, "x"}}, 0},
        ReadCase{
            "SpacesOnlyLineIsText", "1\n00:00:01,000 --> 00:00:02,000\na\n  \nb\n\n", {{1000, 2000, "a\n  \nb"}}, 0},
        ReadCase{"TwoEmptyLinesGiveEmptyText",
                 "1\n00:00:01,000 --> 00:00:02,000\n\n\n" + kB,
                 {{1000, 2000, ""}, {3000, 4000, "Second"}},
                 0},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF" + kA, {{1000, 2500, "Hello\nWorld"}}, 0},
        ReadCase{"DataEndsAtControlZ", kA + "\x1A" + kB, {{1000, 2500, "Hello\nWorld"}}, 0},
        // The forms other readers take.
        ReadCase{
            "DotBeforeMilliseconds", kA + "\n2\n00:00:03.000 --> 00:00:04,000\nx\n\n", {kAB[0], {3000, 4000, "x"}}, 0},
        ReadCase{"TabInsteadOfSpace", "1\n00:00:01,000\t--> 00:00:02,000\nx\n\n", {{1000, 2000, "x"}}, 0},
        ReadCase{"TrailingBytesAfterEnd", "1\n00:00:01,000 --> 00:00:02,000 X1:5\nx\n\n", {{1000, 2000, "x"}}, 0},
        ReadCase{"IndexWithSpace", kA + "2 \n00:00:03,000 --> 00:00:04,000\nx\n\n", {kAB[0], {3000, 4000, "x"}}, 0},
        ReadCase{"NoIndexLines",
                 "00:00:01 --> 00:00:02,5\nx\n\n00:00:03,000 --> 00:00:04,000\ny\n",
                 {{1000, 2005, "x"}, {3000, 4000, "y"}},
                 0},
        // Blocks that cannot be read are passed over, and counted.
        ReadCase{"IndexWithoutTiming", kA + "\n2\n", {kAB[0]}, 0, 1, 7},
        ReadCase{"NegativeTime", "1\n-00:00:01,000 --> 00:00:02,000\nx\n\n" + kB, {kAB[1]}, 0, 1, 1},
        ReadCase{"NoEntries", "\n\n  \n", {}, 0}, ReadCase{"EmptyFile", "", {}, 0}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(SubRipEncoding, FoundAsTheEditorFindsItAndHandedOnAsUtf8) {
  // "日本語の字幕 / 二行目です" in CP932, and the same in UTF-8, UTF-16 and with a mark.
  const std::string sjis =
      "1\r\n00:00:00,500 --> 00:00:01,200\r\nHello, world\r\n\r\n"
      "2\r\n00:00:02,000 --> 00:00:02,600\r\n\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x8e\x9a\x96\x8b\r\n"
      "\x93\xf1\x8d\x73\x96\xda\x82\xc5\x82\xb7\r\n";
  const std::string utf8 =
      "1\n00:00:00,500 --> 00:00:01,200\nHello, world\n\n"
      "2\n00:00:02,000 --> 00:00:02,600\n日本語の字幕\n二行目です\n";
  // The mark FF FE announces little-endian, so the code units appended after it must have their
  // low byte first.
  std::string utf16 = "\xFF\xFE";
  for (char c : subfiles::EncodeUtf16(utf8, false)) utf16.push_back(c);
  const struct {
    const char* name;
    std::string bytes;
    const char* encoding;
  } cases[] = {
      {"CP932", sjis, "Shift_JIS (CP932)"},
      {"UTF-8", utf8, "UTF-8"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, "UTF-8 (BOM)"},
      {"UTF-16LE", utf16, "UTF-16LE (BOM)"},
  };
  for (const auto& c : cases) {
    muxer::SubRipResult r = ParseSubRip(c.bytes);
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.encoding, c.encoding) << c.name;
    ASSERT_EQ(r.entries.size(), 2u) << c.name;
    // The second entry is the one compared because the first is plain ASCII, whose bytes are the
    // same in CP932 and UTF-8 and would not reveal a wrong choice.
    EXPECT_EQ(r.entries[1].text, "日本語の字幕\n二行目です") << c.name;
    EXPECT_EQ(r.entries[1].startMs, 2000) << c.name;
  }
}

// Files from Windows and DOS in single-byte code pages, some so short that the
// detector names a wrong one: each text reaches libass as its own characters.
TEST(SubRipEncoding, LegacyCodePagesGiveTheirOwnCharacters) {
  // Number and timing are pure ASCII, so the text's bytes are the sole evidence of the code page.
  const std::string timing = "1\r\n00:00:01,000 --> 00:00:02,000\r\n";
  const struct {
    const char* name;
    std::string text;  // the bytes of the file's one text
    const char* utf8;
  } cases[] = {
      {"Windows-1252", "You\x92re late, Fran\xE7ois.", "You’re late, François."},
      {"Windows-1252, one letter", "Fran\xE7ois", "François"},
      {"Windows-1252, one quote", "You\x92re", "You’re"},
      {"ISO-8859-2", "P\xF8\xEDli\xB9 \xBEluou\xE8k\xFD k\xF9\xF2, za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1",
       "Příliš žluoučký kůň, zażółć gęślą"},
      {"ISO-8859-8", "\xF9\xEC\xE5\xED, \xEE\xE4 \xF9\xEC\xE5\xEE\xEA?", "שלום, מה שלומך?"},
      {"IBM866", "\x8F\xE0\xA8\xA2\xA5\xE2, \xAA\xA0\xAA \xA4\xA5\xAB\xA0?", "Привет, как дела?"},
  };
  for (const auto& c : cases) {
    muxer::SubRipResult r = ParseSubRip(timing + c.text + "\r\n\r\n");
    ASSERT_TRUE(r.ok) << c.name;
    ASSERT_EQ(r.entries.size(), 1u) << c.name;
    // The reported encoding is printed but not asserted: what counts is that the characters come
    // out right.
    EXPECT_EQ(r.entries[0].text, c.utf8) << c.name << " read as " << r.encoding;
  }
}

TEST(SubRipEncoding, AByteOrderMarkBeforeBytesThatAreNotUtf8) {
  // The literal is split after \xE1 because a hex escape takes every hex digit that follows, and
  // would swallow the "de" of "des".
  muxer::SubRipResult r = ParseSubRip(
      "\xEF\xBB\xBF"
      "1\n00:00:01,000 --> 00:00:02,000\ntir\xE1"
      "des \xE6\x97\xA5\n\n");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.encoding, "UTF-8 (BOM)");
  // E1 opens a three-byte sequence, but "d" cannot continue it, so that one byte becomes "?".
  // Reading resumes at the "d", and the valid E6 97 A5 still gives its character. The mark settles
  // the encoding despite the bad byte.
  EXPECT_EQ(r.entries[0].text, "tir?des 日");
}

TEST(SubRipTimes, BeyondTheEditorsRangeArePassedOver) {
  // The editor passes over a time past 2^31 - 1 ms; so does the muxer, at that block.
  muxer::SubRipResult r = ParseSubRip(kA + "\n2\n99999:00:00,000 --> 99999:00:01,000\nx\n\n");
  // A block passed over does not make the read fail as long as another entry was read.
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(r.firstSkippedLine, 7);
  // 596 h 31 min 23.647 s is exactly 2^31 - 1 ms, the largest time accepted. The end, 360000000 +
  // 1234, shows that a milliseconds field may exceed 999, and that an end earlier than its start
  // is kept.
  r = ParseSubRip("1\n596:31:23,647 --> 100:00:00,1234\nx\n\n");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.entries[0].startMs, 2147483647);
  EXPECT_EQ(r.entries[0].endMs, 360001234);
}

TEST(SubRipText, LongTextIsCutWholeCharactersAt2047Bytes) {
  std::string line;
  for (int i = 0; i < 1000; ++i) line += "あ";  // 3000 bytes
  // The block after the long text shows that the part cut off is dropped and not taken for the
  // start of another entry.
  muxer::SubRipResult r = ParseSubRip("1\n00:00:01,000 --> 00:00:02,000\n" + line + "\n\n" + kB);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.entries.size(), 2u);
  // Each character takes 3 bytes and 682 * 3 = 2046; a 683rd would need 2049, past the limit of
  // 2047.
  EXPECT_EQ(r.entries[0].text.size(), 2046u);  // 682 whole characters
  EXPECT_EQ(r.cut, 1);
  EXPECT_TRUE(subfiles::IsValidUtf8(r.entries[0].text));
  EXPECT_EQ(r.entries[1].text, "Second");
}

TEST(SubRipText, AssTextEscapesAndTags) {
  // ASS writes colours blue first, so #FF8000 turns into 0080FF. A literal backslash is followed
  // by U+2060, an invisible word joiner, so that "\New" is not taken for the line break \N. A font
  // tag without a colour opens nothing, yet its closing tag still writes {\c}. Angle brackets that
  // form no tag stay as text.
  struct {
    std::string in, out;
  } cases[] = {
      {"a\nb", "a\\Nb"},
      {"{x}", "\\{x\\}"},
      {"C:\\New", "C:\\\xE2\x81\xA0New"},
      {"<i>x</i> <B>y</B>", "{\\i1}x{\\i0} {\\b1}y{\\b0}"},
      {"<font color=\"#FF8000\">r</font>", "{\\c&H0080FF&}r{\\c}"},
      {"<font face=\"x\">f</font>", "f{\\c}"},
      {"a < b > c", "a < b > c"},
  };
  for (const auto& c : cases) EXPECT_EQ(muxer::SubRipToAssText(c.in), c.out) << c.in;
}

}  // namespace
