// The editor and the muxer read a SubRip file alike: every corpus file and crafted
// cases loaded into the editor's table and read by the muxer give the same entries,
// or stop at the same line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "encoding/encoding.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "formats/microdvd.h"
#include "formats/subrip.h"
#include "formats/text_lines.h"
#include "look/subtitle_look.h"
#include "muxer/subrip.h"
#include "preview/video_subtitles.h"
#include "subfiles/opening.h"
#include "subfiles/saving.h"
#include "tests/preview/recording_device.h"
#include "tests/support/corpus.h"
#include "tests/support/main_fixture.h"
#include "timetext/time_text.h"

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
  // entries on (milliseconds, UTF-8, the text's lines apart with LF).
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
      e.text = entries::TableTextToUtf8(dlg, subfiles::JoinedTextLines(Cell(r, 3)));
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
      EXPECT_TRUE(muxer.entries[i] == editor.entries[i])
          << "entry " << i << ": " << muxer.entries[i].text << " / " << editor.entries[i].text;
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
      {"control-Z ends the data", a + "\x1A"
                                      "2\n00:00:03,000 --> 00:00:04,000\nx\n\n"},
      {"text cut at 2047 bytes", "1\n00:00:01,000 --> 00:00:02,000\n" + longText + "\n\n"},
      {"numbered from 421", "421\r\n00:31:37,894 --> 00:31:39,928\r\n我有个点子\r\n\r\n"},
      {"a mark", "\xEF\xBB\xBF" + a},
      {"Windows-1252", "1\n00:00:01,000 --> 00:00:02,000\nCE FILM RELATE DES \xC9V\xC9NEMENTS QUI ONT EXIST\xC9.\n\n"},
  };
  for (const auto& [name, bytes] : cases) ExpectSame(name, bytes);
}

// The texts of the events of an ASS document, in order.
std::vector<std::string> EventTexts(const std::string& document) {
  std::vector<std::string> texts;
  std::istringstream lines(document);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Dialogue: ", 0) != 0) continue;
    std::size_t at = 0;
    for (int field = 0; field < 9 && at != std::string::npos; ++field) at = line.find(',', at + 1);
    texts.push_back(at == std::string::npos ? "(no text field)" : line.substr(at + 1));
  }
  return texts;
}

// What the preview draws over the video for each row is what the muxer burns in from
// the file the rows are saved to: the same lines, the same ASS text, whatever line
// breaks a text holds, a text that fills a cell to its last byte, in either encoding.
TEST_F(SameReading, PreviewShowsWhatTheMuxerBurnsInFromTheSavedFile) {
  std::string fullCell(2040, 'x');
  fullCell += "\r\n<i>cu";  // 2047 bytes
  const std::vector<std::string> texts = {
      "CR LF\r\nline",
      "lone\rCR",
      "lone\nLF",
      "trailing break\r\n",
      "\r\n\r\nleading breaks",
      "empty\r\n\r\n\n\rlines",
      "",
      "\r\n",
      "<i>tags</i>, {braces} and \\N",
      // CP932 second bytes 0x5C and 0x7C (ソ 表 能 ポ); enough Japanese for the
      // muxer to find the encoding.
      "ソフトウェアの表示が可能です。\r\nポケットに十円玉が入っている。\nダメだ、もう間に合わない！",
      fullCell,
  };
  for (const char* charset : {"UTF-8", "CP932"}) {
    SCOPED_TRACE(charset);
    entries::DeleteAllEntries(dlg);
    const subfiles::Encoding encoding = subfiles::EncodingOfCharset(charset);
    entries::SetTableEncoding(dlg, encoding);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::size_t unheld = 0;
      const std::string text = subfiles::ConvertText(texts[i], subfiles::StandardEncodings()[0], encoding, &unheld);
      ASSERT_EQ(unheld, 0u);
      const std::string second = std::string(i < 9 ? "0" : "").append(std::to_string(i + 1));
      AddRow("00:00:" + second + ":000", "00:00:" + second + ":500", text);
    }

    kr_test::RecordingDevice device;
    device.answers["status kirvo width"] = {0, "320"};
    device.answers["status kirvo height"] = {0, "240"};
    device.answers["status kirvo position"] = {0, "0"};
    preview::StartVideoSubtitles(dlg);
    preview::StopVideoSubtitles(dlg);
    ASSERT_FALSE(device.sentParams.empty());
    ASSERT_EQ(device.sentParams.back().size(), 1u);
    const std::vector<std::string> shown = EventTexts(device.sentParams.back()[0]);

    entries::SettingsOf(dlg).outputFormat = &subfiles::subrip::kFormat;
    subfiles::SaveSubtitleFile(dlg, path_);
    entries::SettingsOf(dlg).outputFormat = &subfiles::microdvd::kFormat;
    const muxer::SubRipResult read = muxer::ParseSubRip(ReadBytes(path_));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.encoding, encoding.label);
    std::vector<std::string> burned;
    for (const muxer::SubEntry& e : read.entries) burned.push_back(mux::SubRipToAssText(e.text));
    EXPECT_EQ(shown, burned);
    // And they are the lines meant, not two alike mistakes.
    ASSERT_EQ(shown.size(), texts.size());
    EXPECT_EQ(shown[0], "CR LF\\Nline");
    EXPECT_EQ(shown[4], "leading breaks");
    EXPECT_EQ(shown[5], "empty\\Nlines");
    EXPECT_EQ(shown[7], "");
    EXPECT_EQ(shown[10], std::string(2040, 'x') + "\\N{\\i1}cu");
  }
}

}  // namespace
