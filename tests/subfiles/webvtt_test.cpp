// The WebVTT reader and writer: documents read and written back, cues as entries,
// rows written as cues.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/text_stream.h"
#include "formats/webvtt.h"
#include "tests/subfiles/support.h"

namespace {

using subfiles::webvtt::BlockKind;
using subfiles::webvtt::Document;
using subfiles::webvtt::ReadReport;
using subfiles_test::Entry;

// Runs WebVTT text through two readers, one that builds a Document of blocks and one that hands
// cues to a callback, and checks that they agree on what can be read. A Document is written back
// and compared byte for byte, untouched in one test, with a cue edited or added in another.
// Collect and ReadCues turn the callback's calls into a Tailed, whose two vectors run in step:
// entries[i] and settings[i] belong to the same cue. The writer's test goes the other way, from
// rows through a file on disk and back to rows.
struct Tailed {
  std::vector<Entry> entries;
  std::vector<std::string> settings;
};

// Called by ReadEntries with the Tailed that ReadCues passed as context. Both vectors get one
// element a call, an empty tail included, which keeps their indexes matched.
void Collect(void* context, const subfiles::EntryTexts& e) {
  auto* t = static_cast<Tailed*>(context);
  t->entries.push_back({std::string(e.start()), std::string(e.end()), std::string(e.text())});
  t->settings.emplace_back(e.timingTail);
}

// outcome may be null, for callers that need just the cues.
Tailed ReadCues(const std::string& text, subfiles::ReadOutcome* outcome = nullptr) {
  Tailed t;
  const subfiles::ReadOutcome out = subfiles::webvtt::ReadEntries(text, subfiles::CharRules::Utf8, Collect, &t);
  if (outcome != nullptr) *outcome = out;
  return t;
}

// Small files, each with a feature or an odd form, read as cues and written back
// byte for byte.
TEST(WebVttReader, FilesGiveCuesAndWriteBackAsTheyWere) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Entry> cues;
    std::vector<std::string> settings = {};  // one a cue when any
    std::int64_t unreadable = 0;
  };
  // Expected times are in colon form with hours, 00:01.000 becoming 00:00:01:000, and breaks
  // within a text are CR LF whatever the file uses. The zero byte case passes its length, 39,
  // because a plain C string would end at that byte. 597 hours are 2,149,200,000 ms, past 2^31 =
  // 2,147,483,648, so that block counts as unreadable.
  const Case cases[] = {
      {"the least file", "WEBVTT\n", {}},
      {"header text and a cue",
       "WEBVTT - a title\nKind: captions\n\n00:01.000 --> 00:04.500\nHello\nWorld\n",
       {{"00:00:01:000", "00:00:04:500", "Hello\r\nWorld"}}},
      {"hours optional, and wide",
       "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\na\n\n100:00:00.000 --> 100:00:01.000\nb\n",
       {{"00:00:01:000", "00:00:02:000", "a"}, {"100:00:00:000", "100:00:01:000", "b"}}},
      {"cue identifiers",
       "WEBVTT\n\n1\n00:01.000 --> 00:02.000\na\n\nintro-2\n00:03.000 --> 00:04.000\nb\n",
       {{"00:00:01:000", "00:00:02:000", "a"}, {"00:00:03:000", "00:00:04:000", "b"}}},
      {"cue settings",
       "WEBVTT\n\n00:01.000 --> 00:02.000 line:0 align:start position:10%\na\n",
       {{"00:00:01:000", "00:00:02:000", "a"}},
       {"line:0 align:start position:10%"}},
      {"NOTE, STYLE and REGION blocks",
       "WEBVTT\n\nSTYLE\n::cue { color: yellow }\n\nREGION\nid:r1 width:40%\n\nNOTE a comment\non two lines\n\n"
       "00:01.000 --> 00:02.000 region:r1\na\n\nNOTE\nlast\n",
       {{"00:00:01:000", "00:00:02:000", "a"}},
       {"region:r1"}},
      {"spans as they stand",
       "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Roger Bingham><i>We</i> <b>are</b> <u>in</u> <c.yellow>New "
       "York</c></v>\n",
       {{"00:00:01:000", "00:00:02:000",
         "<v Roger Bingham><i>We</i> <b>are</b> <u>in</u> <c.yellow>New York</c></v>"}}},
      {"CR LF",
       "WEBVTT\r\n\r\n00:01.000 --> 00:02.000\r\na\r\nb\r\n\r\n",
       {{"00:00:01:000", "00:00:02:000", "a\r\nb"}}},
      {"CR alone", "WEBVTT\r\r00:01.000 --> 00:02.000\ra\rb\r", {{"00:00:01:000", "00:00:02:000", "a\r\nb"}}},
      {"many blank lines, spaces on them, no final line end",
       "WEBVTT\n\n \n\t\n00:01.000 --> 00:02.000\na\n\n\n\n00:03.000 --> 00:04.000\nb",
       {{"00:00:01:000", "00:00:02:000", "a"}, {"00:00:03:000", "00:00:04:000", "b"}}},
      {"a zero byte ends its line",
       std::string("WEBVTT\n\n00:01.000 --> 00:02.000\nab\0c\nd\n", 39),
       {{"00:00:01:000", "00:00:02:000", "ab\r\nd"}}},
      {"a comma before the milliseconds",
       "WEBVTT\n\n00:00:01,000 --> 00:00:02,000\na\n",
       {{"00:00:01:000", "00:00:02:000", "a"}}},
      {"a cue without text",
       "WEBVTT\n\n00:01.000 --> 00:02.000\n\n00:03.000 --> 00:04.000\nb\n",
       {{"00:00:01:000", "00:00:02:000", ""}, {"00:00:03:000", "00:00:04:000", "b"}}},
      {"a block that is no cue is kept and counted",
       "WEBVTT\n\n00:01.000 --> 00:02.000\na\n\nwhat is this\nand this\n\n00:03.000 --> 00:04.000\nb\n",
       {{"00:00:01:000", "00:00:02:000", "a"}, {"00:00:03:000", "00:00:04:000", "b"}},
       {},
       1},
      {"a time past 2^31 ms is no cue", "WEBVTT\n\n597:00:00.000 --> 597:00:01.000\na\n", {}, {}, 1},
      {"the end time running into its settings is no cue", "WEBVTT\n\n00:01.000 --> 00:02.000line:0\na\n", {}, {}, 1},
  };
  for (const Case& c : cases) {
    Document doc;
    ReadReport report;
    ASSERT_TRUE(subfiles::webvtt::ReadDocument(c.text, &doc, &report)) << c.name;
    // Holds for the unreadable blocks too: they must survive in the Document although they give no
    // cue.
    EXPECT_EQ(subfiles::webvtt::WriteDocument(doc), c.text) << c.name;
    EXPECT_EQ(report.unreadable, c.unreadable) << c.name;
    subfiles::ReadOutcome outcome;
    const Tailed got = ReadCues(c.text, &outcome);
    EXPECT_EQ(got.entries, c.cues) << c.name;
    std::vector<std::string> settings = c.settings;
    // A case that names no settings expects an empty string for each of its cues, since Collect
    // stores a tail even when there is none.
    if (settings.empty()) settings.resize(c.cues.size());
    EXPECT_EQ(got.settings, settings) << c.name;
    // Skipped blocks do not make a reading incomplete; they show in the skipped count alone, which
    // must match the Document reader's.
    EXPECT_TRUE(outcome.complete) << c.name;
    EXPECT_EQ(outcome.skipped, c.unreadable) << c.name;
  }
}

TEST(WebVttReader, OnlyAWebVttLineBeginsAFile) {
  // The word must be followed by a space, a tab or a line end, and a lone CR counts as one.
  for (const char* text : {"WEBVTT\n", "WEBVTT \n", "WEBVTT\tx\r\n", "WEBVTT\r"}) {
    EXPECT_TRUE(subfiles::webvtt::IsWebVttStart(text)) << text;
  }
  // The bare word without a line end is refused, as are a longer word, a leading space and small
  // letters. ReadDocument must refuse the same texts.
  for (const char* text : {"WEBVTT", "WEBVTTX\n", " WEBVTT\n", "webvtt\n", "1\n00:00:01,000 --> 00:00:02,000\n", ""}) {
    EXPECT_FALSE(subfiles::webvtt::IsWebVttStart(text)) << text;
    Document doc;
    ReadReport report;
    EXPECT_FALSE(subfiles::webvtt::ReadDocument(text, &doc, &report)) << text;
  }
}

TEST(WebVttReader, AnEditedCueChangesOnlyItsOwnLines) {
  const std::string text =
      "WEBVTT\r\n\r\nNOTE kept\r\n\r\nc1\r\n00:01.000 --> 00:02.000 align:start\r\nfirst\r\n\r\n"
      "00:03.000 --> 00:04.000\r\nsecond\r\n";
  Document doc;
  ReadReport report;
  ASSERT_TRUE(subfiles::webvtt::ReadDocument(text, &doc, &report));
  // The header is no block: the three are the note and the two cues.
  ASSERT_EQ(doc.blocks.size(), 3u);
  EXPECT_EQ(doc.blocks[0].kind, BlockKind::Note);
  EXPECT_EQ(doc.blocks[1].cue.identifier, "c1");
  EXPECT_EQ(doc.blocks[1].line, 5);
  doc.blocks[1].cue.text = "changed\r\ntwo lines";
  // 3,723,004 ms = 1 h + 2 min + 3 s + 4 ms, written as 01:02:03.004.
  doc.blocks[1].cue.startMs = 3723004;
  // With raw emptied the block is written from its cue's fields; left filled, the old bytes would
  // come out and the edit be lost. That is why the untouched end time gains its hours,
  // 00:00:02.000, while the last cue, still raw, keeps 00:03.000.
  doc.blocks[1].raw.clear();
  EXPECT_EQ(
      subfiles::webvtt::WriteDocument(doc),
      "WEBVTT\r\n\r\nNOTE kept\r\n\r\nc1\r\n01:02:03.004 --> 00:00:02.000 align:start\r\nchanged\r\ntwo lines\r\n\r\n"
      "00:03.000 --> 00:04.000\r\nsecond\r\n");
  // A cue added at the end of a file without a final line end.
  ASSERT_TRUE(subfiles::webvtt::ReadDocument("WEBVTT\n\n00:01.000 --> 00:02.000\na", &doc, &report));
  // Neither kind nor raw is set, so this relies on a new Block being a cue to write from its
  // fields. The writer must supply the missing line end after "a" and the blank line between the
  // cues, both as LF like the rest of the file.
  subfiles::webvtt::Block added;
  added.cue.startMs = 5000;
  added.cue.endMs = 6000;
  added.cue.text = "new";
  doc.blocks.push_back(added);
  EXPECT_EQ(subfiles::webvtt::WriteDocument(doc),
            "WEBVTT\n\n00:01.000 --> 00:02.000\na\n\n00:00:05.000 --> 00:00:06.000\nnew\n");
}

TEST(WebVttReader, LongTextsAreCutAndCounted) {
  subfiles::ReadOutcome outcome;
  const Tailed got = ReadCues(
      "WEBVTT\n\n00:01.000 --> 00:02.000\n" + std::string(2046, 'a') + "\nb\n\n00:03.000 --> 00:04.000\nc\n", &outcome);
  ASSERT_EQ(got.entries.size(), 2u);
  // The break takes two bytes, CR LF, and is dropped whole rather than leaving a lone CR; the "b"
  // behind it goes too. The next cue is still read.
  EXPECT_EQ(got.entries[0].text, std::string(2046, 'a'));  // the line break does not fit whole
  EXPECT_EQ(outcome.cut, 1);
}

// Rows written as a WebVTT file read back as the same rows.
TEST(WebVttWriter, RowsWrittenReadBackAlike) {
  // The first row's end has a dot before its milliseconds, the other times a colon; both forms
  // must be accepted. The last row has no text, so the file ends right after its timing line.
  const std::vector<Entry> rows = {{"00:00:01:000", "00:00:04.500", "Hello\r\nWorld"},
                                   {"01:02:03:004", "01:02:04:000", "<i>x</i>"},
                                   {"00:00:05:000", "00:00:06:000", ""}};
  subfiles_test::TempDir dir;
  const std::string path = dir.File("a.vtt");
  for (subfiles::LineEnds ends : {subfiles::LineEnds::CrLf, subfiles::LineEnds::Lf}) {
    // Opening with "wb" empties the file, so the second round does not see the first one's bytes.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    subfiles::TextWriter w;
    // The writer works on f's descriptor, so f has to stay open until the writer is flushed and
    // closed.
    subfiles::OpenTextWriter(&w, fileno(f), subfiles::FileForm::Plain, ends);
    subfiles::webvtt::WriteHeader(&w);
    for (const Entry& e : rows) subfiles::webvtt::WriteEntry(&w, e.start, e.end, e.text);
    ASSERT_TRUE(subfiles::FlushTextWriter(&w));
    subfiles::CloseTextWriter(&w);
    std::fclose(f);
    const std::string lf =
        "WEBVTT\n\n00:00:01.000 --> 00:00:04.500\nHello\nWorld\n\n01:02:03.004 --> 01:02:04.000\n<i>x</i>\n\n"
        "00:00:05.000 --> 00:00:06.000\n";
    std::string expected = lf;
    if (ends == subfiles::LineEnds::CrLf) {
      expected.clear();
      // The CR LF file must differ from the LF one in its line ends and nothing else.
      for (char c : lf) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const std::string written = subfiles_test::ReadFile(path);
    EXPECT_EQ(written, expected);
    const Tailed back = ReadCues(written);
    ASSERT_EQ(back.entries.size(), rows.size());
    // Compared with a literal because 00:00:04.500 comes back as 00:00:04:500; the other rows
    // return exactly as given.
    EXPECT_EQ(back.entries[0], (Entry{"00:00:01:000", "00:00:04:500", "Hello\r\nWorld"}));
    EXPECT_EQ(back.entries[1], rows[1]);
    EXPECT_EQ(back.entries[2], rows[2]);
  }
}

}  // namespace
