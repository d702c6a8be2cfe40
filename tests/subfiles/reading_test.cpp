// Format detection, the text stream and both readers, on bytes in memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "formats/microdvd.h"
#include "formats/reading.h"
#include "formats/subrip.h"
#include "formats/subtitle_format.h"
#include "subfiles/opening.h"
#include "tests/subfiles/support.h"
#include "timetext/time_text.h"

namespace {

using subfiles_test::Entry;
using subfiles_test::ReadBytes;

// ---- Detection ---------------------------------------------------------------

struct DetectionCase {
  const char* name;
  std::string bytes;
  const subfiles::SubtitleFormat* kind;
};

TEST(DetectFormatOfBytes, FirstLineDecides) {
  const std::string longLine(4096, 'x');
  const std::string group = "{1}{2}";
  const std::vector<DetectionCase> cases = {
      {"1 LF", "1\n00:00:01,000", subfiles_test::kSubRip},
      {"1 CR LF", "1\r\n", subfiles_test::kSubRip},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "1\n",
       nullptr},
      {"blank first line", "\n1\n", nullptr},
      {"space before 1", " 1\n", nullptr},
      {"space after 1", "1 \n", nullptr},
      {"first index 2", "2\n", nullptr},
      {"first index 01", "01\n", nullptr},
      {"CR CR LF", "1\r\r\n", nullptr},
      {"groups and text", "{10}{20}Hello\n", subfiles_test::kMicroDvd},
      {"groups alone", "{10}{20}\r\n", subfiles_test::kMicroDvd},
      {"third group and 0x1A", "{1}{2}{3}\x1a\n", subfiles_test::kMicroDvd},
      {"one group", "{10}\n", nullptr},
      {"empty first group", "{}{20}\n", nullptr},
      {"empty second group", "{10}{}\n", nullptr},
      {"space between groups", "{10} {20}\n", nullptr},
      {"letter in group", "{1a}{20}\n", nullptr},
      {"square opener", "[10]{20}\n", nullptr},
      {"negative frame", "{-1}{20}\n", nullptr},
      {"zero byte in group", std::string("{1\0}{2}\n", 8), nullptr},
      {"empty file", "", nullptr},
      {"only 1", "1", nullptr},
      {"1 and CR", "1\r", nullptr},
      {"no line end in 4096 bytes", longLine + "\n", nullptr},
      {"LF at byte 4095", group + std::string(4095 - group.size(), 'x') + "\n", subfiles_test::kMicroDvd},
      {"LF at byte 4096", group + std::string(4096 - group.size(), 'x') + "\n", nullptr},
      {"CR at byte 4095, LF beyond", group + std::string(4095 - group.size(), 'x') + "\r\n", nullptr},
      // A SubRip file begins with a block as the reader reads one.
      {"first index 421, timing", "421\r\n00:31:37,894 --> 00:31:39,928\r\n", subfiles_test::kSubRip},
      {"first index 0, timing with a tail", "0\n00:00:01,000 --> 00:00:02,000 X1:1 X2:2\n", subfiles_test::kSubRip},
      {"spaces around the first index", " 2 \n00:00:01,000 --> 00:00:02,000\n", subfiles_test::kSubRip},
      {"no index: a timing line first", "00:01:39 --> 00:01:41,04\n(deep rumbling)\n", subfiles_test::kSubRip},
      {"no index, dots", "00:00:00.000 --> 00:00:03.766\r\n", subfiles_test::kSubRip},
      {"index 2, then no timing", "2\nhello\n", nullptr},
      {"timing line without its LF", "00:00:01,000 --> 00:00:02,000", nullptr},
      {"negative first time", "-00:00:01,000 --> 00:00:02,000\n", nullptr},
  };
  for (const DetectionCase& c : cases) {
    EXPECT_EQ(subfiles::DetectFormatOfBytes(c.bytes.data(), c.bytes.size()), c.kind) << c.name;
  }
}

TEST(DetectFileFormat, ReadsTheFileAndRefusesWhatCannotBeRead) {
  subfiles_test::TempDir dir;
  subfiles_test::WriteFile(dir.File("a.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n\r\n");
  subfiles_test::WriteFile(dir.File("a.sub"), "{1}{2}x\n");
  EXPECT_EQ(subfiles::DetectFileFormat(dir.File("a.srt")), subfiles_test::kSubRip);
  EXPECT_EQ(subfiles::DetectFileFormat(dir.File("a.sub")), subfiles_test::kMicroDvd);
  EXPECT_EQ(subfiles::DetectFileFormat(dir.File("missing.srt")), nullptr);
  EXPECT_EQ(subfiles::DetectFileFormat(dir.path().string()), nullptr);
  ASSERT_EQ(::mkfifo(dir.File("pipe.srt").c_str(), 0600), 0);
  EXPECT_EQ(subfiles::DetectFileFormat(dir.File("pipe.srt")), nullptr);  // no writer: no wait
}

// The ending is either all lower or all upper case; mixed case is refused. Dots in folder names do
// not matter, a name that is nothing but the extension counts, and the extension must be the very
// end: a trailing space or ".bak" rules it out.
TEST(HasSubtitleExtension, SixExactEndings) {
  for (const char* yes : {"a.sub", "a.SUB", "a.srt", "a.SRT", "a.txt", "a.TXT", ".srt", "/x/y.z/b.srt"}) {
    EXPECT_TRUE(subfiles::HasSubtitleExtension(yes)) << yes;
  }
  for (const char* no : {"x.Srt", "a.sRT", "a.ass", "srt", "", "a.srt ", "a.srt.bak"}) {
    EXPECT_FALSE(subfiles::HasSubtitleExtension(no)) << no;
  }
}

// ---- Text stream ----------------------------------------------------------------

std::vector<std::string> Lines(subfiles::TextReader* r, std::vector<std::int64_t>* numbers = nullptr) {
  // Reads to the end of the data, which ReadLine reports as length 0. A blank line is no end,
  // since it arrives as "\n" with length 1.
  std::vector<std::string> out;
  char line[subfiles::kLineBufferSize];
  while (int n = subfiles::ReadLine(r, line)) {
    // The terminator comes on top of the n bytes, so the buffer must have room for a full piece of
    // 4095 bytes and one byte more.
    EXPECT_EQ(line[n], '\0');
    // The length is given explicitly because a line may contain zero bytes, at which a copy made
    // from the pointer alone would end.
    out.emplace_back(line, static_cast<std::size_t>(n));
    // Taken straight after the read that set it, because the next ReadLine may move it on.
    if (numbers) numbers->push_back(r->lastLine);
  }
  return out;
}

TEST(TextReader, DropsCrEndsAtCtrlZAndSplitsLongLines) {
  const std::string bytes = "a\rb\r\n\r\r\nlast\r" + std::string(5000, 'y') +
                            "\nz\x1a"
                            "after\n";
  subfiles::TextReader r;
  subfiles::OpenMemoryReader(&r, bytes.data(), bytes.size());
  std::vector<std::int64_t> numbers;
  std::vector<std::string> lines = Lines(&r, &numbers);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "ab\n");
  EXPECT_EQ(lines[1], "\n");
  EXPECT_EQ(lines[2], "last" + std::string(4091, 'y'));  // 4095 bytes, no LF
  EXPECT_EQ(lines[3], std::string(909, 'y') + "\n");
  EXPECT_EQ(lines[4], "z");
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 3, 4}));
}

// The text-stream rules, one byte at a time.
std::vector<std::string> ReferenceLines(const std::string& bytes) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : bytes) {
    if (c == '\x1a') break;
    // A CR is dropped before it is counted, so it takes up none of the 4095 bytes of a piece.
    if (c == '\r') continue;
    cur += c;
    // The LF counts as one of the 4095 bytes. 4094 bytes and an LF make one full piece, while 4095
    // bytes and an LF make two, the second being "\n" alone.
    if (c == '\n' || cur.size() == 4095) {
      out.push_back(cur);
      cur.clear();
    }
  }
  // Data that stops without an LF, at its end or at a 0x1A, still gives its last line; nothing is
  // added when the last piece was already complete.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

TEST(TextReader, MatchesTheRulesOnRandomBytes) {
  // A fixed seed makes the same bytes in every run, so a round number in a failure is enough to
  // repeat it.
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  // Line ends and the bytes the stream drops or stops at, then the others: among
  // them low bytes that are none of those and bytes around the 0x1B a scan looks for.
  const char pool[] = {'\r', '\n', '\0', 'a', 'b', ' ', '\x83', '|', '\t', '\x19', '\x1b', '\x1c', '\xff'};
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    std::size_t size = next() % 20000;
    // From 1 to 6000, never 0, as it is the divisor below. Large values make lines that outgrow
    // one piece of 4095 bytes, small ones make data crowded with line ends.
    int lineLength = static_cast<int>(next() % 6000) + 1;
    for (std::size_t i = 0; i < size; ++i) {
      std::uint32_t v = next();
      // On average one byte in lineLength comes from the first three of the pool (CR, LF, zero),
      // the others from the ten after them, indexes 3 to 12. The shift skips the low bits of the
      // generator, which repeat with a short period.
      bytes += (v >> 8) % static_cast<std::uint32_t>(lineLength) == 0 ? pool[v % 3] : pool[3 + v % 10];
    }
    // The pool has no 0x1A, so the other rounds are read to their full size. In every tenth round
    // the bytes after the mark must not show up in any line.
    if (round % 10 == 0) bytes += '\x1a' + std::string("after");
    subfiles::TextReader r;
    subfiles::OpenMemoryReader(&r, bytes.data(), bytes.size());
    ASSERT_EQ(Lines(&r), ReferenceLines(bytes)) << "round " << round;
  }
}

TEST(TextReader, FileReadsLikeMemoryAcrossReadBlocks) {
  // Lines of varied length, CR LF, some CR-only bytes, over several 1 MiB blocks: a
  // file large enough to be read ahead on a thread of its own. Then the same bytes
  // with a 0x1A part-way, where the reading stops with a read ahead under way.
  std::string bytes;
  // The length changes with i, so line ends fall at ever different places relative to the block
  // edges. Each thousandth step adds a line of 5000 bytes, which has to be split into pieces as
  // well.
  for (int i = 0; bytes.size() < 9'500'000; ++i) {
    bytes += std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'a' + i % 26);
    bytes += (i % 5 == 0) ? "\r\r\n" : "\r\n";
    if (i % 1000 == 0) bytes += std::string(5000, 'q') + "\n";
  }
  subfiles_test::TempDir dir;
  // The first value equals the size, so no byte is replaced and the whole file is read. The second
  // leaves some 3.5 million bytes behind the mark.
  for (const std::size_t stop : {bytes.size(), std::size_t{6'000'000}}) {
    SCOPED_TRACE(stop);
    std::string file = bytes;
    // Replaced in place, not cut off: the file keeps its size, and there is still data to read
    // ahead when the lines end.
    if (stop < file.size()) file[stop] = '\x1a';
    subfiles_test::WriteFile(dir.File("big.txt"), file);
    subfiles::TextReader fromFile;
    ASSERT_TRUE(subfiles::OpenTextReader(&fromFile, dir.File("big.txt")));
    subfiles::TextReader fromMemory;
    subfiles::OpenMemoryReader(&fromMemory, file.data(), file.size());
    std::vector<std::string> a = Lines(&fromFile);
    std::vector<std::string> b = Lines(&fromMemory);
    EXPECT_FALSE(fromFile.failed);
    subfiles::CloseTextReader(&fromFile);
    subfiles::CloseTextReader(&fromMemory);
    EXPECT_EQ(a.size(), b.size());
    // Compared as a bool, so that a mismatch does not print the contents of two very long lists;
    // the sizes above give a first hint.
    EXPECT_TRUE(a == b);
  }
}

// ---- Readers: lines in, entries out -------------------------------------------------

struct ReaderCase {
  const char* name;
  std::string bytes;
  // What is handed over before the load ends. Entries ahead of a bad line are kept, so a case can
  // list entries and a stop line together.
  std::vector<Entry> entries;
  std::int64_t stoppedLine;  // 0: the load completes
};

void CheckCases(const subfiles::SubtitleFormat* kind, const std::vector<ReaderCase>& cases,
                std::int32_t frameRate = 29971) {
  for (const ReaderCase& c : cases) {
    subfiles_test::Loaded got = ReadBytes(kind, c.bytes, frameRate);
    EXPECT_EQ(got.entries, c.entries) << c.name;
    EXPECT_EQ(got.outcome.complete, c.stoppedLine == 0) << c.name;
    EXPECT_EQ(got.outcome.stoppedLine, c.stoppedLine) << c.name;
    EXPECT_EQ(got.outcome.entries, static_cast<std::int64_t>(got.entries.size())) << c.name;
  }
}

TEST(MicroDvdReader, LinesGiveEntries) {
  const std::string zeros(200, '0');
  CheckCases(subfiles_test::kMicroDvd,
             {
                 {"worked example", "{150}{200}Hello|World\n", {{"00:00:05.004", "00:00:06.673", "Hello\r\nWorld"}}, 0},
                 {"zero frames, empty text", "{0}{0}\n", {{"00:00:00.000", "00:00:00.000", ""}}, 0},
                 {"no text and no LF at the end", "{0}{0}", {{"00:00:00.000", "00:00:00.000", ""}}, 0},
                 {"zero byte right after the groups",
                  std::string("{0}{0}\0x\n", 9),
                  {{"00:00:00.000", "00:00:00.000", ""}},
                  0},
                 {"empty groups are frame 0",
                  "{1}{2}a\n{}{}\n",
                  {{"00:00:00.033", "00:00:00.066", "a"}, {"00:00:00.000", "00:00:00.000", ""}},
                  0},
                 {"openers not examined", "[150}(200}Hi\n", {{"00:00:05.004", "00:00:06.673", "Hi"}}, 0},
                 {"opener is the first digit", "150}{200}x\n", {{"00:00:01.668", "00:00:06.673", "x"}}, 0},
                 {"frame-rate line is an entry", "{1}{1}23.976\n", {{"00:00:00.033", "00:00:00.033", "23.976"}}, 0},
                 {"double bar", "{10}{20}a||b\n", {{"00:00:00.333", "00:00:00.667", "a\r\n\r\nb"}}, 0},
                 {"third group is text", "{10}{20}{y:i}b\n", {{"00:00:00.333", "00:00:00.667", "{y:i}b"}}, 0},
                 {"CR LF and no final LF",
                  "{1}{2}a|b\r\n{3}{4}c",
                  {{"00:00:00.033", "00:00:00.066", "a\r\nb"}, {"00:00:00.100", "00:00:00.133", "c"}},
                  0},
                 {"blank lines skipped",
                  "\n{1}{2}a\n\n \t\n{3}{4}b\n\n  \n",
                  {{"00:00:00.033", "00:00:00.066", "a"}, {"00:00:00.100", "00:00:00.133", "b"}},
                  0},
                 {"0x1A ends the data", "{1}{2}a\n\x1a{3}{4}b\n", {{"00:00:00.033", "00:00:00.066", "a"}}, 0},
                 {"space in a group", "{1}{2}a\n{1 0}{20}x\n{3}{4}b\n", {{"00:00:00.033", "00:00:00.066", "a"}}, 2},
                 {"letter in a group", "{1}{2}a\n\n{10}{2a}x\n", {{"00:00:00.033", "00:00:00.066", "a"}}, 3},
                 {"plain text line", "{1}{2}a\nhello\n", {{"00:00:00.033", "00:00:00.066", "a"}}, 2},
                 {"closer first", "}1}{2}x\n", {}, 1},
                 {"one group", "{1}x\n", {}, 1},
                 {"negative frame", "{-1}{2}x\n", {}, 1},
                 {"many leading zeros", "{" + zeros + "150}{200}x\n", {{"00:00:05.004", "00:00:06.673", "x"}}, 0},
                 {"frame past 32 bits", "{2147483648}{1}x\n", {}, 1},
                 {"largest 32-bit frame, time too long", "{2147483647}{1}x\n", {}, 1},
                 {"time below 2^31 ms", "{64000000}{64000000}x\n", {{"593:09:57.550", "593:09:57.550", "x"}}, 0},
                 {"time past 2^31 ms", "{1}{2}a\n{65000000}{65000000}x\n", {{"00:00:00.033", "00:00:00.066", "a"}}, 2},
             });
}

// Frames of every length up to ten digits, each ended by the closer or by a byte that
// is no digit, with and without eight bytes after the digits (the frame is read a word
// at a time only when the line goes on that far).
TEST(MicroDvdReader, FramesOfEveryLengthAndTheBytesAroundDigits) {
  const std::string digits = "9876543210";
  for (std::size_t length = 0; length <= digits.size(); ++length) {
    const std::string frame = digits.substr(0, length);
    const std::int64_t value = frame.empty() ? 0 : std::stoll(frame);
    char time[32];
    std::string expected;
    if (value * 1000000 < (std::int64_t{1} << 31) * 29971) {
      expected.assign(time, entries::FormatDotTimeText(
                                entries::FrameToMilliseconds(static_cast<std::int32_t>(value), 29971), time));
    }
    for (const std::string tail : {"", "x", "0123456789abcdef"}) {
      SCOPED_TRACE(frame + "/" + tail);
      subfiles_test::Loaded got = ReadBytes(subfiles_test::kMicroDvd, "{" + frame + "}{" + frame + "}" + tail);
      if (expected.empty()) {
        EXPECT_TRUE(got.entries.empty());
        EXPECT_EQ(got.outcome.stoppedLine, 1);
      } else {
        ASSERT_EQ(got.entries.size(), 1u);
        EXPECT_EQ(got.entries[0], (Entry{expected, expected, tail}));
      }
    }
  }
  // A byte just outside '0'-'9', or one whose high nibble is 3, or one that carries
  // when 6 is added, between digits and the closer.
  for (const char bad : {'/', ':', '?', ' ', '\x06', '\xc3', '\xfa', '\xff'}) {
    for (const std::string tail : {"", "abcdefgh"}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(static_cast<unsigned char>(bad)) << "/" << tail);
      subfiles_test::Loaded got = ReadBytes(subfiles_test::kMicroDvd, std::string("{12") + bad + "}{1}" + tail);
      EXPECT_TRUE(got.entries.empty());
      EXPECT_EQ(got.outcome.stoppedLine, 1);
      got = ReadBytes(subfiles_test::kMicroDvd, std::string("{1}{") + bad + "2}" + tail);
      EXPECT_TRUE(got.entries.empty());
    }
  }
}

// A line of 24 bytes or more whose two groups end within its first 24 is read from
// one look at those bytes; any other line a byte run at a time. Random lines made of
// the bytes that matter, read whole and cut to 23 bytes (so that the groups are read
// the other way), must agree wherever the groups end within the cut.
TEST(MicroDvdReader, GroupsReadAtOnceAgreeWithTheByteByByteReading) {
  const entries::FrameDivider rate = entries::MakeFrameDivider(23976);
  // Braces and digits are repeated to make them likelier. With bytes drawn evenly, two well-formed
  // groups would hardly ever come up.
  const std::string alphabet = "{}{}0123456789012345678901234567890x/:\xff";
  std::mt19937 random(20261220);
  int readAtOnce = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string line(24 + random() % 8, ' ');
    for (char& c : line) c = alphabet[random() % alphabet.size()];
    if (random() % 2) line[0] = '{';
    // Each reading writes its texts into buffers of its own; with shared ones the second would
    // overwrite the first and the comparison would prove nothing.
    char start[32], end[32], cutStart[32], cutEnd[32];
    subfiles::EntryTimes whole{start, end, 0, 0}, cut{cutStart, cutEnd, 0, 0};
    std::size_t wholeText = 0, cutText = 0;
    const bool wholeOk = subfiles::microdvd::ReadEntryTimes(line, rate, &whole, &wholeText);
    // 23 bytes is one short of what the single look needs, so this call has to take the other way
    // on the same leading bytes.
    const bool cutOk = subfiles::microdvd::ReadEntryTimes(std::string_view(line).substr(0, 23), rate, &cut, &cutText);
    SCOPED_TRACE(line);
    if (cutOk) {
      ++readAtOnce;
      ASSERT_TRUE(wholeOk);
      EXPECT_EQ(wholeText, cutText);
      EXPECT_EQ(std::string_view(start, whole.startLength), std::string_view(cutStart, cut.startLength));
      EXPECT_EQ(std::string_view(end, whole.endLength), std::string_view(cutEnd, cut.endLength));
    } else if (wholeOk) {
      // The cut may fail where the whole line succeeds only if the second group ends beyond the
      // cut. With its closer at offset 23, the text starts at 24.
      ASSERT_GT(wholeText, 23u);
    }
  }
  EXPECT_GT(readAtOnce, 1000);  // the cases looked for do come up
}

// The MicroDVD load as the reader steps make it a line at a time: ReadLine, the
// times, the text. The load loop reads usual lines where they stand in the stream's
// buffer instead, and must give the same entries and outcome.
subfiles_test::Loaded ReadLineByLine(const std::string& bytes, std::int32_t frameRate, subfiles::CharRules rules) {
  subfiles_test::Loaded out;
  subfiles::TextReader r;
  subfiles::OpenMemoryReader(&r, bytes.data(), bytes.size());
  const entries::FrameDivider rate = entries::MakeFrameDivider(frameRate);
  char line[subfiles::kLineBufferSize];
  char start[entries::kTimeTextSize], end[entries::kTimeTextSize];
  subfiles::TextHolder holder;
  holder.rules = rules;
  for (;;) {
    const int n = subfiles::ReadLine(&r, line);
    if (n == 0) {
      out.outcome.complete = !r.failed;
      break;
    }
    if (subfiles::IsBlankLine(std::string_view(line, static_cast<std::size_t>(n)))) continue;
    const std::string_view first(line, static_cast<std::size_t>(r.textLength));
    subfiles::ClearText(&holder);
    subfiles::EntryTimes times{start, end, 0, 0};
    std::size_t textStart = 0;
    if (!subfiles::microdvd::ReadEntryTimes(first, rate, &times, &textStart)) {
      out.outcome.stoppedLine = r.lastLine;
      break;
    }
    const std::string_view text = subfiles::microdvd::ReadEntryText(first, textStart, &holder);
    out.outcome.cut += holder.full;
    out.entries.push_back(
        Entry{std::string(start, times.startLength), std::string(end, times.endLength), std::string(text)});
    ++out.outcome.entries;
  }
  subfiles::CloseTextReader(&r);
  return out;
}

// "{a}{b}", built piece by piece (GCC 12 warns falsely of overlap in Release when a
// literal is added to a string).
std::string Groups(std::uint64_t a, std::uint64_t b) {
  std::string groups = "{";
  groups += std::to_string(a);
  groups += "}{";
  groups += std::to_string(b);
  groups += '}';
  return groups;
}

void ExpectSameLoad(const std::string& bytes, std::int32_t frameRate, subfiles::CharRules rules) {
  const subfiles_test::Loaded want = ReadLineByLine(bytes, frameRate, rules);
  const subfiles_test::Loaded got = ReadBytes(subfiles_test::kMicroDvd, bytes, frameRate, rules);
  ASSERT_EQ(got.entries, want.entries);
  EXPECT_EQ(got.outcome.complete, want.outcome.complete);
  EXPECT_EQ(got.outcome.stoppedLine, want.outcome.stoppedLine);
  EXPECT_EQ(got.outcome.entries, want.outcome.entries);
  EXPECT_EQ(got.outcome.cut, want.outcome.cut);
}

// Each line of the cases read where it stands in the buffer: followed by a long usual
// entry, so that the buffer holds more than the line, and last, with nothing after it.
TEST(MicroDvdReader, LinesReadInTheBufferReadAsLineByLine) {
  const std::string after = "{7}{8}" + std::string(40, 'z') + "\r\n";
  const std::vector<std::string> lines = {
      "{150}{200}Hello|World\r\n",
      "{1}{2}\n",
      "{1}{2}",
      "{1234567}{1234615}I always wanted to leave my country\r\n",
      "{12345678}{12345678}eight digits each\n",
      "{123456789}{1}nine digits\n",
      "{1}{2}a\rb\r\n",                 // a CR inside, which the stream drops
      "{1}{2}a\r\r\n",                  // CR CR LF
      "{1}{2}a\tb\n",                   // a tab
      std::string("{1}{2}a\0b\n", 11),  // a zero byte ends the line's text
      "{1}{2}a\x1a{3}{4}b\n",           // 0x1A ends the data
      "\n",
      "\r\n",
      "  \t\r\n",
      " x\n",
      std::string(" \0\n", 3),
      "{1}\n5}{6}x\n",  // the window sees a closer in the next line
      "{1}{2\n}{3}\n",
      "{12\n}{1}x\n",
      "|1}|2}bars as openers|x\n",
      "{1}{2}" + std::string(2046, 'a') + "|b\n",
      "{1}{2}" + std::string(2047, 'a') + "\n",
      "{1}{2}" + std::string(3990, 'a') + "\r\n",
      "{1}{2}" + std::string(3994, 'a') + "\r\n",
      "{1}{2}" + std::string(4088, 'a') + "\n",
      "{1}{2}" + std::string(4089, 'a') + "\r\n",
      "{1}{2}" + std::string(5000, 'a') + "\n",
      "{1 0}{20}x\n",
      "}1}{2}x\n",
      "{2147483647}{1}x\n",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(line.substr(0, 40)) << " (" << line.size() << " bytes)");
    ExpectSameLoad(after + line + after + after, 23976, subfiles::CharRules::Utf8);
    ExpectSameLoad(after + line, 23976, subfiles::CharRules::Utf8);
    ExpectSameLoad(line + after, 25000, subfiles::CharRules::ShiftJis);
  }
}

// Random files of lines made of the bytes that matter to the stream and the reader.
TEST(MicroDvdReader, RandomLinesReadInTheBufferReadAsLineByLine) {
  const std::string alphabet =
      "{}{}{}0123456789012345|\r\n\n\t \x1a\xe3\x81\x82"
      "ab";
  std::mt19937 random(20270103);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const int lines = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < lines; ++i) {
      // Mostly entries that read, with a byte of the alphabet here and there.
      std::string line = Groups(random() % 100000000, random() % 100000000);
      line.append(random() % 70, 'x');
      const int changes = static_cast<int>(random() % 3);
      for (int c = 0; c < changes; ++c) {
        std::string::size_type at = random() % (line.size() + 1);
        line.insert(at, 1, alphabet[random() % alphabet.size()]);
      }
      bytes += line;
      bytes += random() % 2 ? "\r\n" : "\n";
    }
    if (random() % 20 == 0) bytes.push_back('\0');
    SCOPED_TRACE(round);
    ExpectSameLoad(bytes, 23976, subfiles::CharRules::Utf8);
    if (HasFatalFailure()) return;
  }
}

// A file larger than a read block: the lines that run on from one block into the
// next, and the blocks a thread reads ahead, give what a read from memory gives.
TEST(MicroDvdReader, FileReadsLikeMemoryAcrossReadBlocks) {
  std::string bytes;
  for (int i = 0; bytes.size() < 3'500'000; ++i) {
    bytes += Groups(static_cast<std::uint64_t>(i) * 48, static_cast<std::uint64_t>(i) * 48 + 40);
    bytes.append(static_cast<std::size_t>(i % 83), static_cast<char>('a' + i % 26));
    if (i % 7 == 0) bytes += "|b";
    bytes += i % 3 == 0 ? "\n" : "\r\n";
  }
  subfiles_test::TempDir dir;
  subfiles_test::WriteFile(dir.File("big.sub"), bytes);
  subfiles_test::Loaded fromFile;
  subfiles::TextReader r;
  ASSERT_TRUE(subfiles::OpenTextReader(&r, dir.File("big.sub")));
  fromFile.outcome = subfiles::ReadEntries(&r, subfiles::microdvd::kFormat, 23976, subfiles::CharRules::Utf8,
                                           subfiles_test::Collect, &fromFile.entries);
  subfiles::CloseTextReader(&r);
  const subfiles_test::Loaded want = ReadLineByLine(bytes, 23976, subfiles::CharRules::Utf8);
  EXPECT_TRUE(fromFile.outcome.complete);
  EXPECT_EQ(fromFile.outcome.entries, want.outcome.entries);
  EXPECT_TRUE(fromFile.entries == want.entries);
}

TEST(MicroDvdReader, FrameRateOfTheLoad) {
  CheckCases(subfiles_test::kMicroDvd,
             {{"15 fps", "{150}{200}Hello|World\n", {{"00:00:10.000", "00:00:13.333", "Hello\r\nWorld"}}, 0}}, 15000);
}

TEST(MicroDvdReader, OverlongLineArrivesInPiecesAndTextsAreCut) {
  // 4095 bytes make the first piece: an entry whose text is cut at 2047 bytes; the
  // rest of the line is not an entry and stops the load at that same line.
  subfiles_test::Loaded got =
      ReadBytes(subfiles_test::kMicroDvd, "{1}{2}a\n{1}{2}" + std::string(5000, 'x') + "\n{3}{4}b\n");
  ASSERT_EQ(got.entries.size(), 2u);
  EXPECT_EQ(got.entries[1].text, std::string(2047, 'x'));
  EXPECT_EQ(got.outcome.stoppedLine, 2);

  // A line break that does not fit whole is left out, and so is all after it.
  got = ReadBytes(subfiles_test::kMicroDvd, "{1}{2}" + std::string(2046, 'a') + "|b\n");
  ASSERT_EQ(got.entries.size(), 1u);
  EXPECT_EQ(got.entries[0].text, std::string(2046, 'a'));
  EXPECT_EQ(got.outcome.cut, 1);
  // One text of 2047 bytes is whole, one of 2048 is cut.
  got = ReadBytes(subfiles_test::kMicroDvd,
                  "{1}{2}" + std::string(2047, 'a') + "\n{1}{2}" + std::string(2048, 'a') + "\n");
  EXPECT_EQ(got.outcome.cut, 1);
  got = ReadBytes(subfiles_test::kMicroDvd, "{1}{2}" + std::string(2045, 'a') + "|b\n");
  ASSERT_EQ(got.entries.size(), 1u);
  EXPECT_EQ(got.entries[0].text, std::string(2045, 'a') + "\r\n");
}

TEST(MicroDvdReader, CutKeepsCharactersWholeUtf8) {
  if (!plat::CodePageIsUtf8()) GTEST_SKIP() << "needs the UTF-8 code page";
  const std::string a = "\xE3\x81\x82";  // あ
  subfiles_test::Loaded got = ReadBytes(subfiles_test::kMicroDvd, "{1}{2}" + std::string(2045, 'a') + a + "b\n");
  ASSERT_EQ(got.entries.size(), 1u);
  EXPECT_EQ(got.entries[0].text, std::string(2045, 'a'));
  got = ReadBytes(subfiles_test::kMicroDvd, "{1}{2}" + std::string(2044, 'a') + a + "b\n");
  EXPECT_EQ(got.entries[0].text, std::string(2044, 'a') + a);
}

// Run with KIRVO_CODEPAGE=CP932 (see CMakeLists.txt).
TEST(MicroDvdReaderCp932, BarInsideADoubleByteCharacterIsNoLineBreak) {
  if (plat::CodePageName() != "CP932") GTEST_SKIP() << "needs KIRVO_CODEPAGE=CP932";
  const std::string po = "\x83\x7C";  // ポ: its second byte is 0x7C, the '|'
  subfiles_test::Loaded got = ReadBytes(subfiles_test::kMicroDvd, "{1}{2}" + po + "|" + po + "\n");
  ASSERT_EQ(got.entries.size(), 1u);
  EXPECT_EQ(got.entries[0].text, po + "\r\n" + po);
  // The cut at 2047 bytes does not split a double-byte character.
  got = ReadBytes(subfiles_test::kMicroDvd, "{1}{2}" + std::string(2046, 'a') + po + "\n");
  EXPECT_EQ(got.entries[0].text, std::string(2046, 'a'));
  EXPECT_EQ(got.outcome.cut, 1);
}

std::string Block(const std::string& index, const std::string& timing, const std::string& text) {
  return index + "\n" + timing + "\n" + text + "\n\n";
}

// A SubRip load: its entries, the timing line tails they came with, and what was
// passed over.
struct SubRipCase {
  const char* name;
  std::string bytes;
  std::vector<Entry> entries;
  std::int64_t skipped = 0;
  std::int64_t firstSkippedLine = 0;
  std::vector<std::string> tails = {};  // one a row when any
};

struct Tailed {
  std::vector<Entry> entries;
  std::vector<std::string> tails;
};

void CollectTailed(void* context, const subfiles::EntryTexts& e) {
  auto* t = static_cast<Tailed*>(context);
  t->entries.push_back({std::string(e.start()), std::string(e.end()), std::string(e.text())});
  t->tails.emplace_back(e.timingTail);
}

void CheckSubRipCases(const std::vector<SubRipCase>& cases) {
  for (const SubRipCase& c : cases) {
    subfiles::TextReader r;
    subfiles::OpenMemoryReader(&r, c.bytes.data(), c.bytes.size());
    Tailed got;
    const subfiles::ReadOutcome out =
        subfiles::ReadEntries(&r, *subfiles_test::kSubRip, 29971, subfiles::CharRules::Utf8, CollectTailed, &got);
    subfiles::CloseTextReader(&r);
    EXPECT_EQ(got.entries, c.entries) << c.name;
    EXPECT_TRUE(out.complete) << c.name;
    EXPECT_EQ(out.entries, static_cast<std::int64_t>(got.entries.size())) << c.name;
    EXPECT_EQ(out.skipped, c.skipped) << c.name;
    EXPECT_EQ(out.firstSkippedLine, c.firstSkippedLine) << c.name;
    std::vector<std::string> tails = c.tails;
    if (tails.empty()) tails.resize(got.entries.size());
    EXPECT_EQ(got.tails, tails) << c.name;
    std::int64_t withTail = 0;
    for (const std::string& tail : tails) withTail += !tail.empty();
    EXPECT_EQ(out.withTail, withTail) << c.name;
  }
}

TEST(SubRipReader, BlocksGiveEntries) {
  const std::string t = "00:00:01,000 --> 00:00:04,500";
  const Entry e1{"00:00:01:000", "00:00:04:500", "Hello\r\nWorld"};
  const Entry e2{"00:00:01:000", "00:00:04:500", "x"};
  CheckSubRipCases({
      {"CR LF", "1\r\n" + t + "\r\nHello\r\nWorld\r\n\r\n", {e1}},
      {"LF", "1\n" + t + "\nHello\nWorld\n\n", {e1}},
      {"mixed", "1\r\n" + t + "\nHello\r\nWorld\n\r\n", {e1}},
      {"last block without empty line", "1\n" + t + "\nHello\nWorld\n", {e1}},
      {"last block without final LF", "1\n" + t + "\nHello\nWorld", {e1}},
      {"timing line then end of data", "1\n" + t + "\n", {{e1.start, e1.end, ""}}},
      {"timing line without its LF at the end", "1\n" + t, {{e1.start, e1.end, ""}}},
      {"the shortest timing line, at the end", "1\n0:0:1-0:0:2", {{"00:00:01:000", "00:00:02:000", ""}}},
      {"extra empty lines at the end", Block("1", t, "x") + "\n\n \t\n", {e2}},
      {"blank lines between blocks", Block("1", t, "x") + "\n  \n" + Block("2", t, "x"), {e2, e2}},
      {"index numbers as they come",
       Block("1", t, "x") + Block("7", t, "x") + Block("007", t, "x") + Block("7", t, "x"),
       {e2, e2, e2, e2}},
      {"spaces around the index",
       Block("1", t, "x") + Block(" 2", t, "x") + Block("3 ", t, "x") + Block("\t4 \t", t, "x"),
       {e2, e2, e2, e2}},
      {"no index lines at all", t + "\nHello\nWorld\n\n" + t + "\nx\n", {e1, e2}},
      {"one block without its index", Block("1", t, "x") + t + "\nx\n\n" + Block("3", t, "x"), {e2, e2, e2}},
      {"short separator", Block("1", "00:00:01,000 -> 00:00:04,500", "x"), {e2}},
      {"other arrow at the usual places", Block("1", "00:00:01,000 ==> 00:00:04,500", "x"), {e2}},
      {"other separator", Block("1", "00:00:01,000 to 00:00:04,500", "x"), {e2}},
      {"no spaces around the separator", Block("1", "00:00:01,000-->00:00:04,500", "x"), {e2}},
      {"two spaces and a tab around the separator", Block("1", "00:00:01,000  -->\t 00:00:04,500", "x"), {e2}},
      {"dot before the milliseconds", Block("1", "00:00:01.000 --> 00:00:04.500", "x"), {e2}},
      {"colon before the milliseconds", Block("1", "00:00:01:000 --> 00:00:04:500", "x"), {e2}},
      {"no milliseconds", Block("1", "00:01:39 --> 00:01:41", "x"), {{"00:01:39:000", "00:01:41:000", "x"}}},
      {"fewer digits, as numbers",
       Block("1", "00:01:39,4 --> 00:01:41,04", "x"),
       {{"00:01:39:004", "00:01:41:004", "x"}}},
      {"a delimiter without digits",
       Block("1", "00:01:39, --> 00:01:41.", "x"),
       {{"00:01:39:000", "00:01:41:000", "x"}}},
      {"short fields", Block("1", "0:0:1,5 --> 0:0:2,50", "x"), {{"00:00:01:005", "00:00:02:050", "x"}}},
      {"wide fields", Block("1", "100:00:00,000 --> 00:00:01,1234", "x"), {{"100:00:00:000", "00:00:01:1234", "x"}}},
      {"other widths at the usual length",
       Block("1", "000:00:01,00 --> 00:00:04,500", "x"),
       {{"00:00:01:000", e2.end, "x"}}},
      {"many leading zeros",
       Block("1", "00:00:01," + std::string(200, '0') + "5 --> 00:00:02,000", "x"),
       {{"00:00:01:005", "00:00:02:000", "x"}}},
      {"spaces after the end time", Block("1", t + "  ", "x"), {e2}},
      {"coordinates after the end time",
       Block("1", t + "  X1:10 X2:20 Y1:30 Y2:40 ", "x") + Block("2", t, "x"),
       {e2, e2},
       0,
       0,
       {"X1:10 X2:20 Y1:30 Y2:40", ""}},
      {"a note after the end time",
       Block("421", "00:31:37,894 --> 00:31:39,928 hack the gibson", "x"),
       {{"00:31:37:894", "00:31:39:928", "x"}},
       0,
       0,
       {"hack the gibson"}},
      {"line of spaces is text", Block("1", t, "a\n   \nb"), {{e1.start, e1.end, "a\r\n   \r\nb"}}},
      {"bar stays", Block("1", t, "a|b"), {{e1.start, e1.end, "a|b"}}},
      {"empty text", "1\n" + t + "\n\n\n" + Block("2", t, "x"), {{e1.start, e1.end, ""}, e2}},
      {"an empty first line before the next block",
       "1\n" + t + "\n\n" + Block("2", t, "x"),
       {{e1.start, e1.end, ""}, e2}},
      {"an empty first line before text", "1\n" + t + "\n\nx\n\n", {{e1.start, e1.end, "\r\nx"}}},
      {"an empty line inside a text",
       Block("1", t, "a\n\nb") + Block("2", t, "x"),
       {{e1.start, e1.end, "a\r\n\r\nb"}, e2}},
      {"an index line without a timing line is text",
       Block("1", t, "a\n\n2\nb"),
       {{e1.start, e1.end, "a\r\n\r\n2\r\nb"}}},
      {"an empty line, then a line and a bad timing line",
       Block("1", t, "a\n\n2\n00:00:01,000 -> x"),
       {{e1.start, e1.end, "a\r\n\r\n2\r\n00:00:01,000 -> x"}}},
      {"an empty line before a block without its index",
       Block("1", t, "a") + t + "\nx\n\n",
       {{e1.start, e1.end, "a"}, e2}},
      // Blocks that cannot be read are passed over, up to a blank line or a block.
      {"other index lines",
       Block("1", t, "x") + Block("+2", t, "x") + Block("a", t, "x") + Block("4.", t, "x"),
       {e2, e2, e2, e2}},
      {"index then end of data", Block("1", t, "x") + "\n2\n", {e2}, 1, 6},
      {"an index line after the empty line at the end is text",
       Block("1", t, "x") + "2\n",
       {{e1.start, e1.end, "x\r\n\r\n2"}}},
      {"negative times", Block("1", "-00:00:06,843 --> -00:00:02,850", "a\nb") + Block("2", t, "x"), {e2}, 1, 1},
      {"two bad blocks, the first counted",
       Block("1", "bad", "x") + Block("2", t, "x") + "\n" + Block("3", "worse", "y\nz"),
       {e2},
       2,
       1},
      {"bad lines up to the next block", "garbage\nmore\n" + Block("2", t, "x"), {e2}, 1, 1},
      {"letter at a digit's place", Block("1", "00:0a:01,000 --> 00:00:04,500", "x"), {}, 1, 1},
      {"text right after the end time", Block("1", t + "X1:10", "x"), {}, 1, 1},
      {"field past 32 bits", Block("1", "2147483648:00:00,000 --> 00:00:02,000", "x"), {}, 1, 1},
      {"time past 2^31 ms", Block("1", "00:00:01,000 --> 597:00:00,000", "x"), {}, 1, 1},
      {"time below 2^31 ms",
       Block("1", "00:00:01,000 --> 596:00:00,000", "x"),
       {{"00:00:01:000", "596:00:00:000", "x"}}},
      {"stop line counts file lines",
       Block("1", t, "a\nb") + "\n" + Block("2", "bad", "x"),
       {{e1.start, e1.end, "a\r\nb"}},
       1,
       7},
  });
}

TEST(SubRipReader, TheUsualTimingLineReadsAsTheGeneralGrammarReadsIt) {
  // The usual line is read at its fixed places; with a space before its LF it goes
  // through the general reading. Every byte changed to one of a few others reads
  // alike both ways.
  const std::string usual = "00:00:01,000 --> 00:00:04,500\n";
  for (std::size_t i = 0; i + 1 < usual.size(); ++i) {
    for (char c : {' ', '.', ':', ',', '-', '9', 'a'}) {
      std::string fixed = usual;
      fixed[i] = c;
      const std::string general = fixed.substr(0, fixed.size() - 1) + " \n";
      char s1[entries::kTimeTextSize], e1[entries::kTimeTextSize], s2[entries::kTimeTextSize],
          e2[entries::kTimeTextSize];
      subfiles::EntryTimes a{s1, e1, 0, 0}, b{s2, e2, 0, 0};
      std::string_view tailA, tailB;
      const bool okA = subfiles::subrip::ReadTimingLine(fixed, &a, &tailA);
      const bool okB = subfiles::subrip::ReadTimingLine(general, &b, &tailB);
      ASSERT_EQ(okA, okB) << fixed;
      if (!okA) continue;
      EXPECT_EQ(std::string_view(s1, a.startLength), std::string_view(s2, b.startLength)) << fixed;
      EXPECT_EQ(std::string_view(e1, a.endLength), std::string_view(e2, b.endLength)) << fixed;
      EXPECT_EQ(tailA, tailB) << fixed;
    }
  }
}

TEST(SubRipReader, LongTextsAreCutAtWholeLines) {
  const std::string head = "1\n00:00:01,000 --> 00:00:02,000\n";
  // 2000 + CR LF + 45 bytes fill 2047.
  subfiles_test::Loaded got =
      ReadBytes(subfiles_test::kSubRip, head + std::string(2000, 'a') + "\n" + std::string(100, 'b') + "\n\n");
  ASSERT_EQ(got.entries.size(), 1u);
  EXPECT_EQ(got.entries[0].text, std::string(2000, 'a') + "\r\n" + std::string(45, 'b'));
  EXPECT_EQ(got.outcome.cut, 1);
  // A CR LF that does not fit whole is left out.
  got = ReadBytes(subfiles_test::kSubRip, head + std::string(2046, 'a') + "\nb\n\n");
  EXPECT_EQ(got.entries[0].text, std::string(2046, 'a'));
  EXPECT_EQ(got.outcome.cut, 1);
  // The line break fits, the line after it does not.
  got = ReadBytes(subfiles_test::kSubRip, head + std::string(2045, 'a') + "\nb\n\n");
  EXPECT_EQ(got.entries[0].text, std::string(2045, 'a') + "\r\n");
  EXPECT_EQ(got.outcome.cut, 1);
  // A text line longer than one line read is one line: the block after it loads.
  got =
      ReadBytes(subfiles_test::kSubRip, head + std::string(8191, 'x') + "\n\n2\n00:00:03,000 --> 00:00:04,000\ny\n\n");
  ASSERT_EQ(got.entries.size(), 2u);
  EXPECT_EQ(got.entries[0].text, std::string(2047, 'x'));
  EXPECT_EQ(got.entries[1].text, "y");
  EXPECT_TRUE(got.outcome.complete);
  EXPECT_EQ(got.outcome.cut, 1);
  // 2047 bytes fit: nothing is cut.
  got = ReadBytes(subfiles_test::kSubRip, head + std::string(2047, 'a') + "\n\n");
  EXPECT_EQ(got.entries[0].text, std::string(2047, 'a'));
  EXPECT_EQ(got.outcome.cut, 0);
}

}  // namespace
