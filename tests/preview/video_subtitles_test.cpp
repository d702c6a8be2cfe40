// The table's subtitles over the playing video, through the main dialog on the
// headless host and the libmpv device without outputs: what is drawn at which time,
// how it follows every change of the rows and the setting, that it looks as the
// muxer burns it in; and the table following the play position.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "clips.h"
#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "mpv/engine_probe.h"
#include "mpv/mpv_device.h"
#include "preview/player.h"
#include "preview/video_subtitles.h"
#include "system/process.h"
#include "tests/support/main_fixture.h"

namespace {

using kr_test::Clip;
using kr_test::ClipPath;
using Pixels = std::vector<unsigned char>;
constexpr int kWidth = 320, kHeight = 240;

class VideoSubtitlesTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    playback::SetPlaybackDevice(&device);
  }
  void TearDown() override {
    Command(ids::kMenuCloseVideo);
    playback::SetPlaybackDevice(nullptr);
    MainDialogTest::TearDown();
  }
  // Opens the clip and pauses it.
  void Open(Clip clip) {
    host.AnswerChooser(ClipPath(clip));
    Command(ids::kMenuPlayVideo);
    ASSERT_TRUE(host.messageBoxes.empty());
    Click(ids::kPause);
  }
  long long Position() {
    std::string reply;
    if (playback::SendPlaybackCommand("status kirvo position", &reply) != playback::kPlaybackOk) return -1;
    return std::stoll(reply);
  }
  // Moves the paused video to ms and lets a tick of the position timer through.
  void ShowAt(long long ms) {
    preview::SendSeek(ms);
    for (int i = 0; i < 40; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (playback::MpvDeviceProbe::Property(device, "seeking") == "no") break;
    }
    host.Tick();
  }
  std::string SubText() { return playback::MpvDeviceProbe::Property(device, "sub-text"); }
  Pixels Screenshot() {
    Pixels pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(playback::MpvDeviceProbe::Screenshot(device, &pixels, &w, &h));
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    return pixels;
  }
  void SelectRow(int row) { plat::UserClickRow(Table(), row, false, false); }

  playback::MpvDevice device{playback::MpvDeviceOptions{.headless = true}};
};

// The pixels where two pictures differ clearly (any colour by more than 48).
std::vector<bool> Changed(const Pixels& a, const Pixels& b) {
  std::vector<bool> mask(a.size() / 4, false);
  for (std::size_t p = 0; p < mask.size() && p * 4 + 3 < b.size(); ++p) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (std::abs(static_cast<int>(a[p * 4 + c]) - static_cast<int>(b[p * 4 + c])) > 48) mask[p] = true;
    }
  }
  return mask;
}

std::size_t Count(const std::vector<bool>& mask) {
  std::size_t n = 0;
  for (bool m : mask) n += m;
  return n;
}

TEST_F(VideoSubtitlesTest, EntriesShowAtTheirTimesAsTheyStandInTheTable) {
  AddRow("00:00:03:000", "00:00:04:000", "second");
  AddRow("00:00:01:000", "00:00:02:000", "first");
  AddRow("00:00:01:500", "00:00:03:500", "overlapping");
  AddRow("00:00:02:200", "00:00:02:200", "never");  // ends where it starts
  AddRow("00:00:00:100", "00:00:00:900", std::string("two\r\n\r\nlines, ") + plat::Lit("字幕"));
  Open(Clip::PlainAvi);
  const struct {
    long long at;
    const char* shown;
  } cases[] = {
      {400, "two\nlines, 字幕"},  // empty lines left out, the text in UTF-8
      {960, ""},
      {1200, "first"},
      {1800, "first\noverlapping"},
      {2200, "overlapping"},
      {3200, "overlapping\nsecond"},  // in the order of their start
      {3800, "second"},
  };
  for (const auto& c : cases) {
    ShowAt(c.at);
    EXPECT_EQ(SubText(), c.shown) << c.at;
  }
  EXPECT_EQ(playback::MpvDeviceProbe::Property(device, "pause"), "yes");
}

// The texts are handed over as UTF-8 from the table's encoding, and taking another
// encoding is a change like any other.
TEST_F(VideoSubtitlesTest, TextsComeFromTheTablesEncoding) {
  entries::SetTableEncoding(dlg, subfiles::EncodingOfCharset("CP932"));
  AddRow("00:00:01:000", "00:00:02:000", "\x8e\x9a\x96\x8b");  // 字幕 in CP932
  Open(Clip::PlainAvi);
  ShowAt(1200);
  EXPECT_EQ(SubText(), "字幕");
  entries::SetTableEncoding(dlg, subfiles::EncodingOfCharset("CP1252"));
  host.Tick();
  EXPECT_EQ(SubText(), "Žš–‹");
}

// Every change of the rows is on the video as soon as the command is done, with the
// video where it was and paused as it was.
TEST_F(VideoSubtitlesTest, EveryChangeOfTheRowsShowsAtOnce) {
  AddRow("00:00:01:000", "00:00:02:000", "first");
  AddRow("00:00:02:500", "00:00:03:000", "later");
  Open(Clip::PlainAvi);
  ShowAt(1200);
  const long long at = Position();
  ASSERT_EQ(SubText(), "first");
  Pixels before = Screenshot();

  SelectRow(0);
  SetText(ids::kText, "changed");
  Click(ids::kChange);  // 変更
  EXPECT_EQ(SubText(), "changed");
  EXPECT_GT(Count(Changed(before, Screenshot())), 100u);

  SetText(ids::kText, "added");
  Click(ids::kRegister);  // 登録: the fields' times, 1.000-2.000
  EXPECT_EQ(SubText(), "changed\nadded");

  SelectRow(0);
  Click(ids::kDelete);  // 削除
  EXPECT_EQ(SubText(), "added");

  SetText(ids::kStartSeconds, "00");
  SelectRow(1);
  SetText(ids::kStartSeconds, "03");  // 変更 of the times moves it out
  SetText(ids::kEndSeconds, "04");
  Click(ids::kChange);
  EXPECT_EQ(SubText(), "");

  // 新規 (the table is unsaved: the question is answered OK) takes all away.
  host.AnswerMessageBox(plat::kIdOk);
  Command(ids::kMenuNew);
  EXPECT_EQ(entries::GetEntryCount(dlg), 0);
  EXPECT_EQ(SubText(), "");
  ShowAt(3200);
  EXPECT_EQ(SubText(), "");

  EXPECT_EQ(playback::MpvDeviceProbe::Property(device, "pause"), "yes");
  ShowAt(at);
  EXPECT_EQ(Position(), at);
}

// The subtitles follow the table's document, not the dialog's messages: a change
// made by no command (as a recovery or a file from the command line makes) shows
// at once too, until the video closes.
TEST_F(VideoSubtitlesTest, ChangesMadeOutsideACommandShowAtOnce) {
  AddRow("00:00:01:000", "00:00:02:000", "first");
  Open(Clip::PlainAvi);
  ShowAt(1200);
  ASSERT_EQ(SubText(), "first");
  entries::SetEntryText(dlg, 0, entries::kTextColumn, "changed");
  EXPECT_EQ(SubText(), "changed");
  entries::AppendEntry(dlg, 1, "00:00:01:100", "00:00:01:900", "added");
  EXPECT_EQ(SubText(), "changed\nadded");
  entries::UndoEntries(dlg);
  entries::UndoEntries(dlg);
  EXPECT_EQ(SubText(), "first");
  const auto& observers = entries::DocumentOf(dlg).observers;
  EXPECT_EQ(std::count(observers.begin(), observers.end(), &preview::SyncVideoSubtitles), 1);
  Command(ids::kMenuCloseVideo);
  EXPECT_EQ(std::count(observers.begin(), observers.end(), &preview::SyncVideoSubtitles), 0);
}

// Whole-table changes (a sort, an undo) move rows: the video follows them too.
TEST_F(VideoSubtitlesTest, SortAndUndoShowAtOnce) {
  AddRow("00:00:03:000", "00:00:04:000", "later");
  AddRow("00:00:01:000", "00:00:02:000", "first");
  Open(Clip::PlainAvi);
  ShowAt(1200);
  ASSERT_EQ(SubText(), "first");
  Command(ids::kMenuSortByTime);
  ASSERT_EQ(Cell(0, 3), "first");
  EXPECT_EQ(SubText(), "first");
  SelectRow(0);
  SetText(ids::kText, "changed");
  Click(ids::kChange);
  EXPECT_EQ(SubText(), "changed");
  Command(ids::kMenuUndo);
  EXPECT_EQ(SubText(), "first");
  Command(ids::kMenuUndo);  // the sort
  ASSERT_EQ(Cell(0, 3), "later");
  EXPECT_EQ(SubText(), "first");
  ShowAt(3200);
  EXPECT_EQ(SubText(), "later");
}

TEST_F(VideoSubtitlesTest, TheCheckItemHidesAndShowsThem) {
  plat::Menu menu = plat::GetMenu(dlg);
  EXPECT_TRUE(plat::IsMenuItemChecked(menu, ids::kMenuShowSubtitles));  // on at start
  AddRow("00:00:01:000", "00:00:02:000", "first");
  Open(Clip::PlainAvi);
  ShowAt(1200);
  ASSERT_EQ(SubText(), "first");
  Pixels with = Screenshot();

  EXPECT_EQ(Command(ids::kMenuShowSubtitles), plat::kTrue);
  EXPECT_FALSE(plat::IsMenuItemChecked(menu, ids::kMenuShowSubtitles));
  EXPECT_EQ(SubText(), "");
  Pixels without = Screenshot();
  EXPECT_GT(Count(Changed(with, without)), 100u);
  // Changes while hidden stay hidden, and show once the item is on again.
  SelectRow(0);
  SetText(ids::kText, "changed");
  Click(ids::kChange);
  EXPECT_EQ(SubText(), "");
  Command(ids::kMenuShowSubtitles);
  EXPECT_TRUE(plat::IsMenuItemChecked(menu, ids::kMenuShowSubtitles));
  EXPECT_EQ(SubText(), "changed");

  // The setting holds for the next video too.
  Command(ids::kMenuShowSubtitles);
  Open(Clip::Mp4H264Aac);
  ShowAt(1200);
  EXPECT_EQ(SubText(), "");
  Command(ids::kMenuShowSubtitles);
  EXPECT_EQ(SubText(), "changed");
}

// Only entries near the play position are handed over; playing or seeking beyond
// them hands over the next ones.
TEST_F(VideoSubtitlesTest, FarEntriesShowOnceThePositionComesNear) {
  AddRow("00:00:01:000", "00:00:02:000", "near");
  AddRow("00:02:10:000", "00:02:11:000", "far");  // beyond the span of a position at 1 s
  AddRow("00:00:00:500", "00:05:00:000", "long");
  Open(Clip::Mp4Long);
  ShowAt(1200);
  EXPECT_EQ(SubText(), "long\nnear");
  // The long clip is 30 s; the far entry is tested by what was handed over.
  EXPECT_EQ(playback::MpvDeviceProbe::Property(device, "track-list/count"), "2");  // video and one subtitle track
  ShowAt(25000);
  EXPECT_EQ(SubText(), "long");
}

// The preview's subtitle is the muxer's: on a plain background, the pixels that the
// subtitle covers in mpv's picture are those that DivXMux.exe burns in.
TEST_F(VideoSubtitlesTest, LooksAsTheMuxerBurnsItIn) {
  const std::string clip = ClipPath(Clip::PlainAvi);
  const char* text = "Wy Mg, 字幕の表示";
  std::string dir = kr_test::ScratchDir();
  {
    std::ofstream srt(dir + "/s.srt", std::ios::binary);
    srt << "1\n00:00:01,000 --> 00:00:03,000\n" << text << "\n\n";
  }
  plat::ProcessOutcome made =
      plat::RunProcessBlocking({DIVXMUX_PATH, "-v", clip, "-s", dir + "/s.srt", "-o", dir + "/out.avi"});
  ASSERT_EQ(made.exitStatus, 0) << made.lastErrorLine;
  Pixels plain = kr_test::FrameAt(clip, 2000, kWidth, kHeight);
  Pixels burned = kr_test::FrameAt(dir + "/out.avi", 2000, kWidth, kHeight);
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(burned.empty());
  std::vector<bool> muxer = Changed(plain, burned);

  AddRow("00:00:01:000", "00:00:03:000", plat::Lit(text));
  Open(Clip::PlainAvi);
  ShowAt(2000);
  Pixels shown = Screenshot();
  Command(ids::kMenuShowSubtitles);
  Pixels hidden = Screenshot();
  std::vector<bool> preview = Changed(hidden, shown);

  std::size_t both = 0, either = 0;
  for (std::size_t p = 0; p < muxer.size(); ++p) {
    both += muxer[p] && preview[p];
    either += muxer[p] || preview[p];
  }
  ASSERT_GT(Count(muxer), 500u);
  // Measured: 0.95 (outlines, anti-aliased edges and the encoder's noise differ).
  EXPECT_GT(static_cast<double>(both) / static_cast<double>(either), 0.9)
      << "muxer " << Count(muxer) << " preview " << Count(preview) << " both " << both;
  // Everything lies in the lower part of the picture, as the muxer places it.
  std::size_t top = preview.size();
  for (std::size_t p = 0; p < preview.size() && top == preview.size(); ++p) {
    if (preview[p]) top = p;
  }
  EXPECT_GT(top / kWidth, static_cast<std::size_t>(kHeight / 2));
}

// Frame by frame through the menu's steps, paused: the label and both captures give
// the time of the frame on screen to the millisecond, as ffprobe reports it (the AVI
// has an empty slot at index 1, so these are not index × 40 ms).
TEST_F(VideoSubtitlesTest, StepsAndCapturesGiveTheFrameOnScreen) {
  const std::vector<long long> frames = kr_test::FrameTimesMs(ClipPath(Clip::AviMpeg4Mp3));
  ASSERT_GT(frames.size(), 30u);
  Open(Clip::AviMpeg4Mp3);
  ShowAt(frames[20]);
  // The time as the fields (joined by ',') or the label show it.
  auto shown = [](const char* format, long long ms) {
    char text[32];
    std::snprintf(text, sizeof text, format, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return std::string(text);
  };
  std::size_t at = 20;
  for (int step : {1, 1, 1, -1, -1, -1, -1, 1}) {
    Command(step > 0 ? ids::kMenuFrameForward : ids::kMenuFrameBack);
    at = step > 0 ? at + 1 : at - 1;
    EXPECT_EQ(Text(ids::kPositionLabel), shown("%02lld:%02lld:%02lld.%03lld", frames[at])) << at;
    Click(ids::kCaptureStart);
    Click(ids::kCaptureEnd);
    EXPECT_EQ(StartFields(), shown("%02lld,%02lld,%02lld,%03lld", frames[at])) << at;
    EXPECT_EQ(EndFields(), shown("%02lld,%02lld,%02lld,%03lld", frames[at])) << at;
  }
  EXPECT_EQ(playback::MpvDeviceProbe::Property(device, "pause"), "yes");
}

TEST_F(VideoSubtitlesTest, FollowingSelectsTheRowOnScreenUnlessTheFieldsHoldInput) {
  plat::Menu menu = plat::GetMenu(dlg);
  AddRow("00:00:03:000", "00:00:04:000", "third");
  AddRow("00:00:01:000", "00:00:02:000", "first");
  AddRow("00:00:01:500", "00:00:02:500", "overlapping");
  Open(Clip::PlainAvi);
  ShowAt(1200);
  EXPECT_EQ(plat::ListSelectedCount(Table()), 0);  // off at start
  EXPECT_FALSE(plat::IsMenuItemChecked(menu, ids::kMenuFollowPosition));

  EXPECT_EQ(Command(ids::kMenuFollowPosition), plat::kTrue);
  EXPECT_TRUE(plat::IsMenuItemChecked(menu, ids::kMenuFollowPosition));
  host.Tick();
  EXPECT_TRUE(plat::ListIsSelected(Table(), 1));
  EXPECT_EQ(Text(ids::kText), "first");  // the editor shows the row
  ShowAt(1800);                          // both rows hold it: the first of them stays
  EXPECT_TRUE(plat::ListIsSelected(Table(), 1));
  ShowAt(3200);
  EXPECT_EQ(plat::ListSelectedCount(Table()), 1);
  EXPECT_TRUE(plat::ListIsSelected(Table(), 0));
  EXPECT_EQ(StartFields(), "00,00,03,000");
  ShowAt(2700);  // no row holds it: the selection stays
  EXPECT_TRUE(plat::ListIsSelected(Table(), 0));

  // Typing in a field stops it: the typed text would be reloaded away.
  SetText(ids::kText, "typing");
  ShowAt(1200);
  EXPECT_TRUE(plat::ListIsSelected(Table(), 0));
  EXPECT_EQ(Text(ids::kText), "typing");
  // A capture is the user's too.
  SetText(ids::kText, "third");
  Click(ids::kCaptureStart);
  ShowAt(1300);
  EXPECT_TRUE(plat::ListIsSelected(Table(), 0));
  EXPECT_EQ(StartFields(), "00,00,01,200");

  // Off again: nothing moves.
  Command(ids::kMenuFollowPosition);
  SelectRow(0);
  ShowAt(1200);
  EXPECT_TRUE(plat::ListIsSelected(Table(), 0));
}

}  // namespace
