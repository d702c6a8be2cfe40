// The editor and the muxer read a SubRip file alike: every corpus file and crafted
// cases loaded into the editor's table and read by the muxer give the same entries,
// or stop at the same line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "entries/entry_table.h"
#include "entries/time_text.h"
#include "entries/table_encoding.h"
#include "muxer/subrip.h"
#include "platform/codepage.h"
#include "subfiles/encoding.h"
#include "subfiles/opening.h"
#include "tests/support/corpus.h"
#include "tests/support/main_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Read {
  std::vector<muxer::SubEntry> entries;
  std::int64_t stoppedLine = 0;  // 0: complete
};

bool operator==(const muxer::SubEntry& a, const muxer::SubEntry& b) {
  return a.startMs == b.startMs && a.endMs == b.endMs && a.text == b.text;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class SameReading : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    path_ = (fs::temp_directory_path() / ("kirvo-same-reading-" + std::to_string(::getpid()) + ".srt")).string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(path_, ec);
    MainDialogTest::TearDown();
  }
  // The file loaded into the editor's empty table: its rows as the muxer hands
  // entries on (milliseconds, UTF-8, lines apart with LF).
  Read Editor(const std::string& path) {
    entries::DeleteAllEntries(dlg);
    host.messageBoxes.clear();
    subfiles::LoadSubtitleFile(dlg, path);
    Read out;
    const std::string stopped = plat::Lit("行目で読み込みを中止しました。");
    const std::string& box = LastBox().text;
    if (box.size() > stopped.size() && box.compare(box.size() - stopped.size(), stopped.size(), stopped) == 0) {
      out.stoppedLine = std::stoll(box);
    }
    for (int r = 0; r < Rows(); ++r) {
      muxer::SubEntry e;
      e.startMs = entries::TimeTextMilliseconds(Cell(r, 1).c_str());
      e.endMs = entries::TimeTextMilliseconds(Cell(r, 2).c_str());
      for (char c : entries::TableTextToUtf8(dlg, Cell(r, 3))) {
        if (c != '\r') e.text.push_back(c);
      }
      out.entries.push_back(e);
    }
    return out;
  }
  void ExpectSame(const std::string& name, const std::string& bytes) {
    SCOPED_TRACE(name);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
    const Read editor = Editor(path_);
    const muxer::SubRipResult muxer = muxer::ParseSubRip(bytes);
    if (editor.stoppedLine != 0) {
      // The editor keeps the rows before the block it stops at; the muxer makes no
      // video of a file read in part.
      EXPECT_FALSE(muxer.ok);
      EXPECT_EQ(muxer.failedLine, editor.stoppedLine);
      return;
    }
    EXPECT_EQ(muxer.ok, !editor.entries.empty());
    ASSERT_EQ(muxer.entries.size(), editor.entries.size());
    for (std::size_t i = 0; i < editor.entries.size(); ++i) {
      EXPECT_TRUE(muxer.entries[i] == editor.entries[i]) << "entry " << i << ": " << muxer.entries[i].text << " / "
                                                         << editor.entries[i].text;
    }
    // A file whose bytes tell their encoding: both found the same one. (Plain ASCII
    // keeps the table's encoding, whatever an earlier file left.)
    if (!editor.entries.empty() && subfiles::DetectEncoding(bytes)) {
      EXPECT_EQ(muxer.encoding, entries::GetTableEncoding(dlg).label);
    }
  }
  std::string path_;
};

TEST_F(SameReading, CorpusFiles) {
  if (std::string why = test_support::MissingCorpus(); !why.empty()) GTEST_SKIP() << why;
  const fs::path corpus = test_support::CorpusDir();
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".srt") continue;
    ExpectSame(entry.path().filename().string(), ReadBytes(entry.path()));
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST_F(SameReading, CraftedFiles) {
  const std::string a = "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\nWorld\r\n\r\n";
  std::string longText;
  for (int i = 0; i < 1000; ++i) longText += "あ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", a},
      {"later numbers out of order", a + "7\n00:00:03,000 --> 00:00:04,000\nx\n\n5\n0:0:5,5 -> 0:0:6,50\ny\n\n"},
      {"last block without its empty line", a + "2\n00:00:03,000 --> 00:00:04,000\nend"},
      {"blank lines between blocks", a + "\n \t\n2\n00:00:03,000 --> 00:00:04,000\nx\n\n"},
      {"first text line empty", "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nx\n\n"},
      {"dot before milliseconds", a + "2\n00:00:03.000 --> 00:00:04,000\nx\n\n"},
      {"coordinates", a + "2\n00:00:03,000 --> 00:00:04,000 X1:10\nx\n\n"},
      {"time past 2^31 ms", a + "2\n99999:00:00,000 --> 99999:00:01,000\nx\n\n"},
      {"wide fields", "1\n100:00:00,1234 --> 100:00:01,5\nx\n\n"},
      {"field past 32 bits", "1\n00:00:01,99999999999 --> 00:00:02,000\nx\n\n"},
      {"control-Z ends the data", a + "\x1A" "2\n00:00:03,000 --> 00:00:04,000\nx\n\n"},
      {"text cut at 2047 bytes", "1\n00:00:01,000 --> 00:00:02,000\n" + longText + "\n\n"},
      {"numbered from 421", "421\r\n00:31:37,894 --> 00:31:39,928\r\n我有个点子\r\n\r\n"},
      {"a mark", "\xEF\xBB\xBF" + a},
      {"Windows-1252", "1\n00:00:01,000 --> 00:00:02,000\nCE FILM RELATE DES \xC9V\xC9NEMENTS QUI ONT EXIST\xC9.\n\n"},
  };
  for (const auto& [name, bytes] : cases) ExpectSame(name, bytes);
}

}  // namespace
