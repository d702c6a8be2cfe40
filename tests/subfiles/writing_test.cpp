// Byte-exact output of both writers, and round trips through writer and reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/microdvd.h"
#include "formats/subrip.h"
#include "formats/text_lines.h"
#include "formats/text_stream.h"
#include "tests/subfiles/support.h"

namespace {

using subfiles_test::Entry;

// Collects what a text stream writes.
class Capture {
 public:
  explicit Capture(subfiles::FileForm form = subfiles::FileForm::Plain,
                   subfiles::LineEnds lineEnds = subfiles::LineEnds::CrLf)
      : fd_(::memfd_create("capture", 0)) {
    subfiles::OpenTextWriter(&w, fd_, form, lineEnds);
  }
  ~Capture() {
    subfiles::CloseTextWriter(&w);
    ::close(fd_);
  }
  std::string Bytes() {
    EXPECT_TRUE(subfiles::FlushTextWriter(&w));
    std::string out;
    char buf[65536];
    ssize_t n;
    off_t at = 0;
    while ((n = ::pread(fd_, buf, sizeof buf, at)) > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    return out;
  }
  subfiles::TextWriter w;

 private:
  int fd_;
};

TEST(TextWriter, LfBecomesCrLfAndCrStays) {
  Capture c;
  subfiles::WriteText(&c.w, "a\nb\r\nc\r");
  subfiles::WriteText(&c.w, "\n");
  subfiles::WriteText(&c.w, std::string(2500000, 'z'));  // past the buffer, twice
  EXPECT_EQ(c.Bytes(), "a\r\nb\r\r\nc\r\r\n" + std::string(2500000, 'z'));
}

// Every file form a stream writes.
constexpr subfiles::FileForm kForms[] = {subfiles::FileForm::Plain, subfiles::FileForm::Utf8Bom,
                                         subfiles::FileForm::Utf16Le, subfiles::FileForm::Utf16Be};

// The same 150,000 lines with a character of three bytes, ended LF and ended CR LF:
// longer than the stream's buffer.
struct LfAndCrLf {
  std::string lf, crlf;
};
LfAndCrLf LongTexts() {
  LfAndCrLf t;
  for (int i = 0; i < 150000; ++i) {
    t.lf += "line " + std::to_string(i) + " \xE3\x81\x82\n";
    t.crlf += "line " + std::to_string(i) + " \xE3\x81\x82\r\n";
  }
  return t;
}

// Text whose line ends are CR LF already comes out as WriteText makes it of the
// same text with LF line ends, in every form and past the buffer.
TEST(TextWriter, CrLfTextIsWrittenAsTextWithLfs) {
  const auto [lf, crlf] = LongTexts();
  for (auto form : kForms) {
    Capture a(form), b(form);
    subfiles::WriteText(&a.w, lf);
    subfiles::WriteCrLfText(&b.w, crlf);
    EXPECT_TRUE(a.Bytes() == b.Bytes()) << static_cast<int>(form);
  }
}

// A stream of LF line ends writes every LF as it is: WriteText's bytes unchanged, and
// each CR LF of WriteCrLfText as LF, in every form and past the buffer.
TEST(TextWriter, LfLineEndsStayLf) {
  const auto [lf, crlf] = LongTexts();
  for (auto form : kForms) {
    Capture text(form, subfiles::LineEnds::Lf), crLfText(form, subfiles::LineEnds::Lf), expected(form);
    subfiles::WriteText(&text.w, lf);
    subfiles::WriteCrLfText(&crLfText.w, crlf);
    subfiles::WriteCrLfText(&expected.w, lf);  // the same bytes, written as they are
    const std::string bytes = expected.Bytes();
    EXPECT_TRUE(text.Bytes() == bytes) << static_cast<int>(form);
    EXPECT_TRUE(crLfText.Bytes() == bytes) << static_cast<int>(form);
  }
  Capture plain(subfiles::FileForm::Plain, subfiles::LineEnds::Lf);
  subfiles::WriteText(&plain.w, "a\nb\r\nc\r");
  subfiles::WriteCrLfText(&plain.w, "d\r\ne\rf\r\n");
  EXPECT_EQ(plain.Bytes(), "a\nb\r\nc\rd\ne\rf\n");
}

TEST(TextWriter, LineEndsOfATextAreThoseOfItsFirstLine) {
  using subfiles::LineEnds;
  const struct {
    const char* text;
    LineEnds lineEnds;
  } cases[] = {
      {"1\r\n00:00:01,000", LineEnds::CrLf},
      {"1\n00:00:01,000\r\n", LineEnds::Lf},
      {"\n", LineEnds::Lf},
      {"\r\n", LineEnds::CrLf},
      {"no line end", LineEnds::CrLf},
      {"", LineEnds::CrLf},
      {"a\rb\n", LineEnds::Lf},
  };
  for (const auto& c : cases) EXPECT_EQ(subfiles::LineEndsOfText(c.text), c.lineEnds) << c.text;
}

// A write that fails is told at the flush: at the first buffer (a device without
// room), and where the writes go on behind the buffer that fills (a file that may not
// grow past 1.5 MB).
TEST(TextWriter, AFailedWriteIsToldAtTheFlush) {
  for (const std::size_t size : {std::size_t{1000}, std::size_t{5000000}}) {
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    subfiles::TextWriter w;
    subfiles::OpenTextWriter(&w, fd);
    subfiles::WriteText(&w, std::string(size, 'x'));
    EXPECT_FALSE(subfiles::FlushTextWriter(&w)) << size;
    subfiles::CloseTextWriter(&w);
    ::close(fd);
  }
  subfiles_test::TempDir dir;
  const int fd = ::open(dir.File("limited").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  limited.rlim_cur = 1536 * 1024;
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  subfiles::TextWriter w;
  subfiles::OpenTextWriter(&w, fd);
  subfiles::WriteText(&w, std::string(5000000, 'x'));
  const bool flushed = subfiles::FlushTextWriter(&w);
  subfiles::CloseTextWriter(&w);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ::close(fd);
  EXPECT_FALSE(flushed);
}

// n bytes of one-byte lines, "a" and a lone LF in turn: the text that grows most as
// a SubRip block's lines, and what the SubRip writer makes of it.
std::string LinesOfOneByte(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n / 2; ++i) text += "a\n";
  return text;
}
std::string SubRipLinesOfOneByte(std::size_t n) {
  std::string lines;
  for (std::size_t i = 0; i < n / 2; ++i) lines += "a\r\n";
  return lines;
}

TEST(SubRipWriter, BlocksByteExact) {
  struct Case {
    const char* name;
    int index;
    Entry entry;
    std::string bytes;
  };
  const std::string timing = "00:00:01,000 --> 00:00:04,500\r\n";
  const std::vector<Case> cases = {
      // Each line break one CR LF (not CR CR LF), the block ended by an empty line.
      {"two lines", 1, {"00:00:01:000", "00:00:04.500", "Hello\r\nWorld"}, "1\r\n" + timing + "Hello\r\nWorld\r\n\r\n"},
      {"empty text", 3, {"00:00:01:000", "00:00:04:500", ""}, "3\r\n" + timing + "\r\n\r\n"},
      {"empty lines left out",
       1,
       {"00:00:01:000", "00:00:04:500", "\r\nA\r\n\r\nB\r\n"},
       "1\r\n" + timing + "A\r\nB\r\n\r\n"},
      {"only line breaks", 1, {"00:00:01:000", "00:00:04:500", "\r\n\r\n"}, "1\r\n" + timing + "\r\n\r\n"},
      {"lone CR and LF break lines",
       1,
       {"00:00:01:000", "00:00:04:500", "a\rb\nc"},
       "1\r\n" + timing + "a\r\nb\r\nc\r\n\r\n"},
      {"dot form, fields as they stand",
       12,
       {"00:00:05.004", "00:75:00:000", "x"},
       "12\r\n00:00:05,004 --> 00:75:00,000\r\nx\r\n\r\n"},
      {"hundred hours", 1, {"100:00:00.000", "00:00:00:000", "x"}, "1\r\n100:00:00,000 --> 00:00:00,000\r\nx\r\n\r\n"},
      {"short texts, missing fields 0",
       1,
       {"00:01", "00:00:02", "x"},
       "1\r\n00:01:00,000 --> 00:00:02,000\r\nx\r\n\r\n"},
      {"space in a field", 1, {" 0:00:01:000", "00:00:04:500", "x"}, "1\r\n" + timing + "x\r\n\r\n"},
      // The writer never cuts: a text longer than a cell's (which the table does not
      // hold) is written whole.
      {"text past a cell's capacity",
       1,
       {"00:00:01:000", "00:00:04:500", std::string(3000, 'x')},
       "1\r\n" + timing + std::string(3000, 'x') + "\r\n\r\n"},
      {"long text of short lines",
       1,
       {"00:00:01:000", "00:00:04:500", LinesOfOneByte(3000)},
       "1\r\n" + timing + SubRipLinesOfOneByte(3000) + "\r\n"},
  };
  for (const Case& c : cases) {
    Capture cap;
    subfiles::subrip::WriteEntry(&cap.w, c.index, c.entry.start.c_str(), c.entry.end.c_str(), c.entry.text.c_str());
    EXPECT_EQ(cap.Bytes(), c.bytes) << c.name;
  }
}

TEST(MicroDvdWriter, LinesByteExact) {
  struct Case {
    const char* name;
    std::int32_t frameRate;
    Entry entry;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      // Rounded to the nearest frame: what the reader made of {150}{200} comes back.
      {"worked example", 29971, {"00:00:05.004", "00:00:06.673", "Hello\r\nWorld"}, "{150}{200}Hello|World\r\n"},
      {"15 fps", 15000, {"00:00:10.000", "00:00:13.333", "Hello\r\nWorld"}, "{150}{200}Hello|World\r\n"},
      {"ten seconds at 29.971", 29971, {"00:00:10.000", "00:00:10:000", ""}, "{300}{300}\r\n"},
      {"double line break", 25000, {"00:00:00:000", "00:00:01:000", "a\r\n\r\nb"}, "{0}{25}a||b\r\n"},
      {"bar typed by the user", 25000, {"00:00:00:000", "00:00:01:000", "a|b"}, "{0}{25}a|b\r\n"},
      {"lone CR at the end", 25000, {"00:00:00:000", "00:00:01:000", "a\r"}, "{0}{25}a|\r\n"},
      {"lone CR keeps the next byte", 25000, {"00:00:00:000", "00:00:01:000", "a\rb"}, "{0}{25}a|b\r\n"},
      {"lone LF", 25000, {"00:00:00:000", "00:00:01:000", "a\nb"}, "{0}{25}a|b\r\n"},
      {"text past a cell's capacity",
       25000,
       {"00:00:00:000", "00:00:01:000", std::string(3000, 'y')},
       "{0}{25}" + std::string(3000, 'y') + "\r\n"},
      // Line breaks at every place of an eight-byte word and across words; a tab and
      // other low bytes stay as they are.
      {"breaks inside and across words",
       25000,
       {"00:00:00:000", "00:00:01:000", "1234567\r\n89abcdef\r\n\r\nghijklmnopqrstu\nv\rw\r"},
       "{0}{25}1234567|89abcdef||ghijklmnopqrstu|v|w|\r\n"},
      {"CR LF split by the word's end",
       25000,
       {"00:00:00:000", "00:00:01:000", "abcdefg\r\nhijklmnop"},
       "{0}{25}abcdefg|hijklmnop\r\n"},
      {"low bytes that are no line break",
       25000,
       {"00:00:00:000", "00:00:01:000", "a\tb\x01c\x0b\x0c\x0ed\x7f\xe3\x81\x82 long tail"},
       "{0}{25}a\tb\x01c\x0b\x0c\x0ed\x7f\xe3\x81\x82 long tail\r\n"},
      // Frames of every number of digits, past eight, and below zero (a time that
      // wraps in 32 bits).
      {"eight digits", 60000, {"400:00:00.000", "00:00:00.009", "x"}, "{86400000}{1}x\r\n"},
      {"nine digits", 60000, {"596:00:00.000", "00:00:00.000", "x"}, "{128736000}{0}x\r\n"},
      {"below zero", 60000, {"999:00:00.000", "00:20:34.567", "x"}, "{-41914038}{74074}x\r\n"},
      {"CR LF across a cell's capacity stays whole",
       25000,
       {"00:00:00:000", "00:00:01:000", std::string(2046, 'z') + "\r\nq"},
       "{0}{25}" + std::string(2046, 'z') + "|q\r\n"},
  };
  for (const Case& c : cases) {
    Capture cap;
    subfiles::microdvd::WriteEntry(&cap.w, c.entry.start.c_str(), c.entry.end.c_str(), c.entry.text.c_str(),
                                   c.frameRate);
    EXPECT_EQ(cap.Bytes(), c.bytes) << c.name;
  }
}

// Entries of every shape the writers take apart: texts with each kind of line
// break, low bytes, long and empty ones, times of both forms and odd fields.
std::vector<Entry> MixedEntries(int count) {
  const std::string texts[] = {"Hello\r\nWorld",
                               "",
                               "\r\n\r\n",
                               "a\rb\nc\r",
                               "x",
                               "1234567\r\n89abcdef\r\n\r\nghijklmnopqrstu\nv\rw\r",
                               "a\tb\x01\x0b\x0c\x0e",
                               "\xE3\x81\x93\xE3\x82\x8C\xE3\x81\xAF|\xE5\xAD\x97",
                               std::string(2047, 'z'),
                               LinesOfOneByte(2046),
                               std::string(70000, 'y') + "\r\n" + std::string(9, 'q')};
  const char* const times[] = {"00:00:01:000", "00:00:04.500", "100:00:00.000",
                               "00:01",        " 0:00:01:000", "00:75:00:000"};
  std::vector<Entry> out;
  for (int i = 0; i < count; ++i) out.push_back({times[i % 6], times[(i / 6 + 1) % 6], texts[i % 11]});
  return out;
}

// Each writer makes its lines straight in the stream's buffer where the stream writes
// bytes as they are given, with its line ends: the bytes are the same as those of the
// entries made with CR LF and written as text whose line ends are CR LF already, in
// every form and both line ends, past the buffer, an entry at a time or a run.
TEST(Writers, EveryFormAndLineEndWritesTheSameBytes) {
  const std::vector<Entry> entries = MixedEntries(900);
  std::vector<std::string_view> texts;
  for (const Entry& e : entries) texts.insert(texts.end(), {e.start, e.end, e.text});
  std::string subRip, microDvd;
  {
    Capture s, m;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      subfiles::subrip::WriteEntry(&s.w, static_cast<int>(i) + 7, entries[i].start, entries[i].end, entries[i].text);
      subfiles::microdvd::WriteEntry(&m.w, entries[i].start, entries[i].end, entries[i].text, 23976);
    }
    subRip = s.Bytes();
    microDvd = m.Bytes();
  }
  ASSERT_GT(subRip.size(), std::size_t{5} << 20);
  for (auto form : kForms) {
    for (auto lineEnds : {subfiles::LineEnds::CrLf, subfiles::LineEnds::Lf}) {
      Capture expectedSubRip(form, lineEnds), expectedMicroDvd(form, lineEnds);
      subfiles::WriteCrLfText(&expectedSubRip.w, subRip);
      subfiles::WriteCrLfText(&expectedMicroDvd.w, microDvd);
      Capture oneSubRip(form, lineEnds), oneMicroDvd(form, lineEnds), runSubRip(form, lineEnds),
          runMicroDvd(form, lineEnds);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        subfiles::subrip::WriteEntry(&oneSubRip.w, static_cast<int>(i) + 7, entries[i].start, entries[i].end,
                                     entries[i].text);
        subfiles::microdvd::WriteEntry(&oneMicroDvd.w, entries[i].start, entries[i].end, entries[i].text, 23976);
      }
      // Runs of unequal lengths, the last one cut short.
      for (std::size_t at = 0; at < texts.size();) {
        const std::size_t n = std::min<std::size_t>(3 * (1 + at % 250), texts.size() - at);
        const std::span<const std::string_view> run(texts.data() + at, n);
        subfiles::subrip::WriteEntries(&runSubRip.w, static_cast<int>(at / 3) + 7, run);
        subfiles::microdvd::WriteEntries(&runMicroDvd.w, run, 23976);
        at += n;
      }
      const std::string wantSubRip = expectedSubRip.Bytes(), wantMicroDvd = expectedMicroDvd.Bytes();
      const int f = static_cast<int>(form), l = static_cast<int>(lineEnds);
      EXPECT_TRUE(oneSubRip.Bytes() == wantSubRip) << f << " " << l;
      EXPECT_TRUE(runSubRip.Bytes() == wantSubRip) << f << " " << l;
      EXPECT_TRUE(oneMicroDvd.Bytes() == wantMicroDvd) << f << " " << l;
      EXPECT_TRUE(runMicroDvd.Bytes() == wantMicroDvd) << f << " " << l;
    }
  }
}

// The SubRip writer saves a text's lines as TextLines gives them, the rule the muxer
// and the preview show them by: random texts of line breaks, low bytes and others.
TEST(SubRipWriter, TheLinesAreThoseOfTextLines) {
  const char alphabet[] = {'a', 'b', '\r', '\n', '\t', '\x01', '\x0d', '\xE3', ' ', '|'};
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFu; };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (std::uint32_t n = next() % 48; n > 0; --n) text += alphabet[next() % sizeof alphabet];
    std::string lines;
    subfiles::TextLines split(text);
    for (std::string_view line; split.Next(&line);) lines.append(line).append("\r\n");
    if (lines.empty()) lines = "\r\n";
    Capture cap;
    subfiles::subrip::WriteEntry(&cap.w, 1, "00:00:01:000", "00:00:04:500", text);
    ASSERT_EQ(cap.Bytes(), "1\r\n00:00:01,000 --> 00:00:04,500\r\n" + lines + "\r\n") << round;
  }
}

// Every frame number is written as its digits: each power of ten and the numbers on
// either side of it, at a rate of 1,000 frames a second (a frame a millisecond).
TEST(MicroDvdWriter, FramesOfEveryLength) {
  for (std::int64_t power = 1; power <= 1000000000; power *= 10) {
    for (const std::int64_t frame : {power - 1, power, power + 1, 2 * power - 1, 9 * power + power / 2}) {
      if (frame > 2147483647) continue;
      const std::int64_t ms = frame;
      char time[32];
      std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                    static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                    static_cast<long long>(ms % 1000));
      Capture cap;
      subfiles::microdvd::WriteEntry(&cap.w, time, "00:00:00.000", "t", 1000000);
      // Built piece by piece: GCC 12's Release build warns of a false overlap in "{" + ….
      std::string expected = "{";
      expected.append(std::to_string(frame)).append("}{0}t\r\n");
      EXPECT_EQ(cap.Bytes(), expected) << time;
    }
  }
}

TEST(MicroDvdRoundTrip, EveryFrameComesBackAtEveryRate) {
  // Reading truncates to whole milliseconds; writing rounds to the nearest frame, so a
  // file opened and saved unchanged keeps its frame numbers.
  for (std::int32_t rate : {15000, 20000, 23976, 23978, 24000, 25000, 29970, 29971, 30000}) {
    std::string file;
    for (int frame = 0; frame < 3000; ++frame)
      file.append("{")
          .append(std::to_string(frame))
          .append("}{")
          .append(std::to_string(frame * 7 + 1))
          .append("}t\r\n");
    subfiles_test::Loaded loaded = subfiles_test::ReadBytes(subfiles_test::kMicroDvd, file, rate);
    ASSERT_EQ(loaded.entries.size(), 3000u);
    Capture cap;
    for (const Entry& e : loaded.entries)
      subfiles::microdvd::WriteEntry(&cap.w, e.start.c_str(), e.end.c_str(), e.text.c_str(), rate);
    EXPECT_TRUE(cap.Bytes() == file) << "rate " << rate;
  }
}

TEST(SubRipRoundTrip, TextsComeBackInColonForm) {
  struct Row {
    const char* start;  // colon form; each row writes one of its times in the dot form
    const char* end;
    const char* text;
    const char* back;  // the text read back: empty lines of a text cannot be stored
  };
  const Row rows[] = {
      {"00:00:01:000", "00:00:02:500", "one", "one"},
      {"00:01:00:001", "00:01:02:000", "two\r\nlines", "two\r\nlines"},
      {"01:00:00:000", "01:00:01:000", "", ""},
      {"01:00:02:000", "01:00:03:000", "   ", "   "},
      {"01:00:04:000", "01:00:05:000", "\r\nstarts with a break", "starts with a break"},
      {"01:00:06:000", "01:00:07:000", "ends with a break\r\n", "ends with a break"},
      {"01:00:08:000", "01:00:09:000", "a\r\n\r\nb", "a\r\nb"},
  };
  Capture cap;
  std::vector<Entry> expected;
  int index = 1;
  for (const Row& r : rows) {
    std::string start = r.start, end = r.end;
    (index % 2 == 0 ? start : end)[8] = '.';
    subfiles::subrip::WriteEntry(&cap.w, index++, start.c_str(), end.c_str(), r.text);
    expected.push_back({r.start, r.end, r.back});
  }
  subfiles_test::Loaded back = subfiles_test::ReadBytes(subfiles_test::kSubRip, cap.Bytes());
  EXPECT_TRUE(back.outcome.complete);
  EXPECT_EQ(back.entries, expected);
}

}  // namespace
